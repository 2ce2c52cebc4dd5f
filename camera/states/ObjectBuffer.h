// The review image buffer: the current entry of the media list and its two neighbours, decoded at screen size
// ahead of the user by a thread of its own, so that the album steps without waiting for a decode. It also loads
// the list and deletes the current file. Results reach the listener on the event thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/imaging.h"
#include "runtime/EventManager.h"
#include "storage/MediaIndex.h"

class ObjectBufferListener {
 public:
  virtual ~ObjectBufferListener() = default;
  // The current slot is the requested entry.
  virtual void onImageReady() = 0;
  // A new list, or the list after a deletion, has its current entry.
  virtual void onListReady() = 0;
  // No entries, or a failure.
  virtual void onBufferEmpty() = 0;
};

// One decoded entry. A slot whose entry cannot be loaded (missing, outdated, not decodable) has no bitmap; one
// whose entry is missing or outdated has an empty path as well.
struct ObjectSlot {
  ObjectSlot() = default;
  ~ObjectSlot();
  ObjectSlot(const ObjectSlot&) = delete;
  ObjectSlot& operator=(const ObjectSlot&) = delete;

  uint32_t phoneMemory = 0;  // 1 when the entry is not on the memory card
  uint32_t picture = 0;      // 1 for a picture, 0 for a clip
  uint32_t wide = 0;         // 1 when width / height >= 1.5
  WCHAR path[MAX_PATH] = {};
  IImage* bitmap = nullptr;  // the picture (or the clip's thumbnail) at 480 pixels high, or none
  ImageInfo* info = nullptr; // the decoded file's information, or none
  int32_t index = 0;         // 1-based in the list
};

// Turns a file into a picture of the slot's size. The buffer's own decoder uses the platform's imaging factory
// on the buffer's thread.
class ObjectDecoder {
 public:
  virtual ~ObjectDecoder() = default;
  // Called on the buffer's thread before and after every other call.
  virtual void threadStarted() {}
  virtual void threadEnding() {}
  // The decoded file's information and a copy scaled to `width` x `height`; false when it cannot be decoded.
  virtual bool readInfo(const WCHAR* path, ImageInfo* info) = 0;
  virtual bool scaled(const WCHAR* path, UINT width, UINT height, IImage** bitmap) = 0;
};

class ObjectBuffer : public EventListener {
 public:
  static constexpr UINT kSlotHeight = 480;
  static constexpr UINT kMaxSlotWidth = 800;

  // `decoder` (kept by the buffer) null: the platform's imaging factory.
  explicit ObjectBuffer(ObjectBufferListener* listener, ObjectDecoder* decoder = nullptr);
  ~ObjectBuffer() override;
  ObjectBuffer(const ObjectBuffer&) = delete;
  ObjectBuffer& operator=(const ObjectBuffer&) = delete;

  // Each answers the 1-based index now requested, or 0 while the list is empty.
  int32_t requestNextImage();
  int32_t requestPrevImage();
  int32_t requestDeleteCrntImage();

  // The current slot, which stays valid for as long as the caller keeps it; none before the first list.
  std::shared_ptr<const ObjectSlot> current() const;
  int32_t count() const { return m_count.load(); }
  int32_t requested() const { return m_requested.load(); }

  void onEvent(HANDLE handle) override;

  // The width of the slot's bitmap for a picture of width x height (0 when either is 0).
  static UINT slotWidth(UINT width, UINT height);
  // The thumbnail beside a clip: "x.3gp" gives "x.thm"; any other name has none (false).
  static bool thumbnailPath(const WCHAR* clip, WCHAR* thumbnail, size_t capacity);

 private:
  enum ThreadEvent { THREAD_INIT, THREAD_REQUEST, THREAD_DELETE, THREAD_QUIT, THREAD_FILES_READY, THREAD_EVENTS };
  enum Which { CURRENT, NEXT, PREVIOUS };

  static DWORD WINAPI threadProc(LPVOID parameter);
  DWORD run();
  void init();
  void initImages();
  void updateRequestedObj();
  void updateNextObj(int32_t steps);
  void updatePrevObj(int32_t steps);
  void deleteCurrentObj();

  using Slot = std::shared_ptr<ObjectSlot>;
  // A described and loaded entry, or none for a hard failure.
  Slot describeAndLoad(Which which);
  void load(ObjectSlot* slot);
  void freeAll();
  void signalEmpty();
  int32_t indexOf(const Slot& slot) const { return slot ? slot->index : 0; }
  // The slot pointers change only on the buffer's thread and only under this lock; the readers take it too.
  void setSlots(Slot current, Slot previous, Slot next);

  std::atomic<int32_t> m_count{-1};
  std::atomic<int32_t> m_requested{-1};
  std::atomic<uint32_t> m_running{1};
  HANDLE m_threadEvents[THREAD_EVENTS] = {};
  HANDLE m_thread = nullptr;
  HANDLE m_imageReady = nullptr;
  HANDLE m_listReady = nullptr;
  HANDLE m_emptyOrFailed = nullptr;
  mutable std::mutex m_slotLock;
  Slot m_current;
  Slot m_previous;
  Slot m_next;
  ObjectBufferListener* m_listener = nullptr;
  std::unique_ptr<ObjectDecoder> m_decoder;
  std::unique_ptr<MediaIndex> m_index;
};
