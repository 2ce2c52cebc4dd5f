#include "kernel/DeadlineWait.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<uint64_t> s_lastPendingMs{0};
}

void noteDeadlinePending(uint64_t nowMs) { s_lastPendingMs.store(nowMs, std::memory_order_release); }

void forgetDeadlinePending() { s_lastPendingMs.store(kNoDeadline, std::memory_order_release); }

uint64_t lastDeadlinePendingMs() { return s_lastPendingMs.load(std::memory_order_acquire); }

}  // namespace platform
