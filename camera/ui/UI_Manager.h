// The single owner of what is on the screen: the ordered list of live widgets with a top layer above them, one
// dirty rectangle and an 800 x 480 off-screen bitmap. Widgets and screens only invalidate; the manager repaints
// every affected widget into the bitmap, bottom to top, and copies the dirty rectangle to the window in one
// blit, on the event thread (or at once when asked). It also hands out the shared media player.
#pragma once

#include <windows.h>

#include <atomic>
#include <vector>

#include "PaintListener.h"
#include "SharedMediaPlayer.h"
#include "Widget.h"
#include "runtime/EventManager.h"
#include "runtime/MemoryOwner.h"
#include "runtime/Mutex.h"

class UI_Manager : public EventListener, public MemoryOwner {
 public:
  static constexpr int kScreenWidth = 800;
  static constexpr int kScreenHeight = 480;
  static constexpr COLORREF kBackground = 0xC9C9C9;
  // While the display is not in the application's orientation a paint is tried again after this long.
  static constexpr DWORD kOrientationRetryMs = 100;

  static void create();
  static UI_Manager* instance();
  static void destroy();

  void setWindow(HWND window);
  HWND window() const { return m_window.load(); }
  void setPaintListener(PaintListener* listener);
  void enablePaint(bool enabled);
  bool isPaintEnabled() const;

  // False for null; a widget already listed stays where it is (true).
  bool addWidget(Widget* widget);
  // False when the widget is not listed. Raising a widget already on top leaves it there.
  bool setOnTop(Widget* widget, bool onTop);
  // False when the widget is not listed. The widget is not deleted.
  bool removeWidget(Widget* widget);

  enum class When { Later, Now };
  void invalidate(int left, int top, int right, int bottom, When when = When::Later);
  void invalidate(const RECT& rect, When when = When::Later) {
    invalidate(rect.left, rect.top, rect.right, rect.bottom, when);
  }
  void invalidateAll();
  void paint();

  void onEvent(HANDLE handle) override;
  int onFreeWatched(void* address) override;

  // The shared media player, made on first request with the factory; null when none can be made.
  SharedMediaPlayer* getMediaPlayerObj();
  bool freeMediaPlayerObj(SharedMediaPlayer* player);
  void wakeMediaPlayer();
  bool hasMediaPlayer() const { return m_mediaPlayer != nullptr; }
  static void setMediaPlayerFactory(SharedMediaPlayerFactory factory) { s_mediaPlayerFactory = factory; }
  int mediaPlayerReferences() const { return m_mediaPlayerCount; }

  void hideWindow();

  // For reports and tests: the off-screen DC, and the blits made so far with the last rectangle copied.
  HDC memoryDC() const { return m_memoryDC; }
  int blitCount() const;
  RECT lastBlit() const;
  int bufferBuilds() const;
  bool isDirty() const;
  RECT dirtyRect() const;

 private:
  UI_Manager();
  ~UI_Manager() override;

  bool isListed(const std::vector<Widget*>& list, const Widget* widget) const;
  bool displayIsLandscape() const;
  void releaseBuffer();
  void buildBuffer();
  void scheduleRetry();

  static UI_Manager* s_instance;
  static SharedMediaPlayerFactory s_mediaPlayerFactory;

  mutable Mutex m_mutex;
  PaintListener* m_paintListener = nullptr;
  // Read without the lock by the window thread (hideWindow, its paint handler), which must never wait for a
  // paint or an enablePaint that may be waiting for the window thread itself.
  std::atomic<HWND> m_window{nullptr};
  HGDIOBJ m_savedFont = nullptr;
  HFONT m_customFont = nullptr;
  HDC m_memoryDC = nullptr;
  HGDIOBJ m_savedBitmap = nullptr;
  HBITMAP m_offscreen = nullptr;
  std::atomic<DWORD> m_paintEnabled{0};
  HANDLE m_paintEvent = nullptr;
  LONG m_dirtyLeft = 0;
  LONG m_dirtyTop = 0;
  LONG m_dirtyRight = 0;
  LONG m_dirtyBottom = 0;
  DWORD m_dirty = 0;
  std::vector<Widget*> m_widgets;   // first = bottom of the z-order
  std::vector<Widget*> m_topLayer;  // painted above all others
  SharedMediaPlayer* m_mediaPlayer = nullptr;
  int m_mediaPlayerCount = 0;

  std::atomic<HANDLE> m_retryTimer{nullptr};
  int m_blitCount = 0;
  RECT m_lastBlit{};
  int m_bufferBuilds = 0;
};
