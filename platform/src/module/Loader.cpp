/*
 * Loads modules, counts their references and runs their entry points, all on records kept in
 * Impl's slot map under one recursive lock. A load finds the host file, reuses the record for that
 * file or makes a new one, and for code calls DllMain once the record is in the map; the last free
 * calls DllMain again and drops the record. Handles are computed from slots and looked up on each
 * use, so a stale one is normally refused rather than followed. Thread starts and ends arrive
 * through hooks that the constructor installs.
 */
#include "Loader.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "StringTable.h"
#include "internal/ThreadHooks.h"
#include "platform/wstring.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// Module handles are small numbers, as on the phone, where the launcher keeps one in a 32-bit field: the process
// module is kProcessHandle, every other module kFirstHandle + slot * kHandleStep.
constexpr uintptr_t kProcessHandle = 0x00010000;
// Slot 3 has the handle 0x10000000 + 3 * 0x10000 = 0x10030000.
constexpr uintptr_t kFirstHandle = 0x10000000;
constexpr uintptr_t kHandleStep = 0x10000;
// The last slot, 0x7FFF, has the handle 0x8FFF0000, so the whole range fits in 32 bits; a larger
// table must keep to that limit.
constexpr uint32_t kSlots = 0x8000;
// A language table is a few kilobytes; anything much larger is not one.
constexpr uintmax_t kMaxDataFileSize = 16u << 20;

// The format must hold exactly one %s. The environment is read once, at the first call, so setting
// the variable later has no effect.
void trace(const char* format, const std::string& detail) {
  static const bool enabled = std::getenv("TAVELO_TRACE") != nullptr;
  if (enabled) std::fprintf(stderr, format, detail.c_str());
}

// One loaded file, owned by the slot map. The slot can be used again after an unload while the
// serial is not, so code that remembers a module across entry-point calls must compare serials.
// Data modules leave library, linkMap and dllMain null.
struct Module {
  uint32_t slot = 0;
  uint64_t serial = 0;
  ModuleFileKind kind = ModuleFileKind::Code;
  fs::path hostFile;
  std::u16string baseName;
  std::u16string devicePath;
  int references = 0;
  void* library = nullptr;
  struct link_map* linkMap = nullptr;
  PDLLMAIN dllMain = nullptr;
  bool threadCalls = true;
  std::vector<unsigned char> dataBytes;
  bool hasTable = false;
  StringTable table;

  HMODULE handle() const { return reinterpret_cast<HMODULE>(kFirstHandle + slot * kHandleStep); }
};

// The symbol `name` of the object behind `library` itself; dlsym alone would also answer symbols of the
// libraries that object depends on.
void* ownSymbol(void* library, struct link_map* owner, const char* name) {
  void* symbol = dlsym(library, name);
  if (!symbol) return nullptr;
  Dl_info info{};
  struct link_map* symbolOwner = nullptr;
  // dladdr1 reports which loaded object contains the address. Comparing link maps by pointer works
  // because the dynamic linker keeps one per loaded object.
  if (!dladdr1(symbol, &info, reinterpret_cast<void**>(&symbolOwner), RTLD_DL_LINKMAP)) return nullptr;
  return symbolOwner == owner ? symbol : nullptr;
}

bool readFile(const fs::path& file, std::vector<unsigned char>& bytes) {
  std::error_code error;
  uintmax_t size = fs::file_size(file, error);
  // The size is checked before reading, so an oversized file is never pulled into memory.
  if (error || size > kMaxDataFileSize) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Serials of the modules this thread has been announced to. notifyThread adds to it at attach and
// takes from it at detach; slots would not do, since they are reused.
thread_local std::vector<uint64_t> t_attachedModules;

}  // namespace

// The loader's state. The lock is recursive because an entry point runs with it held and may
// itself load, free or look up modules on the same thread. The helpers that don't take the lock
// expect the caller to hold it.
struct Loader::Impl {
  std::recursive_mutex lock;
  std::map<uint32_t, std::unique_ptr<Module>> modules;
  uint32_t nextSlot = 0;
  uint64_t nextSerial = 1;
  void* processLibrary = nullptr;
  struct link_map* processLinkMap = nullptr;
  bool processTableChecked = false;
  bool processHasTable = false;
  StringTable processTable;

  Module* byHandle(HMODULE handle) {
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    // Anything below the first handle, the process handle included, and anything between two steps
    // is refused: 0x10030000 is slot 3, 0x10030004 is nothing.
    if (value < kFirstHandle || (value - kFirstHandle) % kHandleStep != 0) return nullptr;
    auto it = modules.find(static_cast<uint32_t>((value - kFirstHandle) / kHandleStep));
    return it == modules.end() ? nullptr : it->second.get();
  }

