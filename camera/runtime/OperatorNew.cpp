// The camera library's own allocation operators: every object and container buffer of the library comes from the
// memory manager's pool. Linked into the TaveloCamera module only, and hidden there, so they serve that library
// and never the program or the other libraries of the process.
//
// The compiler declares these operators itself with default visibility, so a visibility attribute cannot hide
// them; the assembler directives at the end of this file do.
//
// A failed allocation answers null, as the library's code expects ("an allocation that fails yields a null
// object"); the library is built with -fcheck-new so that a new-expression then yields null too.
#include <cstddef>
#include <cstdint>
#include <new>

#include "MemoryManager.h"


namespace {

// Over-aligned blocks: the block is taken larger, and the address handed out is preceded by the one taken.
void* allocAligned(std::size_t size, std::align_val_t alignment) {
  std::size_t align = static_cast<std::size_t>(alignment);
  if (align < alignof(std::max_align_t)) align = alignof(std::max_align_t);
  if (size > SIZE_MAX - align - sizeof(void*)) return nullptr;
  void* raw = MemoryManager::allocBlock(size + align + sizeof(void*));
  if (!raw) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
  uintptr_t aligned = (start + align - 1) & ~(static_cast<uintptr_t>(align) - 1);
  reinterpret_cast<void**>(aligned)[-1] = raw;
  return reinterpret_cast<void*>(aligned);
}

void freeAligned(void* block) {
  if (block) MemoryManager::freeBlock(static_cast<void**>(block)[-1]);
}

}  // namespace

void* operator new(std::size_t size) { return MemoryManager::allocBlock(size); }
void* operator new[](std::size_t size) { return MemoryManager::allocBlock(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return MemoryManager::allocBlock(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return MemoryManager::allocBlock(size); }
void operator delete(void* block) noexcept { MemoryManager::freeBlock(block); }
void operator delete[](void* block) noexcept { MemoryManager::freeBlock(block); }
void operator delete(void* block, std::size_t) noexcept { MemoryManager::freeBlock(block); }
void operator delete[](void* block, std::size_t) noexcept { MemoryManager::freeBlock(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { MemoryManager::freeBlock(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { MemoryManager::freeBlock(block); }

void* operator new(std::size_t size, std::align_val_t alignment) { return allocAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocAligned(size, alignment);
}
void operator delete(void* block, std::align_val_t) noexcept { freeAligned(block); }
void operator delete[](void* block, std::align_val_t) noexcept { freeAligned(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { freeAligned(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { freeAligned(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { freeAligned(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { freeAligned(block); }

// Hidden: resolved inside the module that links this file, invisible to the dynamic linker. The names are the
// operators above as the 64-bit ABI spells them.
static_assert(sizeof(std::size_t) == 8, "the names below spell size_t as unsigned long");
__asm__(
    ".hidden _Znwm\n\t.hidden _Znam\n\t.hidden _ZnwmRKSt9nothrow_t\n\t.hidden _ZnamRKSt9nothrow_t\n\t"
    ".hidden _ZdlPv\n\t.hidden _ZdaPv\n\t.hidden _ZdlPvm\n\t.hidden _ZdaPvm\n\t"
    ".hidden _ZdlPvRKSt9nothrow_t\n\t.hidden _ZdaPvRKSt9nothrow_t\n\t"
    ".hidden _ZnwmSt11align_val_t\n\t.hidden _ZnamSt11align_val_t\n\t"
    ".hidden _ZnwmSt11align_val_tRKSt9nothrow_t\n\t.hidden _ZnamSt11align_val_tRKSt9nothrow_t\n\t"
    ".hidden _ZdlPvSt11align_val_t\n\t.hidden _ZdaPvSt11align_val_t\n\t"
    ".hidden _ZdlPvmSt11align_val_t\n\t.hidden _ZdaPvmSt11align_val_t\n\t"
    ".hidden _ZdlPvSt11align_val_tRKSt9nothrow_t\n\t.hidden _ZdaPvSt11align_val_tRKSt9nothrow_t");
