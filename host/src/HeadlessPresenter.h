// Presents nowhere: nothing is shown (the frame stays in the host's buffer).
#pragma once

#include "Presenter.h"

namespace host {

class HeadlessPresenter final : public Presenter {
 public:
  const char* name() const override { return "headless"; }
  void present(const uint32_t* screen) override;
  void pumpInput(InputSink&) override {}
  bool needsPolling() const override { return false; }
};

}  // namespace host
