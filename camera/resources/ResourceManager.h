// The one owner of what the camera draws, plays or prints that is not computed: the pictures of images.blob, the
// sounds of sounds.blob, the texts of the UI language (or the built-in English ones), a cache of GDI brushes and
// pens, and up to ten texts registered at run time.
//
// Created once during boot; it loads itself on a thread of its own, and Instance blocks until that has finished.
// Picture ids run from 1 to 250, sound ids from 0 to 12 (12 plays synchronously), text ids from 1 to 372 from the
// language table and 373 to 382 for the custom texts.
#pragma once

#include <windows.h>
#include <platform/imaging.h>

#include <atomic>
#include <cstdint>

#include "resources/BlobFile.h"
#include "runtime/Mutex.h"
#include "runtime/ThreadHelper.h"

enum GdiObjectKind : uint32_t {
  GDI_OBJECT_EMPTY = 0,
  GDI_PATTERN_BRUSH = 1,  // 8 x 8 one-pixel checkerboard
  GDI_NULL_BRUSH = 2,     // the stock null brush
  GDI_SOLID_BRUSH = 3,    // of the colour given
  GDI_SOLID_PEN = 4,      // one pixel wide, of the colour given
};

struct GdiCacheSlot {
  GdiObjectKind kind;
  COLORREF colour;  // 0 for the kinds without one
  int32_t references;
  uint32_t costMs;  // what creating the object took
  HGDIOBJ handle;
  HBITMAP pattern;  // the pattern brush's bitmap
};

struct ImageSlot {
  int32_t references;
  IImage* image;  // null while references is 0
};

struct TextEntry {
  uint32_t id;
  WCHAR* text;
};

// A picture's pixels for direct access: the bitmap made from it and its lock (32-bit ARGB, rows Stride bytes
// apart).
struct LockedBits {
  IBitmapImage* bitmap;
  BitmapData data;
};

class ResourceManager : public ThreadHelper {
 public:
  static constexpr uint32_t kImageSlots = 251;  // index 0 unused
  static constexpr uint32_t kTextEntries = 373;  // ids 0 to 372
  static constexpr int kFirstCustomText = 373;
  static constexpr int kCustomTexts = 10;
  static constexpr uint32_t kSoundCount = 13;
  static constexpr uint32_t kSynchronousSound = 12;
  static constexpr int kGdiCacheSlots = 16;

  // Allocates the manager and starts its loading thread, if there is none yet.
  static void create();
  // Null before create. Otherwise waits for the loading thread to finish, if it still runs.
  static ResourceManager* Instance();
  // Releases everything (at shutdown, by the application object).
  static void destroy();

  // The shared decoded picture of `id`, one reference more; null for an id outside 1 to 250, or a picture that
  // is missing or cannot be decoded.
  IImage* getImage(uint32_t id);
  void releaseImage(uint32_t id);
  void releaseImageObject(IImage* image);
  // A picture file decoded directly; not shared: the caller releases it.
  IImage* loadImageFile(const WCHAR* path);
  LockedBits* lockImageBits(IImage* image);
  void unlockImageBits(LockedBits* bits);

  // Borrowed for the manager's life (a custom text: until it is removed); null for ids outside 0 to 382.
  const WCHAR* getString(int id) const;
  // Copies the text into the first free custom slot: its id (373 to 382), or 0.
  int addString(const WCHAR* text);
  void removeString(int id);

  void playSound(uint32_t id);

  // A cached brush or pen, one reference more; null when every slot is referenced or the kind is unknown.
  HGDIOBJ getGdiObject(GdiObjectKind kind, COLORREF colour);
  void releaseGdiObject(HGDIOBJ handle);

  void PrintResourceArray();

  // The language library's file stem for a UI language ("\Camera0407").
  static const WCHAR* languageStem(LANGID language);

  // For tests and reports: the reference count of a picture slot, and the GDI cache itself.
  int32_t imageReferences(uint32_t id);
  GdiCacheSlot* gdiCache() { return m_gdiCache; }
  const BlobFile& imagesBlob() const { return m_images; }

 protected:
  DWORD run() override;

 private:
  ResourceManager();
  ~ResourceManager() override;

  void PopResArray();
  void releaseImageLocked(uint32_t id);
  HINSTANCE textModule() const;

  Mutex m_imageMutex;
  BlobFile m_images;
  BlobFile m_sounds;
  GdiCacheSlot m_gdiCache[kGdiCacheSlots];
  WCHAR* m_customTexts[kCustomTexts];
  ImageSlot* m_imageTable;
  TextEntry* m_textTable;
  IImagingFactory* m_factory;
  WCHAR m_programFiles[MAX_PATH];
  std::atomic<bool> m_ready;

  static ResourceManager* s_instance;
};
