/*
 * Keeps one mutex-guarded table from numeric handles to shared owners of GDI objects. Insertion
 * stores an owner and hands out a fresh number, look-up copies the owner out, and removal drops
 * only the table's share. Stock objects go through the same table: the first request for one
 * builds the whole set, and later requests read the stored handles without touching the table.
 */
#include "gdi/GdiObject.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "gdi/Bitmap.h"
#include "gdi/Brush.h"
#include "gdi/Font.h"
#include "gdi/Pen.h"

namespace platform::gdi {

namespace {

struct Table {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
  // Handles count up in steps of 4 from a base far from small integers, and are never reused.
  uintptr_t next = 0x47D00004u;
};

Table& table() {
  static Table* t = new Table;  // outlives every static destructor that may still release objects
  return *t;
}

}  // namespace

namespace handles {

HGDIOBJ insert(std::shared_ptr<GdiObject> object) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  uintptr_t value = t.next;
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HGDIOBJ>(value);
}

std::shared_ptr<GdiObject> lookup(HGDIOBJ handle) {
  if (!handle) return nullptr;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool remove(HGDIOBJ handle) {
  // Declared before the lock, so it is destroyed after the mutex is released. If this is the last
  // owner, the object's destructor may then use the table itself; under the held, non-recursive
  // mutex that would deadlock.
  std::shared_ptr<GdiObject> doomed;  // released outside the lock
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) return false;
  doomed = std::move(it->second);
  t.objects.erase(it);
  return true;
}

}  // namespace handles

namespace {

struct StockTable {
  // Indexed by the stock number; slots left unfilled stay null, and stockObject passes that null
  // on.
  HGDIOBJ objects[DEFAULT_GUI_FONT + 1] = {};
  HGDIOBJ bitmap = nullptr;
};

HGDIOBJ insertStock(std::shared_ptr<GdiObject> object) {
  // Marked before it gets a handle, so no look-up can find it unmarked.
  object->markStock();
  return handles::insert(std::move(object));
}

const StockTable& stock() {
  static const StockTable s = [] {
    StockTable t;
    t.objects[WHITE_BRUSH] = insertStock(Brush::solid(0xFFFFFF));
    t.objects[LTGRAY_BRUSH] = insertStock(Brush::solid(0xC0C0C0));
    t.objects[GRAY_BRUSH] = insertStock(Brush::solid(0x808080));
    t.objects[DKGRAY_BRUSH] = insertStock(Brush::solid(0x404040));
    t.objects[BLACK_BRUSH] = insertStock(Brush::solid(0x000000));
    t.objects[NULL_BRUSH] = insertStock(Brush::null());
    t.objects[WHITE_PEN] = insertStock(std::make_shared<Pen>(PS_SOLID, 1, 0xFFFFFF));
    t.objects[BLACK_PEN] = insertStock(std::make_shared<Pen>(PS_SOLID, 1, 0x000000));
    t.objects[NULL_PEN] = insertStock(std::make_shared<Pen>(PS_NULL, 1, 0x000000));
    // Both font numbers share one handle.
    HGDIOBJ font = insertStock(Font::systemFont());
    t.objects[SYSTEM_FONT] = font;
    t.objects[DEFAULT_GUI_FONT] = font;
    t.bitmap = insertStock(Bitmap::createMonochrome(1, 1, nullptr));
    return t;
  }();
  return s;
}

}  // namespace

HGDIOBJ stockObject(int index) {
  if (index < 0 || index > DEFAULT_GUI_FONT) return nullptr;
  return stock().objects[index];
}

HGDIOBJ stockBitmap() { return stock().bitmap; }

}  // namespace platform::gdi
