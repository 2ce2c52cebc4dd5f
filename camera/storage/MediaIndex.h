// The ordered, circular list of stored pictures and clips that the review image buffer walks, and the deletion of
// its entries. The list comes from the phone's media panel (a window of class "TaveloGALWindow" asked with a
// posted message, answering with WM_COPYDATA) or, when the panel is absent, refuses, reports an error or does not
// answer within 5000 ms, from the DCIM layer's own file list, for good.
//
// Threads: the requests come from the review image buffer's thread; the panel's reply and notifications arrive
// on the window thread (window listeners), the timeout on the event thread. One lock serialises the list and the
// DCIM cursor. The pending request is a single word (its number) that whichever of reply and timeout takes
// first decides. Only the event thread arms and cancels the timeout timer: the other threads set the request's
// event, so none of them ever waits for the event manager's lock, which the event thread holds while it runs
// listeners (and while the buffer's owner waits for the buffer's thread).
//
// Nothing in a reply is trusted: it is accepted only from the panel window the request was posted to, its size
// must be a whole number of entries, and each entry's record is read out of the panel's memory through the
// platform (ReadProcessMemory reads only what the panel shared), its path must end within 260 characters, its
// type must be a picture or a clip and its hash the entry's. Entries that fail are left out of the list.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "GalReply.h"
#include "runtime/EventManager.h"
#include "runtime/Mutex.h"

class MediaIndex : public EventListener, public WindowEventListener {
 public:
  enum Result : int32_t {
    MEDIA_OK = 0,
    MEDIA_BAD_ARGUMENT = 1,
    MEDIA_EMPTY = 2,
    MEDIA_NO_PATH = 3,
    MEDIA_FAILURE = 4,
    MEDIA_MISSING = 6,   // the file does not exist or its record cannot be read
    MEDIA_OUTDATED = 8,  // the record no longer matches the entry
  };
  enum : uint32_t { TYPE_PICTURE = 0, TYPE_CLIP = 1, TYPE_OTHER = 2 };

  static constexpr DWORD kReplyTimeoutMs = 5000;
  static constexpr UINT kDeleteTimeoutMs = 500;

  // An entry as the buffer sees it. For results other than 0 the path is empty; for results other than 0, 6
  // and 8 the index and count are 0 and both flags 2.
  struct Description {
    WCHAR path[MAX_PATH] = {};
    int32_t index = 0;  // 1-based
    int32_t count = 0;
    uint32_t type = TYPE_OTHER;
    uint32_t storage = 2;  // 1 on the memory card, 0 phone memory
  };

  MediaIndex();
  ~MediaIndex() override;
  MediaIndex(const MediaIndex&) = delete;
  MediaIndex& operator=(const MediaIndex&) = delete;

  // Starts building the list; `filesReady` is set once a list (or an empty one) is there.
  int32_t RefreshFileList(HANDLE filesReady);
  int32_t DCIMRefreshFileList();

  int32_t getCurrent(Description* description);
  int32_t getNext(Description* description);
  int32_t getPrevious(Description* description);
  int32_t moveNext();
  int32_t movePrevious();
  int32_t moveForward(int32_t steps);
  int32_t moveBack(int32_t steps);
  // Deletes the current entry (through the panel, or the DCIM layer); `newCount` is the count after it.
  int32_t DeleteFile(int32_t* newCount);
  int32_t getCount();
  bool usesDcim() const { return m_useDcim.load(); }

  void onEvent(HANDLE handle) override;
  LRESULT onWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  class PanelReader : public GalRecordReader {
   public:
    ~PanelReader() override;
    void open(HWND panel);
    void close();
    bool readRecord(uint32_t address, uint8_t* bytes) override;

   private:
    HANDLE m_process = nullptr;
  };

  int32_t describe(int32_t which, Description* description);
  int32_t describeDatabase(int32_t position, Description* description);
  int32_t describeDcim(int32_t which, Description* description);
  void acceptReply(WPARAM sender, const COPYDATASTRUCT* reply);
  bool fromPanel(WPARAM sender) const;
  bool takePending();
  void finishPending(bool failed, UINT message);
  void armTimer();
  void freeList();
  HWND cameraWindow() const;

  Mutex m_lock;
  std::vector<GalListEntry> m_entries;
  bool m_haveList = false;
  int32_t m_current = 0;
  std::atomic<int32_t> m_count{0};
  HANDLE m_filesReady = nullptr;
  // The number of the request waiting for its answer, 0 for none.
  std::atomic<uint32_t> m_pending{0};
  uint32_t m_lastRequest = 0;
  // Set whenever the pending request changes; the event thread then arms or cancels the timer.
  HANDLE m_requestEvent = nullptr;
  // Event thread only.
  HANDLE m_timeoutTimer = nullptr;
  uint32_t m_timedRequest = 0;
  std::atomic<bool> m_useDcim{false};
  HWND m_panel = nullptr;
  PanelReader m_reader;
};
