// Carries key and touch input from the window thread to the event thread and offers it to the input listeners
// in order until one takes it. Also turns taps in the two right-hand corners into key codes, repeats held keys,
// reports inactivity and keeps the device awake while the camera runs.
#pragma once

#include <windows.h>

#include <list>

#include "EventManager.h"
#include "InputListener.h"
#include "Mutex.h"

class KeyManager : public EventListener {
 public:
  static constexpr UINT kKeyTopCorner = 0xC3;
  static constexpr UINT kKeyBottomCorner = 0xC2;
  static constexpr UINT kKeyKeepAlive = 0xC4;
  static constexpr DWORD kRepeatPeriodMs = 200;
  static constexpr DWORD kInactivityMs = 60000;
  static constexpr DWORD kKeepAliveMs = 10000;
  static constexpr int kHeldKeySlots = 10;

  enum InputKind : UINT { KeyDown = 0, KeyUp = 1, TouchDown = 2, TouchMove = 3, TouchUp = 4 };

  static void create();
  static void destroy();
  static KeyManager* instance();

  void addInputListener(InputListener* listener);
  void addInputListenerNow(InputListener* listener);
  void removeInputListener(InputListener* listener);
  void setCornerButtons(UINT topKind, UINT bottomKind);
  void getCornerButtons(UINT* topKind, UINT* bottomKind);
  UINT isCornerButtonEnabled(UINT which);
  void setInputEnabled(BOOL enabled);
  void setInactivityTimer(BOOL run);
  void releaseHeldKey();

  // Window thread.
  void postKeyDown(UINT key);
  void postKeyUp(UINT key);
  void postTouch(UINT kind, int x, int y);

  void onEvent(HANDLE handle) override;

 private:
  struct InputEvent {
    UINT kind;
    UINT a;
    UINT b;
  };
  struct ListenerRecord {
    InputListener* listener;
    BOOL removed;
  };
  struct HeldKey {
    UINT key;
    BYTE repeatCount;
  };

  KeyManager();
  ~KeyManager() override;

  void queue(UINT kind, UINT a, UINT b);
  bool addHeldKey(UINT key);
  bool removeHeldKey(UINT key);
  bool isListed(InputListener* listener) const;
  void movePending();
  void restartInactivityTimer();
  void dispatchInput(const InputEvent& event);
  void freeRemoved();
  // Offers to each listener until one answers non-zero.
  template <class Call>
  void offer(Call call);
  // Calls every listener.
  template <class Call>
  void callAll(Call call);

  static KeyManager* s_instance;

  std::list<ListenerRecord*> m_active;
  std::list<ListenerRecord*> m_pending;
  std::list<InputEvent*> m_queue;
  Mutex m_queueMutex;
  Mutex m_listenerMutex;
  Mutex m_heldKeyMutex;
  // Before the first screen sets them, both corners act as plain buttons.
  UINT m_topKind = 1;
  UINT m_bottomKind = 1;
  BOOL m_topEnabled = TRUE;
  BOOL m_bottomEnabled = TRUE;
  UINT m_cornerLatch = 0;
  HANDLE m_inputEvent = nullptr;
  HANDLE m_repeatTimer = nullptr;
  HANDLE m_inactivityTimer = nullptr;
  HANDLE m_keepAliveTimer = nullptr;
  volatile BOOL m_inputEnabled = FALSE;
  HeldKey m_heldKeys[kHeldKeySlots] = {};
  HKEY m_rotationKey = nullptr;
};
