/*
 * Keeps the current media entry and its two neighbours decoded, using a worker thread that alone
 * moves the index and decodes. Requests on the event thread store the wanted index and set a
 * thread event; the worker moves the index, replaces the slots under the lock and sets a listener
 * event, which onEvent turns into a callback. The current slot is published and signalled before
 * the neighbours are decoded, so the screen does not wait for them. Slots are shared pointers, so
 * one the screen still holds outlives its replacement. The thread events collapse repeated
 * requests, so the stored index, not the number of signals, says where to go.
 */
#include "ObjectBuffer.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "runtime/Log.h"

namespace {

// Folds only A to Z and leaves every other character as it is, which is enough to compare a file
// extension.
WCHAR lower(WCHAR c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c - u'A' + u'a') : c;
}

// Decodes with the platform's imaging factory, made on the buffer's thread.
class ImagingDecoder : public ObjectDecoder {
 public:
  // Must run after COM is initialised on this thread. Without a factory open() fails for each
  // file, so entries appear as unreadable instead of stopping the thread.
  void threadStarted() override {
    if (FAILED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                reinterpret_cast<void**>(&m_factory))))
      m_factory = nullptr;
  }
  // The kept image goes before the factory, and run() calls this before CoUninitialize, because
  // COM objects may not be released after it.
  void threadEnding() override {
    forget();
    if (m_factory) m_factory->Release();
    m_factory = nullptr;
  }
  // The picture read for its information is kept for the scaled copy that follows, so each file is read once.
  bool readInfo(const WCHAR* path, ImageInfo* info) override {
    // Dropping the kept image first means a failed read leaves nothing behind that scaled() could
    // mistake for this file.
    forget();
    IImage* image = open(path);
    if (!image) return false;
    if (FAILED(image->GetImageInfo(info))) {
      image->Release();
      return false;
    }
    // The reference from open() now belongs to the decoder: either scaled() takes it over or
    // forget() releases it.
    m_lastImage = image;
    m_lastPath = path;
    return true;
  }
  // Uses the image kept by readInfo when the path matches and opens the file otherwise. A kept
  // image serves one call; a second call for the same path reads the file again.
  bool scaled(const WCHAR* path, UINT width, UINT height, IImage** bitmap) override {
    IImage* image = nullptr;
    if (m_lastImage && m_lastPath == path) {
      image = m_lastImage;
      // Cleared so that the forget() below does not release the image about to be used.
      m_lastImage = nullptr;
    } else {
      image = open(path);
    }
    forget();
    if (!image) return false;
    // Success without a bitmap counts as failure. The bitmap's reference goes to the caller, while
    // the source image is released either way.
    bool ok = SUCCEEDED(image->GetThumbnail(width, height, bitmap)) && *bitmap;
    image->Release();
    return ok;
  }

 private:
  IImage* open(const WCHAR* path) {
    IImage* image = nullptr;
    if (!m_factory || FAILED(m_factory->CreateImageFromFile(path, &image))) return nullptr;
    return image;
  }
  void forget() {
    if (m_lastImage) m_lastImage->Release();
    m_lastImage = nullptr;
    m_lastPath.clear();
  }
  IImage* m_lastImage = nullptr;
  std::u16string m_lastPath;
  IImagingFactory* m_factory = nullptr;
};

}  // namespace

// Runs on whichever thread drops the last reference, which can be the event thread when the screen
// held the slot longest.
ObjectSlot::~ObjectSlot() {
  if (bitmap) bitmap->Release();
  delete info;
}

// ---- Life ----

ObjectBuffer::ObjectBuffer(ObjectBufferListener* listener, ObjectDecoder* decoder)
    : m_listener(listener), m_decoder(decoder ? decoder : new (std::nothrow) ImagingDecoder()) {
  // A failed allocation is not handled here; init() finds the null index and reports the buffer as
  // empty.
  m_index.reset(new (std::nothrow) MediaIndex());
  // Auto-reset events: three requests made before the thread wakes give one wake-up, which then
  // serves the latest index.
  for (HANDLE& event : m_threadEvents) event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // The listener events have to exist before the thread starts, since init() may signal a failure
  // straight away.
  if (EventManager* events = EventManager::instance()) {
    m_imageReady = events->registerListener(this);
    m_listReady = events->registerListener(this);
    m_emptyOrFailed = events->registerListener(this);
  }
  m_thread = CreateThread(nullptr, 0, &ObjectBuffer::threadProc, this, 0, nullptr);
  // Decoding ahead should not take time from the event thread, which draws the screen.
  if (m_thread) SetThreadPriority(m_thread, THREAD_PRIORITY_BELOW_NORMAL);
}

