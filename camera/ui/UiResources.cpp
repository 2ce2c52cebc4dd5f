/*
 * Routes each request for a picture, text or GDI object to the source in use at that moment.
 * Without an installed source it goes to an adapter that looks up the resource manager anew each
 * time and answers null or false when there is none. Whatever is obtained here has to be given
 * back through the matching release call, and to the same source, so a source should not be
 * swapped while its objects are in use.
 */
#include "UiResources.h"

#include <atomic>

#include "resources/ResourceManager.h"

namespace {

// The resource manager, reached through its instance on every call (it blocks until loading has finished).
class ResourceManagerSource final : public UiResourceSource {
 public:
  IImage* getImage(UINT id) override {
    ResourceManager* resources = ResourceManager::Instance();
    return resources ? resources->getImage(id) : nullptr;
  }
  void releaseImage(UINT id) override {
    if (ResourceManager* resources = ResourceManager::Instance()) resources->releaseImage(id);
  }
  const WCHAR* getString(int id) override {
    ResourceManager* resources = ResourceManager::Instance();
    return resources ? resources->getString(id) : nullptr;
  }
  HGDIOBJ getGdiObject(UINT kind, COLORREF colour) override {
    ResourceManager* resources = ResourceManager::Instance();
    return resources ? resources->getGdiObject(static_cast<GdiObjectKind>(kind), colour) : nullptr;
  }
  void releaseGdiObject(HGDIOBJ object) override {
    if (ResourceManager* resources = ResourceManager::Instance()) resources->releaseGdiObject(object);
  }
  // Copies the locked picture's address, size and stride into the caller's struct. The token keeps
  // the lock record itself, which unlockImageBits must hand back.
  bool lockImageBits(IImage* image, UiPixels* pixels) override {
    ResourceManager* resources = ResourceManager::Instance();
    if (!resources || !pixels) return false;
    LockedBits* locked = resources->lockImageBits(image);
    if (!locked) return false;
    pixels->pixels = static_cast<const uint32_t*>(locked->data.Scan0);
    pixels->width = static_cast<int>(locked->data.Width);
    pixels->height = static_cast<int>(locked->data.Height);
    pixels->strideBytes = locked->data.Stride;
    pixels->token = locked;
    return pixels->pixels != nullptr;
  }
  void unlockImageBits(UiPixels* pixels) override {
    // Unlocking resets the struct, so a second call finds no token and does nothing.
    if (!pixels || !pixels->token) return;
    if (ResourceManager* resources = ResourceManager::Instance())
      resources->unlockImageBits(static_cast<LockedBits*>(pixels->token));
    *pixels = UiPixels{};
  }
};

// Not owned: whoever installs a source keeps it alive until it is replaced.
std::atomic<UiResourceSource*> s_installed{nullptr};

}  // namespace

namespace UiResources {

UiResourceSource* source() {
  if (UiResourceSource* installed = s_installed.load()) return installed;
  // Built on the first request that finds nothing installed.
  static ResourceManagerSource s_resourceManager;
  return &s_resourceManager;
}

void setSource(UiResourceSource* replacement) { s_installed.store(replacement); }

IImage* getImage(UINT id) {
  UiResourceSource* from = source();
  return from ? from->getImage(id) : nullptr;
}

void releaseImage(UINT id) {
  if (UiResourceSource* from = source()) from->releaseImage(id);
}

const WCHAR* getString(int id) {
  UiResourceSource* from = source();
  return from ? from->getString(id) : nullptr;
}

HGDIOBJ getGdiObject(UINT kind, COLORREF colour) {
  UiResourceSource* from = source();
  return from ? from->getGdiObject(kind, colour) : nullptr;
}

void releaseGdiObject(HGDIOBJ object) {
  if (UiResourceSource* from = source()) from->releaseGdiObject(object);
}

}  // namespace UiResources
