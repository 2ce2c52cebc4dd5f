// The recording layer of the viewfinder (x 256, y 10, 455 x 152): an icon, the time text and a progress bar.
//
//   mode 0, 4  hidden
//   mode 1     video viewfinder: the recording time that still fits, and the used share of the storage
//   mode 2     recording: the elapsed time, and how much of the room (or of the limit) the clip takes
//   mode 3     recording while the storage changes: the bar full
#pragma once

#include <cstdint>

#include "ViewfinderModel.h"
#include "Widget.h"
#include "platform/imaging.h"
#include "runtime/EventManager.h"

class CaptureProgress : public Widget, public EventListener {
 public:
  static constexpr UINT kIdleIcon = 103;
  static constexpr UINT kRecordingIcon = 45;
  static constexpr DWORD kTickMs = 1000;
  static constexpr RECT kTextArea{302, 10, 392, 52};
  static constexpr RECT kBarArea{403, 10, 711, 162};
  enum LimitKind : uint32_t { LIMIT_TIME = 0, LIMIT_SIZE = 1 };

  explicit CaptureProgress(ViewfinderModel* model);
  ~CaptureProgress() override;

  void paint(const PAINTSTRUCT& paint) override;
  void onEvent(HANDLE handle) override;

  void setMode(int mode);
  int mode() const { return m_mode; }
  // kind 1: size in kilobytes, 0: time in seconds; a value below 1 means no limit.
  void setRecordingLimits(uint32_t kind, int32_t value);
  // A new recording parameter or storage: the text and the bar of mode 1 again.
  void refresh();
  uint32_t percent() const { return m_percent; }
  const WCHAR* text() const { return m_text; }

  // The share of the room a recording takes: R recorded and F free kilobytes, the limit, the seconds since the
  // start and the free kilobytes at the start (F0). A zero denominator counts as full.
  static uint32_t recordingPercent(uint32_t recordedKb, uint32_t freeKb, uint32_t limitKind, int32_t limit,
                                   uint32_t elapsedSeconds, uint32_t startFreeKb);
  // "1:05:07": hours unpadded, minutes and seconds with two digits.
  static void formatCapacity(uint32_t seconds, WCHAR* text, int size);
  // "07" under a minute, "01:07" under an hour, "1:01:07" beyond, "9:59:59" from ten hours on.
  static void formatElapsed(uint32_t seconds, WCHAR* text, int size);

 private:
  void update();
  void cancelTimer();
  static void invalidate(const RECT& rect);

  ViewfinderModel* m_model;
  int m_mode = 0;
  UINT m_iconId = kIdleIcon;
  IImage* m_icons[2] = {};
  HANDLE m_timer = nullptr;
  uint32_t m_percent = 0;
  WCHAR m_text[16] = u"";
  uint32_t m_limitKind = LIMIT_TIME;
  int32_t m_limit = 0;
  DWORD m_startTick = 0;
  uint32_t m_startFreeKb = 0;
};
