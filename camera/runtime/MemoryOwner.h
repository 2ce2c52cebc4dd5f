// An object that watches an address registered with the MemoryProtector.
#pragma once

class MemoryOwner {
 public:
  // Asked when a block holding `address` is freed; non-zero forbids it (the free is reported, and still done).
  virtual int onFreeWatched(void* address) = 0;

 protected:
  ~MemoryOwner() = default;
};
