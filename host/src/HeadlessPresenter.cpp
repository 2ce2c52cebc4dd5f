#include "HeadlessPresenter.h"

namespace host {

void HeadlessPresenter::present(const uint32_t*) {
  // Nothing is shown: the composed frame stays in the host's own buffer.
}

}  // namespace host