  // The kind is part of the match, so one file loaded both as code and as data has two records
  // with separate counts.
  Module* byFile(const fs::path& file, ModuleFileKind kind) {
    for (auto& [slot, module] : modules) {
      if (module->kind == kind && module->hostFile == file) return module.get();
    }
    return nullptr;
  }

  // Slots are handed out round the table, so a handle freed a moment ago does not name the next module at once.
  bool takeSlot(uint32_t& slot) {
    for (uint32_t tried = 0; tried < kSlots; ++tried) {
      // If nextSlot is 5 and slots 5 and 6 are taken, 7 is handed out and the next search starts
      // at 8. The remainder wraps from 0x7FFF to 0.
      uint32_t candidate = (nextSlot + tried) % kSlots;
      if (!modules.count(candidate)) {
        slot = candidate;
        nextSlot = (candidate + 1) % kSlots;
        return true;
      }
    }
    return false;
  }

  void unload(Module* module) {
    if (module->library) dlclose(module->library);
    // Erasing destroys the record, so the pointer passed in is dead from here on.
    modules.erase(module->slot);
  }

  void ensureProcess() {
    // The program itself is opened at first need and kept. A failed attempt leaves the pointer
    // null and is repeated next time.
    if (!processLibrary) {
      processLibrary = dlopen(nullptr, RTLD_NOW);
      if (processLibrary) dlinfo(processLibrary, RTLD_DI_LINKMAP, &processLinkMap);
    }
  }

  // Calls the entry points for a thread beginning or ending. The list is copied first: an entry point may load
  // or free modules.
  void notifyThread(DWORD reason) {
    // Held through all the calls below, so entry points never run on two threads at once.
    std::lock_guard<std::recursive_mutex> guard(lock);
    std::vector<std::pair<uint32_t, uint64_t>> targets;
    for (auto& [slot, module] : modules) {
      if (module->kind == ModuleFileKind::Code && module->dllMain) targets.emplace_back(slot, module->serial);
    }
    // The map yields ascending slots; ending threads are announced in the opposite order.
    if (reason == DLL_THREAD_DETACH) std::reverse(targets.begin(), targets.end());
    for (auto [slot, serial] : targets) {
      auto it = modules.find(slot);
      // An earlier entry point may have unloaded this module, and its slot may even hold another
      // one by now; the serial tells them apart.
      if (it == modules.end() || it->second->serial != serial) continue;
      Module& module = *it->second;
      auto attached = std::find(t_attachedModules.begin(), t_attachedModules.end(), serial);
      if (reason == DLL_THREAD_ATTACH) {
        // Nothing is recorded when calls are off, so the module won't hear of this thread's end
        // either.
        if (!module.threadCalls) continue;
        t_attachedModules.push_back(serial);
      } else {
        // A thread is told of its end only by modules that saw it begin, so each module's counts balance.
        if (attached == t_attachedModules.end()) continue;
        t_attachedModules.erase(attached);
        // Calls may have been turned off after the attach; the entry is still removed, but the
        // module isn't called.
        if (!module.threadCalls) continue;
      }
      module.dllMain(module.handle(), reason, nullptr);
    }
  }
};

// The object is created at first use and never destroyed, so late thread hooks and exit-time
// destructors still find it.
Loader& Loader::instance() {
  static Loader* s_loader = new Loader();
  return *s_loader;
}

// The hooks capture nothing and reach the loader through instance() when a thread begins or ends.
Loader::Loader() : m_impl(new Impl()) {
  setThreadHooks([] { Loader::instance().m_impl->notifyThread(DLL_THREAD_ATTACH); },
                 [] { Loader::instance().m_impl->notifyThread(DLL_THREAD_DETACH); });
}

HMODULE Loader::processModule() { return reinterpret_cast<HMODULE>(kProcessHandle); }

