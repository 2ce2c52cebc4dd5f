/*
 * Holds the texts, pictures, sounds and GDI objects the camera shares, behind one instance.
 * create() starts a loader thread whose run() fills the text table, creates the imaging factory
 * and opens both blobs; Instance() makes callers wait until that is done. Pictures are decoded on
 * demand from the image blob and counted per id, while GDI objects live in a small cache with
 * counts of its own. Only the picture table is guarded, by m_imageMutex; custom texts, sounds and
 * the GDI cache take no lock here, so their callers must not overlap. Destruction ends the loader
 * first, then frees pictures before the buffers they read.
 */
#include "resources/ResourceManager.h"

#include <platform/sound.h>

#include <cstring>
#include <new>

#include "runtime/Log.h"
#include "runtime/MutexLock.h"

ResourceManager* ResourceManager::s_instance = nullptr;

namespace {

constexpr int kTextBuffer = 255;
const WCHAR kDefaultProgramFiles[] = u"\\Program Files";
const WCHAR kImagesBlob[] = u"\\TaveloCamera\\Resources\\images.blob";
const WCHAR kSoundsBlob[] = u"\\TaveloCamera\\Resources\\sounds.blob";
const WCHAR kLanguages[] = u"\\TaveloCamera\\Languages";

// The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives
// 32 ms.
void logElapsed(const char* label, DWORD startTick) {
  Log(__FILE__, __LINE__, LOG_INFO, "%s took %d ms", label, static_cast<int>(GetTickCount() - startTick));
}

// `text` must not be null. The caller owns the copy and frees it with delete[]; null means no
// memory.
WCHAR* copyText(const WCHAR* text) {
  size_t length = w16len(text);
  WCHAR* copy = new (std::nothrow) WCHAR[length + 1];
  if (copy) std::memcpy(copy, text, (length + 1) * sizeof(WCHAR));
  return copy;
}

// The RIFF image at the start of a payload must lie inside it, as the sound output reads it by its own header.
bool holdsWholeSound(const uint8_t* payload, uint32_t size) {
  if (size < 12 || std::memcmp(payload, "RIFF", 4) != 0) return false;
  // The length field leaves out the eight bytes of tag and length, so a field of 36 means 44
  // bytes. In 32 bits a field of 0xFFFFFFFF would wrap to 7 and pass.
  uint64_t riffLength = 8ull + (static_cast<uint32_t>(payload[4]) | static_cast<uint32_t>(payload[5]) << 8 |
                                static_cast<uint32_t>(payload[6]) << 16 | static_cast<uint32_t>(payload[7]) << 24);
  return riffLength <= size;
}

}  // namespace

void ResourceManager::create() {
  if (s_instance) return;
  s_instance = new (std::nothrow) ResourceManager();
  // The instance is kept even without a loader: its tables stay null and its blobs closed, so
  // requests for texts, pictures and sounds find nothing.
  if (s_instance && !s_instance->start()) Trace(__FILE__, __LINE__, LOG_ERROR, "ResourceManager: no loader thread");
}

ResourceManager* ResourceManager::Instance() {
  ResourceManager* manager = s_instance;
  if (!manager) return nullptr;
  HANDLE thread = manager->getThreadHandle();
  // The zero timeout only asks whether the loader is still running. If so, the caller waits for
  // the thread to end, not just for m_ready. Code running on the loader must therefore not call
  // Instance() before m_ready is set, or it would wait for itself.
  if (!manager->m_ready.load() && thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
    DWORD start = GetTickCount();
    WaitForSingleObject(thread, INFINITE);
    logElapsed("ResourceManager->Instance", start);
  }
  return manager;
}

// Callers must be finished with the manager and with the texts it handed out, since the destructor
// frees them.
void ResourceManager::destroy() {
  delete s_instance;
  s_instance = nullptr;
}

ResourceManager::ResourceManager()
    : m_customTexts{}, m_imageTable(nullptr), m_textTable(nullptr), m_factory(nullptr), m_programFiles{},
      m_ready(false) {
  // A zeroed slot has to read as GDI_OBJECT_EMPTY, because the search for a free slot relies on
  // it.
  std::memset(m_gdiCache, 0, sizeof m_gdiCache);
}

