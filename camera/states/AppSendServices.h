// What the application's other screens provide to the send screen: the clip playback screen, the default
// self-closing popup and the properties page of a file.
#pragma once

#include "SendAsState.h"

class AppSendServices : public SendAsServices {
 public:
  State* createPlayback(const WCHAR* path) override;
  State* createNotAvailablePopup() override;
  Widget* createInformationPage(const WCHAR* path, bool isVideo, DialogListener* listener) override;
};