ObjectBuffer::~ObjectBuffer() {
  // Unregistering comes first so that no callback reaches an object that is being destroyed.
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  // Both the flag and the event are needed. The event ends a wait, and the flag ends the loop when
  // the wait returns another pending event first.
  m_running = 0;
  if (m_threadEvents[THREAD_QUIT]) SetEvent(m_threadEvents[THREAD_QUIT]);
  if (m_thread) {
    // The thread uses the index, the decoder and the events, so none of them may go before it has
    // ended.
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
  }
  for (HANDLE event : m_threadEvents)
    if (event) CloseHandle(event);
  freeAll();
  m_index.reset();
}

std::shared_ptr<const ObjectSlot> ObjectBuffer::current() const {
  std::lock_guard<std::mutex> guard(m_slotLock);
  return m_current;
}

// The old slots are moved into locals declared before the guard. Locals are destroyed in reverse
// order, so the lock is released first and freeing bitmaps does not hold up a reader.
void ObjectBuffer::setSlots(Slot current, Slot previous, Slot next) {
  Slot oldCurrent, oldPrevious, oldNext;  // released after the lock
  std::lock_guard<std::mutex> guard(m_slotLock);
  oldCurrent = std::move(m_current);
  oldPrevious = std::move(m_previous);
  oldNext = std::move(m_next);
  m_current = std::move(current);
  m_previous = std::move(previous);
  m_next = std::move(next);
}

void ObjectBuffer::freeAll() {
  setSlots(nullptr, nullptr, nullptr);
}

// ---- Requests (event thread) ----

int32_t ObjectBuffer::requestNextImage() {
  int32_t count = m_count.load();
  if (count < 1) return 0;
  int32_t requested = m_requested.load();
  // Steps with wrap-around: of 5 entries, 3 gives 4 and 5 gives 1. A starting value of -1 would
  // give 0, which the next line raises to 1.
  requested = (requested < count ? requested : 0) + 1;
  if (requested < 1) requested = 1;
  m_requested = requested;
  SetEvent(m_threadEvents[THREAD_REQUEST]);
  Log(__FILE__, __LINE__, LOG_INFO, "ObjectBuffer:--requestNextImage Request# %d", requested);
  return requested;
}

int32_t ObjectBuffer::requestPrevImage() {
  int32_t count = m_count.load();
  if (count < 1) return 0;
  int32_t requested = m_requested.load();
  // Of 5 entries, 3 gives 2 and 1 wraps to 5. An index outside the list, such as one left from a
  // longer list, also gives the last entry.
  requested = requested > 1 && requested <= count ? requested - 1 : count;
  m_requested = requested;
  SetEvent(m_threadEvents[THREAD_REQUEST]);
  return requested;
}

int32_t ObjectBuffer::requestDeleteCrntImage() {
  if (m_count.load() < 1) return 0;
  std::shared_ptr<const ObjectSlot> slot = current();
  if (!slot) return 0;
  // The deletion acts on the entry now shown, so the request is set back to it and a step the
  // thread has not yet picked up is dropped.
  m_requested = slot->index;
  SetEvent(m_threadEvents[THREAD_DELETE]);
  return slot->index;
}

void ObjectBuffer::onEvent(HANDLE handle) {
  if (handle == m_imageReady) {
    // The wanted index may have moved on since the thread signalled, so the slot is compared again
    // here before the listener hears of it.
    std::shared_ptr<const ObjectSlot> slot = current();
    if (slot && slot->index == m_requested.load()) {
      if (m_listener) m_listener->onImageReady();
    } else {
      // A newer request came while this one was served: the thread catches up with it.
      SetEvent(m_threadEvents[THREAD_REQUEST]);
    }
  } else if (handle == m_listReady) {
    if (m_listener) m_listener->onListReady();
  } else if (handle == m_emptyOrFailed) {
    if (m_listener) m_listener->onBufferEmpty();
  }
}

// ---- The thread ----

DWORD WINAPI ObjectBuffer::threadProc(LPVOID parameter) {
  return static_cast<ObjectBuffer*>(parameter)->run();
}