ResourceManager::~ResourceManager() {
  // The loader writes the members this destructor frees: it must have ended first.
  stopThread();
  for (GdiCacheSlot& slot : m_gdiCache) {
    if (slot.handle) DeleteObject(slot.handle);
    if (slot.pattern) DeleteObject(slot.pattern);
    std::memset(&slot, 0, sizeof slot);
  }
  for (WCHAR*& text : m_customTexts) {
    delete[] text;
    text = nullptr;
  }
  if (m_factory) m_factory->Release();
  m_factory = nullptr;
  bool anyLeft = false;
  if (m_imageTable) {
    for (uint32_t id = 0; id < kImageSlots; ++id) {
      // The report is printed once, at the first picture still referenced and before that one is
      // released, so it shows them all. The pictures are then released whatever their counts.
      if (m_imageTable[id].references != 0) {
        if (!anyLeft) PrintResourceArray();
        anyLeft = true;
      }
      if (m_imageTable[id].image) m_imageTable[id].image->Release();
      m_imageTable[id].image = nullptr;
    }
  }
  if (m_textTable) {
    for (uint32_t i = 0; i < kTextEntries; ++i) delete[] m_textTable[i].text;
  }
  // Pictures are gone before the blob buffers they read.
  m_images.close();
  delete[] m_textTable;
  m_textTable = nullptr;
  delete[] m_imageTable;
  m_imageTable = nullptr;
  m_sounds.close();
}

// The order matters: the tables must exist before PopResArray fills one, and the program folder
// must be known before the language and blob paths are built. A step that fails does not end the
// run; it leaves its own part empty and the methods that use it check for that.
DWORD ResourceManager::run() {
  DWORD start = GetTickCount();
  m_imageTable = new (std::nothrow) ImageSlot[kImageSlots];
  if (m_imageTable) std::memset(m_imageTable, 0, sizeof(ImageSlot) * kImageSlots);
  m_textTable = new (std::nothrow) TextEntry[kTextEntries];
  if (m_textTable) std::memset(m_textTable, 0, sizeof(TextEntry) * kTextEntries);
  logElapsed("InitOf Arrays done!", start);

  start = GetTickCount();
  if (!SHGetSpecialFolderPath(nullptr, m_programFiles, CSIDL_PROGRAM_FILES, FALSE))
    w16cpy(m_programFiles, kDefaultProgramFiles);
  logElapsed("SHGetSpecialFolderPath", start);

  start = GetTickCount();
  PopResArray();
  logElapsed("PopResArray", start);

  HRESULT created = CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                     reinterpret_cast<void**>(&m_factory));
  if (FAILED(created)) {
    Log(__FILE__, __LINE__, LOG_ERROR, "ResourceManager: no imaging factory (0x%08x)", static_cast<unsigned>(created));
    m_factory = nullptr;
  }

  std::memset(m_gdiCache, 0, sizeof m_gdiCache);

  WCHAR path[MAX_PATH];
  if (w16sprintf(path, MAX_PATH, u"%s%s", m_programFiles, kImagesBlob) >= 0)
    m_images.open(path, BlobFile::BufferMode::Single);
  if (w16sprintf(path, MAX_PATH, u"%s%s", m_programFiles, kSoundsBlob) >= 0)
    m_sounds.open(path, BlobFile::BufferMode::Single);

  // Set last, because Instance() skips the wait once it reads true.
  m_ready.store(true);
  Trace(__FILE__, __LINE__, LOG_INFO, "========= ResourceManager initialized!");
  return 0;
}

// The low ten bits of a LANGID are the primary language, the upper six the sublanguage: 0x0C04
// splits into 0x04 and 3 and gives Camera0C04, while 0x0816 splits into 0x16 and 2 and gives
// Camera0816. A language not listed gets Camera0409, US English.
const WCHAR* ResourceManager::languageStem(LANGID language) {
  unsigned primary = language & 0x3FF;
  unsigned sublanguage = language >> 10;
  switch (primary) {
    case 0x04:
      if (sublanguage == 2) return u"\\Camera0804";
      if (sublanguage == 3) return u"\\Camera0C04";
      return u"\\Camera0404";
    case 0x05:
    case 0x1F: return u"\\Camera0405";
    case 0x06: return u"\\Camera0406";
    case 0x07: return u"\\Camera0407";
    case 0x08: return u"\\Camera0408";
    case 0x0A: return u"\\Camera0c0a";
    case 0x0B: return u"\\Camera040b";
    case 0x0C: return u"\\Camera040c";
    case 0x0E: return u"\\Camera040e";
    case 0x10: return u"\\Camera0410";
    case 0x12: return u"\\Camera0412";
    case 0x13: return u"\\Camera0413";
    case 0x14: return u"\\Camera0414";
    case 0x15:
    case 0x1D: return u"\\Camera041d";
    case 0x16: return sublanguage == 1 ? u"\\Camera0416" : u"\\Camera0816";
    case 0x19: return u"\\Camera0419";
    default: return u"\\Camera0409";
  }
}

