// Critical sections: a recursive host mutex kept in the caller's CRITICAL_SECTION record.
#include <mutex>
#include <new>

#include "platform/kernel.h"

namespace {

using SectionLock = std::recursive_mutex;
static_assert(sizeof(SectionLock) <= sizeof(CRITICAL_SECTION::opaque), "the lock must fit the record");
static_assert(alignof(SectionLock) <= alignof(CRITICAL_SECTION), "the record must be aligned for the lock");

// The lock was made by placement new in raw bytes, so the pointer to those bytes must be laundered
// before it may reach the lock.
SectionLock& lockOf(LPCRITICAL_SECTION section) { return *std::launder(reinterpret_cast<SectionLock*>(section->opaque)); }

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  // Builds the lock inside the record. This comes before any other call on the section, and the
  // record must not be copied or moved afterwards.
  if (section) new (section->opaque) SectionLock;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  // Ends the lock's life but leaves the record's memory to the caller. No thread may own the lock
  // at this point.
  if (section) lockOf(section).~SectionLock();
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { lockOf(section).lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) { return lockOf(section).try_lock() ? TRUE : FALSE; }

void LeaveCriticalSection(LPCRITICAL_SECTION section) { lockOf(section).unlock(); }
