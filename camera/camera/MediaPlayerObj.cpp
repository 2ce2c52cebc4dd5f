/*
 * Plays a clip through a DirectShow graph and reports its end or failure to one listener.
 * openMediaFile builds the graph and has it post kGraphNotifyMessage to the owner window;
 * onWindowMessage turns that message into the graph event, and onEvent then empties the graph's
 * event queue. wake uses a second event on the same route to reach the listener. m_mutex guards
 * the graph's interfaces and the listener, and removeMediaPlayerWindow takes all of it down again.
 */
#include "MediaPlayerObj.h"

#include <new>

#include "platform/files.h"
#include "runtime/Log.h"
#include "runtime/MutexLock.h"

namespace {

template <class Interface>
void release(Interface*& object) {
  // Nulling the pointer makes a second release do nothing and lets the other methods test for the
  // interface.
  if (object) object->Release();
  object = nullptr;
}

// The copy includes the terminator and is freed with delete[]. Null means no memory, which
// handleMediaEvent later treats like a missing file.
WCHAR* copyText(const WCHAR* text) {
  const size_t length = std::char_traits<WCHAR>::length(text);
  WCHAR* copy = new (std::nothrow) WCHAR[length + 1];
  if (copy) std::char_traits<WCHAR>::copy(copy, text, length + 1);
  return copy;
}

}  // namespace

MediaPlayerObj::MediaPlayerObj(HWND owner) : m_owner(owner) {
  // Registered once for the object's life. Without an event manager the handle stays null and wake
  // does nothing.
  if (EventManager* events = EventManager::instance()) m_wakeEvent = events->registerListener(this);
}

MediaPlayerObj::~MediaPlayerObj() {
  Trace(__FILE__, __LINE__, LOG_INFO, "++++ MediaPlayerObj destruct");
  // Teardown unregisters the graph's event only; unregisterAll below then drops the wake event as
  // well.
  if (m_graph) removeMediaPlayerWindow();
  if (EventManager* events = EventManager::instance()) events->unregisterAll(this);
  Trace(__FILE__, __LINE__, LOG_INFO, "---- MediaPlayerObj destruct");
}

bool MediaPlayerObj::openMediaFile(const WCHAR* fileName) {
  if (!fileName) return false;
  MutexLock lock(m_mutex);
  // A graph renders one clip: an earlier one goes first, keeping the listener.
  if (m_graph) {
    PlayerListener* keep = m_listener;
    removeMediaPlayerWindow();
    m_listener = keep;
  }
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&m_graph))) ||
      !m_graph) {
    m_graph = nullptr;
    Trace(__FILE__, __LINE__, LOG_ERROR, "MediaPlayerObj: no filter graph");
    return false;
  }
  EventManager* events = EventManager::instance();
  if (events) {
    m_graphEvent = events->registerListener(this);
    events->addWindowListener(this);
  }
  // After a failure here the graph stays without its interfaces: transition refuses to act on it,
  // and the next open, stop or the destructor removes it.
  if (FAILED(m_graph->RenderFile(fileName, nullptr))) {
    Log(__FILE__, __LINE__, LOG_ERROR, u"MediaPlayerObj: cannot render %s", fileName);
    return false;
  }
  m_fileName = copyText(fileName);
  // The results are not checked because an interface the graph lacks leaves its pointer null, and
  // each later use tests for that.
  m_graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_videoWindow));
  m_graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_mediaEvent));
  m_graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_mediaSeeking));
  m_graph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&m_basicVideo));
  m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_mediaControl));
  if (m_basicVideo) {
    LONG width = 0, height = 0;
    m_basicVideo->GetVideoSize(&width, &height);
    Log(__FILE__, __LINE__, LOG_INFO, "MediaPlayer::Video Width = %d, Video Height = %d\n", static_cast<int>(width),
        static_cast<int>(height));
  }
  // Media time counts units of 100 nanoseconds, so position and setPosition see one second as
  // 10000000. If the format is not supported, the graph keeps its current one.
  if (m_mediaSeeking && m_mediaSeeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME) == S_OK)
    m_mediaSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
  m_movieWindow = FindWindowW(u"Dax Movie Window Class", nullptr);
  if (m_videoWindow) {
    m_videoWindow->put_WindowStyle(WS_CHILD);
    m_videoWindow->put_Owner(reinterpret_cast<OAHWND>(m_owner));
    // The message drain passes mouse and keyboard input on the video window to the owner.
    m_videoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(m_owner));
    m_videoWindow->SetWindowPosition(0, 0, 800, 480);
  }
  if (m_mediaEvent) m_mediaEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(m_owner), kGraphNotifyMessage, 0);
  return true;
}

