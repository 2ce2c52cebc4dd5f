// A library that links the camera library's operator new and delete, as the TaveloCamera module does, so the
// tests can see from outside which allocator serves whom.
#include <new>
#include <string>

#include "runtime/MemoryManager.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Huge {
  Huge() { bytes[0] = 1; }
  char bytes[32 << 20];
};

}  // namespace

PROBE_EXPORT int ProbeStartPool() {
  MemoryManager::create();
  MemoryManager* manager = MemoryManager::GetInstance();
  return manager && manager->initPool() == S_OK;
}

PROBE_EXPORT void ProbeStopPool() {
  if (MemoryManager* manager = MemoryManager::GetInstance()) manager->Release();
  MemoryManager::destroy();
}

PROBE_EXPORT int ProbeIsInPool(const void* block) { return MemoryManager::isInPool(block); }

PROBE_EXPORT int ProbeNewIsFromPool() {
  auto* value = new int(5);
  auto* array = new char[300];
  int inPool = MemoryManager::isInPool(value) && MemoryManager::isInPool(array);
  delete value;
  delete[] array;
  return inPool;
}

PROBE_EXPORT int ProbeGrownStringIsInPool() {
  std::string text("x");
  for (int i = 0; i < 20; ++i) text.append(1000, 'y');
  text.shrink_to_fit();
  return MemoryManager::isInPool(text.data()) && text.size() == 20001;
}

PROBE_EXPORT int ProbeHugeObjectIsNull() {
  Huge* huge = new Huge();
  bool isNull = huge == nullptr;
  delete huge;
  return isNull;
}
