// Clip playback: the filter graph that plays one 3GP or MP4 clip into the screen's playback plane, with its sound
// through the device's sound output.
//
// Reached through COM only: CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
// &graph), then QueryInterface for the other interfaces of the same object. The graph is an in-process server of
// the phone, the module "PlaybackGraph" in the device's module folders.
//
// Differs from Win32: each interface carries only the operations the camera uses, in the order given here (no
// IDispatch base, no filter enumeration); every other operation of the platform's interfaces does not exist. The
// video window is the screen's playback plane rather than a window of its own: taps and keys go to the top-level
// window under it, which is the message drain the camera names (a different drain answers E_INVALIDARG).
#pragma once

#include "platform/com.h"
#include "platform/types.h"

using OAHWND = LONG_PTR;
using OAEVENT = LONG_PTR;
using REFTIME = double;
using OAFilterState = LONG;

#define OATRUE (-1)
#define OAFALSE (0)

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Event codes.
#define EC_COMPLETE 0x01
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03

// IMediaSeeking::SetPositions flags.
#define AM_SEEKING_NoPositioning 0x0
#define AM_SEEKING_AbsolutePositioning 0x1

#define VFW_E_WRONG_STATE static_cast<HRESULT>(0x80040227u)
#define VFW_E_UNSUPPORTED_STREAM static_cast<HRESULT>(0x8004025Eu)
#define VFW_E_NOT_FOUND static_cast<HRESULT>(0x80040216u)
#define VFW_E_INVALID_FILE_FORMAT static_cast<HRESULT>(0x8004022Fu)
#define E_ABORT static_cast<HRESULT>(0x80004004u)

// {E436EBB3-524F-11CE-9F53-0020AF0BA770}
constexpr CLSID CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A868A9-0AD4-11CE-B03A-0020AF0BA770}
constexpr IID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A868B1-0AD4-11CE-B03A-0020AF0BA770}
constexpr IID IID_IMediaControl = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A868B6-0AD4-11CE-B03A-0020AF0BA770}
constexpr IID IID_IMediaEvent = {0x56A868B6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A868C0-0AD4-11CE-B03A-0020AF0BA770}
constexpr IID IID_IMediaEventEx = {0x56A868C0, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {36B73880-C2C8-11CF-8B46-00805F6CEF60}
constexpr IID IID_IMediaSeeking = {0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
// {56A868B4-0AD4-11CE-B03A-0020AF0BA770}
constexpr IID IID_IVideoWindow = {0x56A868B4, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A868B5-0AD4-11CE-B03A-0020AF0BA770}
constexpr IID IID_IBasicVideo = {0x56A868B5, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// Positions in 100-nanosecond units. {7B785574-8C82-11CF-BC0C-00AA00AC74F6}
constexpr GUID TIME_FORMAT_MEDIA_TIME = {0x7B785574, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
// Positions in frames. {7B785570-8C82-11CF-BC0C-00AA00AC74F6}
constexpr GUID TIME_FORMAT_FRAME = {0x7B785570, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};

struct IGraphBuilder : IUnknown {
  // Opens the clip (device path) and builds what plays it: its first video stream and its first sound stream,
  // either may be absent but not both. `playList` must be null. A file that cannot be opened, is not a clip, or
  // has no stream that can be decoded answers a failure, and the graph stays empty. A graph renders one file.
  virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;

 protected:
  ~IGraphBuilder() = default;
};

struct IMediaControl : IUnknown {
  // Plays from the current position; frames are shown at their presentation times on the device clock. The
  // video window shows itself (when it has an owner).
  virtual HRESULT Run() = 0;
  // Holds the current frame on the screen.
  virtual HRESULT Pause() = 0;
  // Stops playback and returns the position to the start; wakes a WaitForCompletion.
  virtual HRESULT Stop() = 0;
  // Transitions are immediate, so the timeout is never used.
  virtual HRESULT GetState(LONG timeoutMs, OAFilterState* state) = 0;

 protected:
  ~IMediaControl() = default;
};

struct IMediaEvent : IUnknown {
  // A manual-reset event that is set while events are queued.
  virtual HRESULT GetEventHandle(OAEVENT* event) = 0;
  // Takes the oldest queued event, waiting up to `timeoutMs` on the device clock; E_ABORT when none comes.
  virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) = 0;
  // Waits until the clip has ended (S_OK, *code EC_COMPLETE or EC_ERRORABORT), the timeout has passed on the device
  // clock (E_ABORT, *code 0), or the graph is not running (VFW_E_WRONG_STATE, *code 0); a Stop from another
  // thread ends the wait at once.
  virtual HRESULT WaitForCompletion(LONG timeoutMs, LONG* code) = 0;
  virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;

 protected:
  ~IMediaEvent() = default;
};

struct IMediaEventEx : IMediaEvent {
  // Posts `message` (wParam 0, lParam `instance`) to `window` whenever an event is queued; a null window stops it.
  virtual HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instance) = 0;

 protected:
  ~IMediaEventEx() = default;
};

struct IMediaSeeking : IUnknown {
  // S_OK for TIME_FORMAT_MEDIA_TIME, S_FALSE for any other format.
  virtual HRESULT IsFormatSupported(const GUID* format) = 0;
  virtual HRESULT SetTimeFormat(const GUID* format) = 0;
  virtual HRESULT GetDuration(LONGLONG* duration) = 0;
  virtual HRESULT GetCurrentPosition(LONGLONG* position) = 0;
  // Moves the current position (AM_SEEKING_AbsolutePositioning); the stop position is the end of the clip.
  virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;

 protected:
  ~IMediaSeeking() = default;
};

struct IBasicVideo : IUnknown {
  // The picture size of the clip; VFW_E_NOT_FOUND (sizes 0) for a clip without video.
  virtual HRESULT GetVideoSize(LONG* width, LONG* height) = 0;

 protected:
  ~IBasicVideo() = default;
};

struct IVideoWindow : IUnknown {
  // WS_CHILD is the only style: the video shows inside its owner.
  virtual HRESULT put_WindowStyle(LONG style) = 0;
  virtual HRESULT put_Owner(OAHWND owner) = 0;
  // Must be the owner (or null): input reaches the owner by itself.
  virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
  // In the owner's client coordinates.
  virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
  virtual HRESULT put_Visible(LONG visible) = 0;
  virtual HRESULT get_Visible(LONG* visible) = 0;

 protected:
  ~IVideoWindow() = default;
};