// GetModuleHandleW does not raise the module's reference count, so the result must not be freed.
HINSTANCE ResourceManager::textModule() const {
  // The camera library's own table; a program that links the manager directly carries the table itself.
  HMODULE library = GetModuleHandleW(u"TaveloCamera");
  return library ? library : GetModuleHandleW(nullptr);
}

// Fills the text table from one module, either the language library or the built-in table; a text
// missing from the language library is not looked up in the other. The library is loaded as data
// only, which is enough for LoadStringW and runs none of its code.
void ResourceManager::PopResArray() {
  WCHAR stemPath[MAX_PATH];
  WCHAR path[MAX_PATH];
  HMODULE language = nullptr;
  DWORD start = GetTickCount();
  if (w16sprintf(stemPath, MAX_PATH, u"%s%s%s", m_programFiles, kLanguages,
                 languageStem(GetSystemDefaultUILanguage())) >= 0 &&
      w16sprintf(path, MAX_PATH, u"%s.dll", stemPath) >= 0)
    language = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  logElapsed("LoadLibEx of languages", start);

  HINSTANCE module = language;
  if (!language) {
    Trace(__FILE__, __LINE__, LOG_WARNING, "Couldn't load DLL, use builtin texts!");
    module = textModule();
  }
  if (m_textTable) {
    WCHAR buffer[kTextBuffer];
    for (uint32_t id = 0; id < kTextEntries; ++id) {
      // A loader that leaves the buffer alone for a missing id must not hand on the previous id's text.
      buffer[0] = 0;
      LoadStringW(module, id, buffer, kTextBuffer);
      buffer[kTextBuffer - 1] = 0;
      // A missing id ends up as an empty text, not null; null here means the copy found no memory.
      // Texts over 254 characters are cut.
      m_textTable[id].id = id;
      m_textTable[id].text = copyText(buffer);
    }
  }
  start = GetTickCount();
  // Possible only because the table holds copies. A module from textModule() was not loaded here
  // and is left alone.
  if (language) FreeLibrary(language);
  logElapsed("StringLoaded", start);
}

// Ids below kFirstCustomText index the loaded table, the next kCustomTexts ids the custom slots; a
// free custom slot answers null. The manager keeps ownership, and a custom text's pointer is valid
// only until removeString().
const WCHAR* ResourceManager::getString(int id) const {
  if (id < 0 || !m_textTable || id >= kFirstCustomText + kCustomTexts) return nullptr;
  if (id >= kFirstCustomText) return m_customTexts[id - kFirstCustomText];
  return m_textTable[id].text;
}

// Takes the lowest free slot: with slots 0 and 1 in use the answer is kFirstCustomText + 2. 0
// means failure. An id is handed out again after its text is removed, so a stale id may name
// another text.
int ResourceManager::addString(const WCHAR* text) {
  if (!text) return 0;
  for (int k = 0; k < kCustomTexts; ++k) {
    if (m_customTexts[k]) continue;
    m_customTexts[k] = copyText(text);
    return m_customTexts[k] ? kFirstCustomText + k : 0;
  }
  return 0;
}

void ResourceManager::removeString(int id) {
  // Loaded texts cannot be removed through here. Removing a free slot does nothing, as delete[]
  // accepts null.
  if (id < kFirstCustomText || id >= kFirstCustomText + kCustomTexts) return;
  delete[] m_customTexts[id - kFirstCustomText];
  m_customTexts[id - kFirstCustomText] = nullptr;
}

