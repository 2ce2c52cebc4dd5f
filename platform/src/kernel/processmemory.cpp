// OpenProcess and ReadProcessMemory over the blocks the device's programs share (platform/programmemory.h).
#include <cstring>
#include <map>
#include <mutex>

#include "internal/KernelObject.h"
#include "platform/kernel.h"
#include "platform/programmemory.h"

namespace platform {
namespace {

// The object behind a handle from OpenProcess. It holds just the id and no block pointer, so each
// read looks the blocks up again and fails once they have been unshared.
class ProcessObject final : public KernelObject {
 public:
  explicit ProcessObject(DWORD id) : processId(id) {}
  const char* kindName() const override { return "process"; }
  const DWORD processId;
};

// The memory is borrowed: nothing here copies or frees it, so whoever shares a block must keep it
// valid until it is unshared.
struct Block {
  uint32_t size = 0;
  unsigned char* memory = nullptr;
};

// One lock covers the lookups and the copying too, so unshareProgramMemory cannot return while a
// read or an update is still using the block.
struct SharedBlocks {
  std::mutex lock;
  // Process id -> start address -> block.
  std::map<DWORD, std::map<uint32_t, Block>> byProcess;
};

SharedBlocks& shared() {
  static SharedBlocks blocks;
  return blocks;
}

// The block of the process holding [address, address + size), with lock held; null when none holds all of it.
const Block* blockFor(std::map<uint32_t, Block>& blocks, uint64_t address, uint64_t size, uint64_t* offset) {
  if (address + size > (1ull << 32)) return nullptr;
  // Blocks of one process never overlap, so the last one starting at or below the address is the
  // sole candidate. With blocks at 0x1000 and 0x5000, address 0x1800 finds 0x5000 here, steps back
  // to 0x1000 and gives offset 0x800.
  auto after = blocks.upper_bound(static_cast<uint32_t>(address));
  if (after == blocks.begin()) return nullptr;
  auto candidate = std::prev(after);
  uint64_t start = candidate->first;
  // The whole range must lie in this one block; a range running on into an adjoining block is
  // refused.
  if (address < start || address + size > start + candidate->second.size) return nullptr;
  *offset = address - start;
  return &candidate->second;
}

}  // namespace

bool shareProgramMemory(DWORD processId, uint32_t address, void* memory, size_t size) {
  if (!memory || size == 0 || size > UINT32_MAX || static_cast<uint64_t>(address) + size > (1ull << 32))
    return false;
  SharedBlocks& s = shared();
  std::lock_guard<std::mutex> guard(s.lock);
  // This creates the process's entry if it has none. The overlap check below can refuse only when
  // a block is already there, so a refusal leaves no empty entry for OpenProcess to find.
  auto& blocks = s.byProcess[processId];
  uint64_t end = static_cast<uint64_t>(address) + size;
  // Ranges are half-open, so a block may start exactly where another ends.
  for (const auto& [start, block] : blocks)
    if (start < end && address < static_cast<uint64_t>(start) + block.size) return false;
  blocks[address] = Block{static_cast<uint32_t>(size), static_cast<unsigned char*>(memory)};
  return true;
}

void unshareProgramMemory(DWORD processId, uint32_t address) {
  SharedBlocks& s = shared();
  std::lock_guard<std::mutex> guard(s.lock);
  auto process = s.byProcess.find(processId);
  if (process == s.byProcess.end()) return;
  process->second.erase(address);
  // An entry exists only while it has blocks, because OpenProcess takes its presence to mean that
  // the process exists.
  if (process->second.empty()) s.byProcess.erase(process);
}

bool updateProgramMemory(DWORD processId, uint32_t address, size_t offset, const void* data, size_t size) {
  if (!data && size) return false;
  SharedBlocks& s = shared();
  std::lock_guard<std::mutex> guard(s.lock);
  auto process = s.byProcess.find(processId);
  if (process == s.byProcess.end()) return false;
  auto block = process->second.find(address);
  // The offset is tested first so that the subtraction cannot wrap. A block of 0x100 bytes with
  // offset 0xF0 accepts at most 0x10 bytes.
  if (block == process->second.end() || offset > block->second.size || size > block->second.size - offset)
    return false;
  if (size) std::memcpy(block->second.memory + offset, data, size);
  return true;
}

}  // namespace platform

using namespace platform;

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
  if (processId == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The calling process can be opened even if it shares nothing; another one needs at least one
  // shared block.
  if (processId != GetCurrentProcessId()) {
    SharedBlocks& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.byProcess.find(processId) == s.byProcess.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  SetLastError(ERROR_SUCCESS);
  return insertHandle(std::make_shared<ProcessObject>(processId));
}

// A read is all or nothing: the count stays 0 on failure and equals the full size on success. Even
// a read of zero bytes needs an address within a block or at its end.
BOOL ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, DWORD size, LPDWORD bytesRead) {
  if (bytesRead) *bytesRead = 0;
  auto object = lookupHandleAs<ProcessObject>(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!buffer && size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t start = reinterpret_cast<uintptr_t>(address);
  SharedBlocks& s = shared();
  std::lock_guard<std::mutex> guard(s.lock);
  auto blocks = s.byProcess.find(object->processId);
  uint64_t offset = 0;
  const Block* block = blocks == s.byProcess.end() ? nullptr : blockFor(blocks->second, start, size, &offset);
  if (!block) {
    SetLastError(ERROR_PARTIAL_COPY);
    return FALSE;
  }
  if (size) std::memcpy(buffer, block->memory + offset, size);
  if (bytesRead) *bytesRead = size;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
