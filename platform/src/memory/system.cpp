/*
 * Answers questions about the machine and its memory from sysconf and the /proc files, shaped to
 * fit the 32-bit fields and the 2 GB address space that callers expect. Figures too large for a
 * field are capped instead of wrapping.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "VirtualMemory.h"
#include "platform/memory.h"

namespace {

// The address space a phone process had: 2 GB less the 64 KB at either end.
constexpr uint64_t kVirtualSize = 0x7FFE0000;

// Saturates: 6 GB of memory is reported as 0xFFFFFFFF, where a plain cast would leave 2 GB.
DWORD clamp(uint64_t value) { return static_cast<DWORD>(std::min<uint64_t>(value, 0xFFFFFFFFu)); }

// The value in kB of `key` in a /proc file of "Key:   value kB" lines, in bytes; 0 when missing.
uint64_t procFigure(const char* file, const char* key) {
  FILE* in = std::fopen(file, "r");
  if (!in) return 0;
  char line[256];
  uint64_t value = 0;
  size_t keyLength = std::strlen(key);
  while (std::fgets(line, sizeof line, in)) {
    // The colon test makes the key match whole, so a longer key that merely starts with it is
    // passed over. A line "MemTotal: 2048 kB" gives 2048 * 1024 = 2097152.
    if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
      unsigned long long kb = 0;
      if (std::sscanf(line + keyLength + 1, "%llu", &kb) == 1) value = static_cast<uint64_t>(kb) * 1024;
      break;
    }
  }
  std::fclose(in);
  return value;
}

}  // namespace

PLATFORM_API void GetSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
#if defined(__aarch64__)
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__arm__)
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
#elif defined(__x86_64__)
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
#else
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
#endif
  info->dwPageSize = static_cast<DWORD>(platform::VirtualMemory::pageSize());
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t{0x10000});
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t{0x7FFEFFFF});
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
  // One bit per processor: 4 give (1 << 4) - 1 = 0xF. Shifting by 64 is undefined, so from 64 up
  // the mask is simply filled.
  info->dwActiveProcessorMask = info->dwNumberOfProcessors >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << info->dwNumberOfProcessors) - 1;
  info->dwAllocationGranularity = static_cast<DWORD>(platform::VirtualMemory::kGranularity);
}

PLATFORM_API void GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  uint64_t total = procFigure("/proc/meminfo", "MemTotal");
  uint64_t available = procFigure("/proc/meminfo", "MemAvailable");
  if (available == 0) available = procFigure("/proc/meminfo", "MemFree");
  // A 64-bit process can map far more than 2 GB; without the cap the subtraction for
  // dwAvailVirtual would wrap.
  uint64_t mapped = std::min(procFigure("/proc/self/status", "VmSize"), kVirtualSize);
  status->dwLength = sizeof(MEMORYSTATUS);
  // With 4000 in total and 1000 available this is 3000 * 100 / 4000 = 75 percent. The inner min
  // keeps the difference from going below zero, and an unreadable total gives 0 instead of a
  // division by zero.
  status->dwMemoryLoad = total ? static_cast<DWORD>((total - std::min(available, total)) * 100 / total) : 0;
  status->dwTotalPhys = clamp(total);
  status->dwAvailPhys = clamp(available);
  status->dwTotalPageFile = clamp(procFigure("/proc/meminfo", "SwapTotal"));
  status->dwAvailPageFile = clamp(procFigure("/proc/meminfo", "SwapFree"));
  status->dwTotalVirtual = static_cast<DWORD>(kVirtualSize);
  status->dwAvailVirtual = static_cast<DWORD>(kVirtualSize - mapped);
}