// The first request decodes the picture, later ones share the same object, and each success must
// be matched by one release. Two requests and two releases take the count through 1, 2, 1, 0; at 0
// the picture is dropped, and the next request decodes it again from the payload still in memory.
// A failure leaves the count alone and needs no release.
IImage* ResourceManager::getImage(uint32_t id) {
  // Held during loading too, as the blob's file position and use counts are shared by all
  // pictures.
  MutexLock lock(m_imageMutex);
  if (id < 1 || id >= kImageSlots || !m_imageTable) return nullptr;
  ImageSlot& slot = m_imageTable[id];
  if (slot.references < 1) {
    uint32_t size = m_images.getEntrySize(id);
    void* payload = nullptr;
    if (size == 0 || !m_images.getEntry(id, &payload) || !m_factory) return nullptr;
    IImage* image = nullptr;
    // BufferDisposalFlagNone leaves the payload with the blob. The picture may read it long after
    // this call, so m_images must stay open while any picture lives.
    if (FAILED(m_factory->CreateImageFromBuffer(payload, size, BufferDisposalFlagNone, &image)) || !image) {
      Log(__FILE__, __LINE__, LOG_WARNING, "ResourceManager: picture %u cannot be decoded", id);
      return nullptr;
    }
    slot.image = image;
  }
  ++slot.references;
  return slot.image;
}

// The caller holds m_imageMutex and has checked the table and the id. A release too many is
// ignored, so the count never drops below 0.
void ResourceManager::releaseImageLocked(uint32_t id) {
  ImageSlot& slot = m_imageTable[id];
  if (slot.references <= 0) return;
  if (--slot.references == 0) {
    if (slot.image) slot.image->Release();
    slot.image = nullptr;
  }
}

void ResourceManager::releaseImage(uint32_t id) {
  MutexLock lock(m_imageMutex);
  if (id >= kImageSlots || !m_imageTable) return;
  releaseImageLocked(id);
}

void ResourceManager::releaseImageObject(IImage* image) {
  if (!image) return;
  MutexLock lock(m_imageMutex);
  if (!m_imageTable) return;
  // A picture that is not in the table, such as one from loadImageFile(), is left untouched.
  for (uint32_t id = 0; id < kImageSlots; ++id) {
    if (m_imageTable[id].image == image) {
      // Takes m_imageMutex a second time on this thread, so that mutex has to be recursive.
      releaseImage(id);
      return;
    }
  }
}

int32_t ResourceManager::imageReferences(uint32_t id) {
  MutexLock lock(m_imageMutex);
  if (id >= kImageSlots || !m_imageTable) return 0;
  return m_imageTable[id].references;
}

// The picture does not enter the table and is not counted: the caller owns it and calls its
// Release().
IImage* ResourceManager::loadImageFile(const WCHAR* path) {
  IImage* image = nullptr;
  if (!path || !m_factory || FAILED(m_factory->CreateImageFromFile(path, &image)) || !image) {
    Log(__FILE__, __LINE__, LOG_WARNING, u"Warning! Unable to load image \"%s\"", path ? path : u"");
    return nullptr;
  }
  return image;
}

// Draws the picture into a bitmap of the same size in 32-bit ARGB, so the caller reads one pixel
// layout whatever the source format. The lock is on that copy, not on `image`. A result other than
// null must go back to unlockImageBits().
LockedBits* ResourceManager::lockImageBits(IImage* image) {
  if (!image || !m_factory) return nullptr;
  ImageInfo info{};
  if (FAILED(image->GetImageInfo(&info)) || info.Width == 0 || info.Height == 0) return nullptr;
  LockedBits* bits = new (std::nothrow) LockedBits();
  if (!bits) return nullptr;
  if (FAILED(m_factory->CreateBitmapFromImage(image, info.Width, info.Height, PixelFormat32bppARGB,
                                              InterpolationHintDefault, &bits->bitmap)) ||
      !bits->bitmap) {
    delete bits;
    return nullptr;
  }
  RECT all{0, 0, static_cast<LONG>(info.Width), static_cast<LONG>(info.Height)};
  if (FAILED(bits->bitmap->LockBits(&all, ImageLockModeRead, PixelFormat32bppARGB, &bits->data))) {
    bits->bitmap->Release();
    delete bits;
    return nullptr;
  }
  return bits;
}

void ResourceManager::unlockImageBits(LockedBits* bits) {
  if (!bits) return;
  if (bits->bitmap) {
    // UnlockBits needs the data LockBits filled in, so the struct is deleted last.
    bits->bitmap->UnlockBits(&bits->data);
    bits->bitmap->Release();
  }
  delete bits;
}