DWORD ObjectBuffer::run() {
  Log(__FILE__, __LINE__, LOG_INFO, "[THREAD] ObjectBuffer created (0x%08x)", static_cast<unsigned>(GetCurrentThreadId()));
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  init();
  while (m_running.load()) {
    // The difference is the ThreadEvent value. When several events are set the lowest comes first,
    // so a waiting step is served before a deletion.
    DWORD which = WaitForMultipleObjects(THREAD_EVENTS, m_threadEvents, FALSE, INFINITE) - WAIT_OBJECT_0;
    switch (which) {
      case THREAD_INIT:
        Trace(__FILE__, __LINE__, LOG_INFO, "***THREAD_INIT***");
        break;
      case THREAD_REQUEST:
        updateRequestedObj();
        break;
      case THREAD_DELETE:
        deleteCurrentObj();
        break;
      case THREAD_QUIT:
        m_running = 0;
        break;
      case THREAD_FILES_READY:
        Trace(__FILE__, __LINE__, LOG_INFO, "***THREAD_FILES_READY***");
        initImages();
        break;
      default:
        Log(__FILE__, __LINE__, LOG_ERROR, "ObjectBuffer::Unknown EVENT ID!! -- %d", static_cast<int>(which));
        if (which >= THREAD_EVENTS) m_running = 0;  // a failed wait would spin
        break;
    }
  }
  // Slots and decoder hold COM objects and must let go of them before CoUninitialize.
  freeAll();
  if (m_decoder) m_decoder->threadEnding();
  CoUninitialize();
  Log(__FILE__, __LINE__, LOG_INFO, "[THREAD] ObjectBuffer quit with %d", 0);
  return 0;
}

void ObjectBuffer::init() {
  Trace(__FILE__, __LINE__, LOG_INFO, "***ObjectBuffer::Init***");
  if (m_decoder) m_decoder->threadStarted();
  // The refresh signals THREAD_FILES_READY when the list can be read, and initImages continues
  // from there. Only a refresh that could not start is reported here.
  if (!m_index || !m_decoder || m_index->RefreshFileList(m_threadEvents[THREAD_FILES_READY]) != MediaIndex::MEDIA_OK)
    signalEmpty();
}

// The slots are emptied before the event is set, so the listener finds no current slot when it is
// told.
void ObjectBuffer::signalEmpty() {
  freeAll();
  if (m_emptyOrFailed) SetEvent(m_emptyOrFailed);
}

// ---- Slots ----

UINT ObjectBuffer::slotWidth(UINT width, UINT height) {
  // A zero size would divide by zero; load() takes the answer 0 as an undecodable file.
  if (width == 0 || height == 0) return 0;
  float ratio = static_cast<float>(width) / static_cast<float>(height);
  float target = ratio * static_cast<float>(kSlotHeight);
  // Compared as a float, before the conversion, because a very wide picture could exceed the range
  // of UINT. A picture of 4000 x 1000 would need 1920 and gets 800.
  if (!(target < static_cast<float>(kMaxSlotWidth))) return kMaxSlotWidth;
  UINT result = static_cast<UINT>(target);
  if (result == 768) return (width == 320 && height == 208) ? 736 : kMaxSlotWidth;
  // A picture of 1 x 1000 works out at 0.48, which truncates to 0; the decoder is asked for at
  // least one column.
  return result < 1 ? 1 : result;
}

bool ObjectBuffer::thumbnailPath(const WCHAR* clip, WCHAR* thumbnail, size_t capacity) {
  if (!clip || !thumbnail || capacity == 0) return false;
  thumbnail[0] = 0;
  size_t length = 0;
  while (length < MAX_PATH && clip[length]) ++length;
  // The result is as long as the clip's name, so the buffer needs that length plus the terminator.
  // Fewer than five characters leave no name before the extension.
  if (length >= MAX_PATH || length < 5 || length + 1 > capacity) return false;
  const WCHAR* extension = clip + length - 4;
  if (extension[0] != u'.' || lower(extension[1]) != u'3' || lower(extension[2]) != u'g' ||
      lower(extension[3]) != u'p')
    return false;
  // Copies up to and including the dot: for "clip.3gp", 5 of 8 characters, after which the three
  // letters are written at positions 5, 6 and 7.
  std::memcpy(thumbnail, clip, (length - 3) * sizeof(WCHAR));
  thumbnail[length - 3] = u't';
  thumbnail[length - 2] = u'h';
  thumbnail[length - 1] = u'm';
  thumbnail[length] = 0;
  return true;
}

