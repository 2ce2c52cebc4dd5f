// Memory that a program of the device lets the others read: not part of the phone's API.
//
// On the phone every program has its own 32-bit address space, and a program that is handed an address in
// another one reads it with OpenProcess and ReadProcessMemory. Here the device's other programs run as threads
// of one host process, each with a process id of its own (see setWindowProcessId in platform/screen.h). A
// program shares a block of its memory under a 32-bit address of its own choosing; ReadProcessMemory then
// copies from that block, and only from it: a read that does not lie wholly inside one shared block of that
// process fails and copies nothing.
//
// The block stays the sharer's. While it is shared the sharer changes it only through updateProgramMemory, which
// takes the same lock as the readers, so a reader sees each update whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace platform {

// False for a null or empty block, an address range that wraps past 4 GB, or one that overlaps a block the
// process already shares.
bool shareProgramMemory(DWORD processId, uint32_t address, void* memory, size_t size);
// Waits for reads in progress; afterwards the block may be freed.
void unshareProgramMemory(DWORD processId, uint32_t address);
// Copies `size` bytes to `offset` of the block shared at `address`; false when that is not inside it.
bool updateProgramMemory(DWORD processId, uint32_t address, size_t offset, const void* data, size_t size);

}  // namespace platform