// Only two cases are told apart: State_Running acts on a running graph, any other value on one
// that is not running. So play, which passes State_Stopped, also resumes a paused clip, while a
// second play answers false.
bool MediaPlayerObj::transition(OAFilterState from, HRESULT (IMediaControl::*action)()) {
  MutexLock lock(m_mutex);
  // Without a graph (never opened, torn down, or failed before its interfaces) there is nothing to act on.
  if (!m_graph || !m_mediaControl) return false;
  OAFilterState state = State_Stopped;
  if (FAILED(m_mediaControl->GetState(INFINITE, &state))) return false;
  const bool act = from == State_Running ? state == State_Running : state != State_Running;
  if (!act) return false;
  (m_mediaControl->*action)();
  // Waits until the change is complete. A failure is only logged: true means that the action was
  // issued, not that the new state was reached.
  if (FAILED(m_mediaControl->GetState(INFINITE, &state)))
    Trace(__FILE__, __LINE__, LOG_WARNING, "[DSHOW] Warning! Didn't transition to paused mode");
  return true;
}

bool MediaPlayerObj::play() { return transition(State_Stopped, &IMediaControl::Run); }

bool MediaPlayerObj::pause() { return transition(State_Running, &IMediaControl::Pause); }

bool MediaPlayerObj::setVideoVisible(int visible) {
  MutexLock lock(m_mutex);
  if (!m_videoWindow) return false;
  m_videoWindow->put_Visible(visible == 1 ? OATRUE : OAFALSE);
  return true;
}

LONGLONG MediaPlayerObj::position() {
  MutexLock lock(m_mutex);
  LONGLONG at = 0;
  // Zero is also the answer without a graph or after a failed query, so it does not prove that the
  // clip is at its start.
  if (!m_mediaSeeking || FAILED(m_mediaSeeking->GetCurrentPosition(&at))) return 0;
  return at;
}

