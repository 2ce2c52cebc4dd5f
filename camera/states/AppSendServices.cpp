#include "AppSendServices.h"

#include <new>

#include "MediaInfoSource.h"
#include "PopupState.h"
#include "VideoPlaybackState.h"
#include "ui/MediaInfoView.h"

namespace {

// The properties page with the record it shows: the record is read before the page is made and lives as long.
struct InformationSource {
  MediaInfoSource source;
};

class InformationPage : private InformationSource, public MediaInfoView {
 public:
  static constexpr int kTitleText = 7;  // "Information"
  InformationPage(const WCHAR* path, bool isVideo, DialogListener* listener)
      : InformationSource(), MediaInfoView(listener, (source.read(path, isVideo), source.info()), kTitleText) {}
};

}  // namespace

State* AppSendServices::createPlayback(const WCHAR* path) {
  auto* playback = new (std::nothrow) VideoPlaybackState();
  if (playback && !playback->open(path)) {
    delete playback;
    return nullptr;
  }
  return playback;
}

State* AppSendServices::createNotAvailablePopup() { return new (std::nothrow) PopupState(); }

Widget* AppSendServices::createInformationPage(const WCHAR* path, bool isVideo, DialogListener* listener) {
  return new (std::nothrow) InformationPage(path, isVideo, listener);
}