// Null means no memory or an index failure. A missing or outdated entry still gives a slot with
// its index, so the user can step onto it and past it.
ObjectBuffer::Slot ObjectBuffer::describeAndLoad(Which which) {
  Slot slot;
  try {
    slot = std::make_shared<ObjectSlot>();
  } catch (...) {
    return nullptr;
  }
  MediaIndex::Description description;
  int32_t result = which == NEXT       ? m_index->getNext(&description)
                   : which == PREVIOUS ? m_index->getPrevious(&description)
                                       : m_index->getCurrent(&description);
  if (result != MediaIndex::MEDIA_OK && result != MediaIndex::MEDIA_MISSING && result != MediaIndex::MEDIA_OUTDATED)
    return nullptr;
  slot->index = description.index;
  slot->picture = description.type == MediaIndex::TYPE_PICTURE ? 1 : 0;
  slot->phoneMemory = description.storage == 1 ? 0 : 1;
  // Only an entry that named its file is loaded; the others are shown as unreadable.
  if (result == MediaIndex::MEDIA_OK) {
    std::memcpy(slot->path, description.path, sizeof(slot->path));
    slot->path[MAX_PATH - 1] = 0;
    load(slot.get());
  }
  return slot;
}

// Ends with both bitmap and info set, or with neither. A clip is represented by the thumbnail file
// beside it.
void ObjectBuffer::load(ObjectSlot* slot) {
  WCHAR thumbnail[MAX_PATH] = {};
  const WCHAR* file = slot->path;
  if (!slot->picture) {
    if (!thumbnailPath(slot->path, thumbnail, MAX_PATH)) return;
    file = thumbnail;
  }
  try {
    ImageInfo info{};
    if (!m_decoder->readInfo(file, &info)) {
      Log(__FILE__, __LINE__, LOG_WARNING, u"Warning! Unable to load image \"%s\"", file);
      return;
    }
    UINT width = slotWidth(info.Width, info.Height);
    if (width == 0) {
      Log(__FILE__, __LINE__, LOG_WARNING, u"Warning! Unable to load image \"%s\"", file);
      return;
    }
    slot->info = new ImageInfo(info);
    // For example 640 x 480 is 1.33 and not wide, while 800 x 480 is 1.67 and wide.
    slot->wide = static_cast<float>(info.Width) / static_cast<float>(info.Height) >= 1.5f ? 1 : 0;
    IImage* bitmap = nullptr;
    if (!m_decoder->scaled(file, width, kSlotHeight, &bitmap) || !bitmap) {
      Log(__FILE__, __LINE__, LOG_WARNING, u"Warning! Unable to load image \"%s\"", file);
      if (bitmap) bitmap->Release();
      delete slot->info;
      slot->info = nullptr;
      return;
    }
    slot->bitmap = bitmap;
  } catch (...) {
    // Nothing may escape from here, since an exception would leave the thread's procedure. The
    // bitmap is assigned last, so only the information has to be undone.
    Trace(__FILE__, __LINE__, LOG_ERROR, "EXCEPTION CAUGHT!");
    delete slot->info;
    slot->info = nullptr;
  }
}

// ---- The algorithms ----

void ObjectBuffer::initImages() {
  Trace(__FILE__, __LINE__, LOG_INFO, "ObjectBuffer::InitImages()");
  freeAll();
  int32_t count = m_index->getCount();
  m_count = count;
  if (count < 1) {
    signalEmpty();
    return;
  }
  Slot current = describeAndLoad(CURRENT);
  if (!current) {
    signalEmpty();
    return;
  }
  // Set before the signal, so that the next step counts from the entry being shown.
  m_requested = current->index;
  setSlots(current, nullptr, nullptr);
  SetEvent(m_listReady);
  Slot next = describeAndLoad(NEXT);
  Slot previous = describeAndLoad(PREVIOUS);
  setSlots(current, previous, next);
}

void ObjectBuffer::updateRequestedObj() {
  int32_t requested = m_requested.load();
  Log(__FILE__, __LINE__, LOG_INFO, "ObjectBuffer:++updateRequestedObj() Obj# = %d", requested);
  int32_t count = m_count.load();
  if (count <= 0) {
    Trace(__FILE__, __LINE__, LOG_INFO, "ObjectBuffer: Buffer is Empty!");
    signalEmpty();
    return;
  }
  Slot current;
  {
    std::lock_guard<std::mutex> guard(m_slotLock);
    current = m_current;
  }
  if (!current) return;
  int32_t c = current->index;
  if (requested == c) {
    // Signalled although nothing moved, because the listener waits for an answer; with a single
    // entry, "next" asks for the entry already shown.
    SetEvent(m_imageReady);
    return;
  }
  // The list is treated as a ring. With 10 entries, going from 2 to 9 is 7 steps forward or 2 - 9
  // + 10 = 3 back, so it goes back; from 9 to 2 it is 3 forward.
  int32_t forward = 0;
  int32_t backward = 0;
  if (c < requested) {
    forward = requested - c;
    backward = c - requested + count;
  } else {
    forward = count - c + requested;
    backward = c - requested;
  }
  if (forward < backward)
    updateNextObj(forward);
  else
    updatePrevObj(backward);
  Trace(__FILE__, __LINE__, LOG_INFO, "ObjectBuffer:--updateRequestedObj()");
}