// Unlike pictures, sound id 0 is valid. An unknown or empty sound is skipped silently.
void ResourceManager::playSound(uint32_t id) {
  if (id >= kSoundCount) return;
  uint32_t size = m_sounds.getEntrySize(id);
  void* payload = nullptr;
  if (size == 0 || !m_sounds.getEntry(id, &payload)) return;
  if (!holdsWholeSound(static_cast<const uint8_t*>(payload), size)) {
    Log(__FILE__, __LINE__, LOG_WARNING, "ResourceManager: sound %u is not a whole WAV image", id);
    return;
  }
  UINT flags = SND_MEMORY | SND_NODEFAULT;
  // An asynchronous sound goes on reading the payload after this returns, which works because the
  // blob keeps it in memory until closed. kSynchronousSound returns only when it has finished
  // playing.
  if (id != kSynchronousSound) flags |= SND_ASYNC;
  // With SND_MEMORY the first argument points to the sound image, not to a name, hence the cast.
  sndPlaySoundW(static_cast<LPCWSTR>(payload), flags);
}

// Looks for a match, then an empty slot, then a slot to evict. The handle is shared, so callers
// give it back with releaseGdiObject() and must not delete it. The colour is part of the key for
// every kind, even those that do not draw with it.
HGDIOBJ ResourceManager::getGdiObject(GdiObjectKind kind, COLORREF colour) {
  for (GdiCacheSlot& slot : m_gdiCache) {
    if (slot.kind != GDI_OBJECT_EMPTY && slot.kind == kind && slot.colour == colour) {
      ++slot.references;
      return slot.handle;
    }
  }
  GdiCacheSlot* chosen = nullptr;
  for (GdiCacheSlot& slot : m_gdiCache) {
    if (slot.kind == GDI_OBJECT_EMPTY) {
      chosen = &slot;
      break;
    }
  }
  if (!chosen) {
    // The unreferenced object that was cheapest to create makes room; ties go to the lower slot.
    uint32_t best = 65535;
    // Objects in use are never evicted. With free objects costing 4, 0 and 0 ms in slots 0 to 2,
    // slot 1 is chosen.
    for (GdiCacheSlot& slot : m_gdiCache) {
      if (slot.references == 0 && slot.costMs < best) {
        best = slot.costMs;
        chosen = &slot;
      }
    }
  }
  if (!chosen) {
    Trace(__FILE__, __LINE__, LOG_ERROR, "CACHE: Cache failed!");
    return nullptr;
  }
  if (chosen->handle) DeleteObject(chosen->handle);
  if (chosen->pattern) DeleteObject(chosen->pattern);
  std::memset(chosen, 0, sizeof *chosen);
  chosen->kind = kind;
  chosen->colour = colour;
  chosen->references = 1;
  DWORD start = GetTickCount();
  switch (kind) {
    case GDI_PATTERN_BRUSH: {
      // Rows of one 16-bit word each, the pattern byte first.
      static const uint8_t kChecker[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
      chosen->pattern = CreateBitmap(8, 8, 1, 1, kChecker);
      // A monochrome pattern brush paints in the text and background colours of the device
      // context, so `colour` is not used here.
      chosen->handle = chosen->pattern ? CreatePatternBrush(chosen->pattern) : nullptr;
      break;
    }
    // A stock object is not owned, but DeleteObject does no harm to it, so eviction needs no
    // special case.
    case GDI_NULL_BRUSH: chosen->handle = GetStockObject(NULL_BRUSH); break;
    case GDI_SOLID_BRUSH: chosen->handle = CreateSolidBrush(colour); break;
    case GDI_SOLID_PEN: chosen->handle = CreatePen(PS_SOLID, 1, colour); break;
    default:
      // An unknown kind returns the slot to empty; an object evicted for it is already gone.
      std::memset(chosen, 0, sizeof *chosen);
      return nullptr;
  }
  chosen->costMs = GetTickCount() - start;
  return chosen->handle;
}

void ResourceManager::releaseGdiObject(HGDIOBJ handle) {
  for (GdiCacheSlot& slot : m_gdiCache) {
    if (slot.kind != GDI_OBJECT_EMPTY && slot.handle == handle) {
      // At 0 the object stays cached, ready for the next request; only eviction or the destructor
      // deletes it.
      if (slot.references > 0) --slot.references;
      return;
    }
  }
}

void ResourceManager::PrintResourceArray() {
  // Keeps counts and pointers steady while the list is printed.
  MutexLock lock(m_imageMutex);
  Trace(__FILE__, __LINE__, LOG_INFO, "ResourceManager::PrintResourceArray()");
  if (!m_imageTable) return;
  for (uint32_t id = 0; id < kImageSlots; ++id) {
    if (m_imageTable[id].references != 0)
      Log(__FILE__, __LINE__, LOG_INFO, " References: %d %p", m_imageTable[id].references,
          static_cast<void*>(m_imageTable[id].image));
  }
}
