// Presents into memory only: the frame is kept and nothing is shown.
#pragma once

#include <vector>

#include "Presenter.h"

namespace host {

class HeadlessPresenter final : public Presenter {
 public:
  const char* name() const override { return "headless"; }
  void present(const uint32_t* screen) override;
  void pumpInput(InputSink&) override {}
  bool needsPolling() const override { return false; }

 private:
  std::vector<uint32_t> m_frame;
};

}  // namespace host