// A single step onto a decoded neighbour only shifts the slots. A longer jump, or a neighbour that
// failed to load, clears them and decodes at the new position.
void ObjectBuffer::updateNextObj(int32_t steps) {
  Log(__FILE__, __LINE__, LOG_INFO, "ObjectBuffer:++UpdateNextObj() Count = %d", steps);
  Slot current, previous, next;
  {
    std::lock_guard<std::mutex> guard(m_slotLock);
    current = m_current;
    next = m_next;
  }
  if (steps == 1 && next) {
    // The index moves even though the picture is ready, because the neighbours loaded below are
    // described relative to its position.
    m_index->moveNext();
    previous = std::move(current);
    current = std::move(next);
    setSlots(current, previous, nullptr);
  } else {
    // Until the target is decoded, current() answers none instead of an entry the index has
    // already left.
    freeAll();
    m_index->moveForward(steps);
    current = describeAndLoad(CURRENT);
    if (!current) {
      signalEmpty();
      return;
    }
    setSlots(current, nullptr, nullptr);
  }
  SetEvent(m_imageReady);
  next = describeAndLoad(NEXT);
  // After a single step the old current slot already serves as the previous one and is not decoded
  // again.
  if (!previous) previous = describeAndLoad(PREVIOUS);
  setSlots(current, previous, next);
}

// The mirror image of updateNextObj: a single step back reuses the old current slot as the next
// one.
void ObjectBuffer::updatePrevObj(int32_t steps) {
  Log(__FILE__, __LINE__, LOG_INFO, "ObjectBuffer:++UpdatePrevObj() Count = %d", steps);
  Slot current, previous, next;
  {
    std::lock_guard<std::mutex> guard(m_slotLock);
    current = m_current;
    previous = m_previous;
  }
  if (steps == 1 && previous) {
    m_index->movePrevious();
    next = std::move(current);
    current = std::move(previous);
    setSlots(current, nullptr, next);
  } else {
    freeAll();
    m_index->moveBack(steps);
    current = describeAndLoad(CURRENT);
    if (!current) {
      signalEmpty();
      return;
    }
    setSlots(current, nullptr, nullptr);
  }
  SetEvent(m_imageReady);
  previous = describeAndLoad(PREVIOUS);
  if (!next) next = describeAndLoad(NEXT);
  setSlots(current, previous, next);
}

void ObjectBuffer::deleteCurrentObj() {
  Slot current;
  {
    std::lock_guard<std::mutex> guard(m_slotLock);
    current = m_current;
  }
  int32_t deleted = indexOf(current);
  Log(__FILE__, __LINE__, LOG_INFO, "ObjectBuffer:++DeleteCurrentObj() Obj# = %d", deleted);
  int32_t count = 0;
  int32_t result = m_index->DeleteFile(&count);
  m_count = count;
  freeAll();
  // A failed deletion ends in the same way as an emptied list: the slots are cleared and the
  // listener gets onBufferEmpty.
  if (result != MediaIndex::MEDIA_OK || count < 1) {
    signalEmpty();
    return;
  }
  current = describeAndLoad(CURRENT);
  if (!current) {
    signalEmpty();
    return;
  }
  m_requested = current->index;
  setSlots(current, nullptr, nullptr);
  SetEvent(m_listReady);
  // After the last entry went the list wrapped: the new current's neighbour before it is the one to load.
  Slot previous, next;
  // This decides only which neighbour is decoded first. With 5 entries, deleting number 5 and
  // landing on 1 loads the previous one first.
  if (current->index != deleted)
    previous = describeAndLoad(PREVIOUS);
  else
    next = describeAndLoad(NEXT);
  // The other neighbour as well, so both ways step at once.
  if (!previous) previous = describeAndLoad(PREVIOUS);
  if (!next) next = describeAndLoad(NEXT);
  setSlots(current, previous, next);
  Trace(__FILE__, __LINE__, LOG_INFO, "ObjectBuffer:--DeleteCurrentObj()");
}