LoaderResult<HMODULE> Loader::load(const std::u16string& name, ModuleFileKind kind) {
  std::optional<fs::path> file = ModuleSearch::find(name, kind);
  if (!file) return {nullptr, ERROR_MOD_NOT_FOUND};
  std::error_code error;
  // Records are compared by canonical path, so different spellings of a name or links to one file
  // share a record.
  fs::path canonical = fs::weakly_canonical(*file, error);
  if (error) return {nullptr, ERROR_MOD_NOT_FOUND};

  std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
  if (Module* loaded = m_impl->byFile(canonical, kind)) {
    // A repeated load only raises the count; DllMain is not told again. Each such load needs its
    // own free.
    ++loaded->references;
    return {loaded->handle()};
  }
  uint32_t slot = 0;
  if (!m_impl->takeSlot(slot)) return {nullptr, ERROR_NOT_ENOUGH_MEMORY};

  // Until it is moved into the map the record belongs to this function, so the early returns below
  // discard it and leave the slot free.
  auto module = std::make_unique<Module>();
  module->slot = slot;
  module->serial = m_impl->nextSerial++;
  module->kind = kind;
  module->hostFile = canonical;
  module->baseName = ModuleSearch::baseName(name);
  module->devicePath = ModuleSearch::devicePath(canonical, kind);
  module->references = 1;

  if (kind == ModuleFileKind::Data) {
    std::string why;
    if (!readFile(canonical, module->dataBytes)) return {nullptr, ERROR_BAD_EXE_FORMAT};
    if (!StringTable::parse(module->dataBytes.data(), module->dataBytes.size(), module->table, &why)) {
      trace("[module] refused string table %s\n", canonical.string() + ": " + why);
      return {nullptr, ERROR_BAD_EXE_FORMAT};
    }
    module->hasTable = true;
    // Taken before the move empties the unique_ptr. The pointer stays valid because the map owns
    // the record by pointer.
    Module* inserted = module.get();
    m_impl->modules.emplace(slot, std::move(module));
    return {inserted->handle()};
  }

  // The code stays mapped after the last FreeLibrary: a late call into a freed module (a callback, a thread
  // that outlived it) must not land in unmapped memory, and a library that carries its own C++ runtime would
  // otherwise leave that runtime's buffers behind unreachable.
  module->library = dlopen(canonical.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module->library) {
    const char* why = dlerror();
    trace("[module] %s\n", why ? why : canonical.string());
    return {nullptr, ERROR_BAD_EXE_FORMAT};
  }
  dlinfo(module->library, RTLD_DI_LINKMAP, &module->linkMap);
  module->dllMain = reinterpret_cast<PDLLMAIN>(ownSymbol(module->library, module->linkMap, "DllMain"));
  auto* table = static_cast<const unsigned char*>(ownSymbol(module->library, module->linkMap, "PlatformStringTable"));
  auto* tableSize = static_cast<const unsigned int*>(ownSymbol(module->library, module->linkMap, "PlatformStringTableSize"));
  // The table is optional: a missing or refused one doesn't fail the load, it only makes
  // loadString find nothing for this module.
  if (table && tableSize) {
    std::string why;
    module->hasTable = StringTable::parse(table, *tableSize, module->table, &why);
    if (!module->hasTable) trace("[module] refused built-in string table: %s\n", why);
  }

  // The record enters the map before DllMain runs, so the entry point can already use its own
  // handle in calls to the loader.
  Module* inserted = module.get();
  m_impl->modules.emplace(slot, std::move(module));
  if (inserted->dllMain && !inserted->dllMain(inserted->handle(), DLL_PROCESS_ATTACH, nullptr)) {
    // As on the phone, a module that refuses to start is told to stop before it goes.
    inserted->dllMain(inserted->handle(), DLL_PROCESS_DETACH, nullptr);
    m_impl->unload(inserted);
    return {nullptr, ERROR_DLL_INIT_FAILED};
  }
  return {inserted->handle()};
}

LoaderResult<BOOL> Loader::free(HMODULE handle) {
  // The process module isn't counted; freeing it succeeds and does nothing.
  if (handle == processModule()) return {TRUE};
  std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
  Module* module = m_impl->byHandle(handle);
  // A count of 0 means the module is inside its detach call below; a nested free of it is refused,
  // which keeps DllMain from being told twice.
  if (!module || module->references <= 0) return {FALSE, ERROR_INVALID_HANDLE};
  if (--module->references > 0) return {TRUE};
  if (module->dllMain) module->dllMain(module->handle(), DLL_PROCESS_DETACH, nullptr);
  // The entry point may have loaded or freed modules; look the record up again.
  if ((module = m_impl->byHandle(handle)) && module->references == 0) m_impl->unload(module);
  return {TRUE};
}