bool MediaPlayerObj::setPosition(LONGLONG position) {
  MutexLock lock(m_mutex);
  if (!m_mediaSeeking) return false;
  LONGLONG at = position;
  // Only the current position moves; AM_SEEKING_NoPositioning leaves the stop position alone.
  return SUCCEEDED(m_mediaSeeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
}

bool MediaPlayerObj::setPlayerListener(PlayerListener* listener) {
  MutexLock lock(m_mutex);
  // A listener in place is not replaced: it must first be cleared with null, otherwise the new one
  // is refused.
  if (m_listener && listener) return false;
  m_listener = listener;
  return true;
}

void MediaPlayerObj::wake() {
  if (m_wakeEvent) SetEvent(m_wakeEvent);
}

// Called with m_mutex held. The pointers end up null, so a repeated call finds nothing to do.
void MediaPlayerObj::releaseInterfaces() {
  if (m_videoWindow) {
    // Notification ends before the window is detached. The window is hidden before it loses its
    // owner, or it could show up as a window of its own.
    if (m_mediaEvent) m_mediaEvent->SetNotifyWindow(0, 0, 0);
    m_videoWindow->put_Visible(OAFALSE);
    m_videoWindow->put_Owner(0);
    release(m_videoWindow);
  }
  if (m_mediaControl) {
    m_mediaControl->Stop();
    if (m_mediaEvent) {
      LONG code = 0;
      m_mediaEvent->WaitForCompletion(INFINITE, &code);
    }
    release(m_mediaControl);
  }
  release(m_mediaEvent);
  release(m_basicVideo);
  release(m_mediaSeeking);
  release(m_graph);
}

bool MediaPlayerObj::removeMediaPlayerWindow() {
  Trace(__FILE__, __LINE__, LOG_INFO, "++++ MediaPlayerObj::removeMediaPlayerWindow");
  // Only the graph's event goes: the wake event stays with the object, which outlives its graphs. The event
  // manager holds its lock while it calls this object, which then takes the object's own: the listener goes
  // before the object's lock is taken, in the same order, so a call from another thread cannot deadlock.
  if (EventManager* events = EventManager::instance()) {
    // The exchange gives the handle to one caller only, so two teardowns at once cannot both
    // unregister it.
    if (HANDLE graphEvent = m_graphEvent.exchange(nullptr)) events->unregisterListener(this, graphEvent);
    events->removeWindowListener(this);
  }
  MutexLock lock(m_mutex);
  // The listener goes with the graph and must be set again afterwards, except on reopening, where
  // openMediaFile puts it back.
  m_listener = nullptr;
  m_graphEvent = nullptr;
  releaseInterfaces();
  delete[] m_fileName;
  m_fileName = nullptr;
  Trace(__FILE__, __LINE__, LOG_INFO, "---- MediaPlayerObj::removeMediaPlayerWindow");
  return true;
}

void MediaPlayerObj::stop() {
  if (m_graph) removeMediaPlayerWindow();
}

LRESULT MediaPlayerObj::onWindowMessage(UINT message, WPARAM, LPARAM) {
  if (message != kGraphNotifyMessage) return 0;
  // Takes no lock, so the window thread does not wait for a graph operation in progress; the queue
  // is read later, in onEvent.
  HANDLE graphEvent = m_graphEvent.load();
  if (!graphEvent) return 0;
  SetEvent(graphEvent);
  return 1;
}

void MediaPlayerObj::onEvent(HANDLE handle) {
  if (handle && handle == m_graphEvent.load()) {
    handleMediaEvent();
  } else if (handle && handle == m_wakeEvent) {
    PlayerListener* listener;
    {
      // The listener is copied under the lock and called after it is released, unlike in
      // handleMediaEvent, which calls it with the lock held.
      MutexLock lock(m_mutex);
      listener = m_listener;
    }
    if (listener) listener->onPopVideoPlayer();
  }
}

void MediaPlayerObj::handleMediaEvent() {
  MutexLock lock(m_mutex);
  Trace(__FILE__, __LINE__, LOG_INFO, "++++++ handleMediaEvent");
  LONG code = 0;
  LONG_PTR first = 0, second = 0;
  // A listener may tear the graph down from its call: the loop ends with the graph.
  while (m_mediaEvent && SUCCEEDED(m_mediaEvent->GetEvent(&code, &first, &second, 0))) {
    m_mediaEvent->FreeEventParams(code, first, second);
    if (code == EC_COMPLETE || code == EC_USERABORT) {
      if (m_listener) {
        // A clip whose file has gone, for example with its card, can also end as complete; that is
        // reported as an error instead of a normal end.
        if (!m_fileName || GetFileAttributesW(m_fileName) == INVALID_FILE_ATTRIBUTES)
          m_listener->onPlayError();
        else
          m_listener->onPlayMediaEnd();
      }
    } else if (code == EC_ERRORABORT) {
      if (m_listener) m_listener->onPlayError();
    } else {
      Log(__FILE__, __LINE__, LOG_INFO, "MediaPlayerObj::Video Playback Event evCode = 0x%X \n",
          static_cast<unsigned>(code));
    }
  }
  Trace(__FILE__, __LINE__, LOG_INFO, "------ handleMediaEvent");
}
