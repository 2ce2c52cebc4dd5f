/*
 * Copies the presented screen into a buffer, replacing the frame held before.
 */
#include "HeadlessPresenter.h"

#include "platform/planes.h"

namespace host {

void HeadlessPresenter::present(const uint32_t* screen) {
  m_frame.assign(screen, screen + static_cast<size_t>(platform::kScreenWidth) * platform::kScreenHeight);
}

}  // namespace host