// Finds a loaded code module without raising its count, so the handle lasts only as long as
// someone else's reference. A name with a backslash must equal the whole device path; a bare one
// is compared without its .dll ending, so "Foo.dll" and "foo" find the same module. Case is
// ignored in both.
LoaderResult<HMODULE> Loader::handleOf(const WCHAR* name) {
  if (!name) return {processModule()};
  std::u16string wanted = name;
  bool isPath = wanted.find(u'\\') != std::u16string::npos;
  std::u16string base = ModuleSearch::baseName(wanted);
  std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
  for (auto& [slot, module] : m_impl->modules) {
    if (module->kind != ModuleFileKind::Code || module->references <= 0) continue;
    bool matches = isPath ? w16icmp(module->devicePath.c_str(), wanted.c_str()) == 0
                          : w16icmp(module->baseName.c_str(), base.c_str()) == 0;
    if (matches) return {module->handle()};
  }
  return {nullptr, ERROR_MOD_NOT_FOUND};
}

LoaderResult<std::u16string> Loader::fileName(HMODULE handle) {
  if (!handle || handle == processModule()) return {ModuleSearch::programDevicePath()};
  std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
  Module* module = m_impl->byHandle(handle);
  if (!module) return {{}, ERROR_INVALID_HANDLE};
  return {module->devicePath};
}

LoaderResult<FARPROC> Loader::procAddress(HMODULE handle, const char* name) {
  if (!name) return {nullptr, ERROR_INVALID_PARAMETER};
  // Values below 0x10000 are ordinals passed in place of a pointer, and must be caught before
  // anything reads name as a string.
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
    trace("[module] %s\n", "GetProcAddress by ordinal is not supported");
    return {nullptr, ERROR_NOT_SUPPORTED};
  }
  std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
  void* library = nullptr;
  struct link_map* owner = nullptr;
  if (!handle || handle == processModule()) {
    m_impl->ensureProcess();
    library = m_impl->processLibrary;
    owner = m_impl->processLinkMap;
  } else {
    Module* module = m_impl->byHandle(handle);
    // Data modules have no library to search, so their handles are refused here, though fileName
    // and loadString accept them.
    if (!module || module->kind != ModuleFileKind::Code) return {nullptr, ERROR_INVALID_HANDLE};
    library = module->library;
    owner = module->linkMap;
  }
  void* symbol = library ? ownSymbol(library, owner, name) : nullptr;
  if (!symbol) return {nullptr, ERROR_PROC_NOT_FOUND};
  return {reinterpret_cast<FARPROC>(symbol)};
}

// The process handle is refused too, since byHandle knows only the slot range.
LoaderResult<BOOL> Loader::disableThreadCalls(HMODULE handle) {
  std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
  Module* module = m_impl->byHandle(handle);
  if (!module || module->kind != ModuleFileKind::Code) return {FALSE, ERROR_INVALID_HANDLE};
  module->threadCalls = false;
  return {TRUE};
}

LoaderResult<std::u16string> Loader::loadString(HMODULE handle, UINT id) {
  std::lock_guard<std::recursive_mutex> guard(m_impl->lock);
  const StringTable* table = nullptr;
  if (!handle || handle == processModule()) {
    Impl& impl = *m_impl;
    if (!impl.processTableChecked) {
      // Set before the attempt, so a program without a usable table is searched once and not on
      // each call.
      impl.processTableChecked = true;
      impl.ensureProcess();
      if (impl.processLibrary) {
        auto* bytes = static_cast<const unsigned char*>(ownSymbol(impl.processLibrary, impl.processLinkMap, "PlatformStringTable"));
        auto* size = static_cast<const unsigned int*>(ownSymbol(impl.processLibrary, impl.processLinkMap, "PlatformStringTableSize"));
        impl.processHasTable = bytes && size && StringTable::parse(bytes, *size, impl.processTable);
      }
    }
    if (impl.processHasTable) table = &impl.processTable;
  } else {
    Module* module = m_impl->byHandle(handle);
    if (!module) return {{}, ERROR_INVALID_HANDLE};
    if (module->hasTable) table = &module->table;
  }
  const unsigned char* text = nullptr;
  uint32_t length = 0;
  if (!table || !table->find(id, text, length)) return {{}, ERROR_RESOURCE_NAME_NOT_FOUND};
  std::u16string out(length, u'\0');
  for (uint32_t i = 0; i < length; ++i) {
    // The length counts UTF-16 units, stored low byte first: the bytes 0x41 0x04 become 0x0441.
    // Joining them by hand avoids relying on alignment or on the host's byte order.
    out[i] = static_cast<char16_t>(text[2 * i] | text[2 * i + 1] << 8);
  }
  return {out};
}

}  // namespace platform
