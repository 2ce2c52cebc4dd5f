// A media panel's list reply and the block of records it points into, through the reply parser, the platform's
// bounded read of another program's memory and the record check.
//
// Input: u32 reply tag, u32 reply size (taken modulo what is left), the reply's bytes, then the shared block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "GalReply.h"
#include "platform/programmemory.h"

namespace {

constexpr DWORD kPanel = 9191;
constexpr uint32_t kBlockAddress = 0x1000;

uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > (1u << 20)) return 0;
  uint32_t tag = u32(data);
  size_t replySize = u32(data + 4) % (size - 8 + 1);
  std::vector<uint8_t> reply(data + 8, data + 8 + replySize);
  std::vector<uint8_t> block(data + 8 + replySize, data + size);
  bool shared = !block.empty() && platform::shareProgramMemory(kPanel, kBlockAddress, block.data(), block.size());
  HANDLE process = shared ? OpenProcess(PROCESS_VM_READ, FALSE, kPanel) : nullptr;

  COPYDATASTRUCT message{tag, static_cast<DWORD>(replySize), reply.empty() ? nullptr : reply.data()};
  std::vector<GalListEntry> entries;
  if (parseGalListReply(&message, &entries)) {
    if (tag != kGalListReplyTag || entries.size() * kGalEntrySize != replySize) __builtin_trap();
    for (const GalListEntry& entry : entries) {
      uint8_t record[kGalRecordSize];
      DWORD read = 0;
      if (!process || !ReadProcessMemory(process, reinterpret_cast<LPCVOID>(static_cast<uintptr_t>(entry.address)),
                                         record, sizeof(record), &read))
        continue;
      if (read != sizeof(record) || entry.address < kBlockAddress ||
          entry.address - kBlockAddress + sizeof(record) > block.size())
        __builtin_trap();
      GalRecord decoded;
      if (decodeGalRecord(record, entry.hash, &decoded) == GalRecordCheck::Ok) {
        if (decoded.path.empty() || decoded.path.size() >= kGalRecordPathChars ||
            decoded.path.find(u'\0') != std::u16string::npos || decoded.hash != entry.hash ||
            (decoded.type != kGalTypePicture && decoded.type != kGalTypeClip))
          __builtin_trap();
      }
    }
  } else if (!entries.empty()) {
    __builtin_trap();
  }
  if (process) CloseHandle(process);
  if (shared) platform::unshareProgramMemory(kPanel, kBlockAddress);
  return 0;
}
