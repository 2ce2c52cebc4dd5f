// Conformance of the window manager: creation and destruction sequences, z-order, activation, subclassing,
// window data and painting.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "platform/surface.h"
#include "platform/screen.h"
#include "platform/wstring.h"

using namespace windowtest;

namespace {

// Creates windows on the test's own thread and checks the manager by the messages recorded in
// MessageLog, by queries such as GetWindow and GetForegroundWindow, and by the last error. Cases
// about a later step empty the log with take() first, so that creation messages do not mix in.
// createTopLevel shows the window unless it is given style 0, and a newly shown window takes the
// foreground, so the order of creation sets up z-order and activation. WindowErrorTest instead
// runs a table of failing calls. TearDown destroys what is left.
class WindowTest : public ::testing::Test {
 protected:
  void TearDown() override { destroyAll(); }
};

TEST_F(WindowTest, CreatingAVisibleWindowSendsCreateShowAndActivate) {
  TestClass windowClass("Main");
  HWND window = createTopLevel(windowClass, u"Camera");
  ASSERT_NE(window, nullptr);
  // Each pair is a message and its wParam, in the required order: the window is created, then
  // shown, then activated.
  constexpr ExpectedMessage create[] = {
      {WM_CREATE, 0}, {WM_SHOWWINDOW, TRUE}, {WM_ACTIVATE, WA_ACTIVE}};
  expectSequence(MessageLog::instance().takeFor(window), {std::begin(create), std::end(create)}, "create");
  EXPECT_EQ(GetForegroundWindow(), window);
  EXPECT_TRUE(IsWindowVisible(window));
}

TEST_F(WindowTest, DestroyingTheForegroundWindowActivatesTheNextOne) {
  TestClass windowClass("Main");
  HWND below = createTopLevel(windowClass, u"Shell");
  HWND above = createTopLevel(windowClass, u"Camera");
  ASSERT_EQ(GetForegroundWindow(), above);
  // Drops the messages of both creations, among them the activations that the comparison below
  // must not see.
  MessageLog::instance().take();

  ASSERT_TRUE(DestroyWindow(above));
  std::vector<RecordedMessage> log = MessageLog::instance().take();
  std::vector<RecordedMessage> mine, theirs;
  // Splits the log by window, so each sequence is checked on its own; how the two interleave is
  // left open.
  for (auto& m : log) (m.window == above ? mine : theirs).push_back(m);
  // The deactivation comes first, while the window still exists.
  constexpr ExpectedMessage destroyed[] = {{WM_ACTIVATE, WA_INACTIVE}, {WM_DESTROY, 0}, {WM_NCDESTROY, 0}};
  expectSequence(mine, {std::begin(destroyed), std::end(destroyed)}, "destroyed window");
  constexpr ExpectedMessage activated[] = {{WM_ACTIVATE, WA_ACTIVE}};
  expectSequence(theirs, {std::begin(activated), std::end(activated)}, "next window");
  EXPECT_EQ(GetForegroundWindow(), below);
  EXPECT_FALSE(IsWindow(above));
}

TEST_F(WindowTest, ReturningMinusOneFromCreateFailsTheCreation) {
  // This procedure replaces the recording one, so it has to add to the log itself.
  TestClass windowClass("Refuse", [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    MessageLog::instance().add(RecordedMessage{window, message, wParam, lParam});
    if (message == WM_CREATE) return -1;
    return DefWindowProcW(window, message, wParam, lParam);
  });
  HWND window = CreateWindowExW(0, windowClass.name(), u"x", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
  EXPECT_EQ(window, nullptr);
  std::vector<RecordedMessage> log = MessageLog::instance().take();
  // WS_VISIBLE was asked for, yet no WM_SHOWWINDOW or WM_ACTIVATE may follow: the refusal takes
  // effect before the window is shown, and the destroy messages still arrive.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].message, static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(log[1].message, static_cast<UINT>(WM_DESTROY));
  EXPECT_EQ(log[2].message, static_cast<UINT>(WM_NCDESTROY));
  // CreateWindowExW returned null, so the handle of the short-lived window comes from the log.
  EXPECT_FALSE(IsWindow(log[0].window));
}

struct ErrorCase {
  const char* name;
  // Must return 0 for the expected failure and leave the tested call's error as the last one.
  // Calls that return a handle are therefore compared with null, giving 0 or 1.
  DWORD (*run)(LPCWSTR className);
  DWORD expectedError;
};

class WindowErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// The marker is set after the class is registered, so an error from the setup cannot pass for the
// expected one. The windows are destroyed in the body because this fixture has no TearDown.
TEST_P(WindowErrorTest, FailsWithTheDocumentedLastError) {
  TestClass windowClass("Errors");
  SetLastError(0xdeadbeef);
  DWORD result = GetParam().run(windowClass.name());
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(GetLastError(), GetParam().expectedError);
  destroyAll();
}

HWND notAWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFFFFF0)); }

const ErrorCase kErrorCases[] = {
    {"UnknownClass",
     [](LPCWSTR) -> DWORD {
       return CreateWindowExW(0, u"No.Such.Class", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr) != nullptr;
     },
     ERROR_CANNOT_FIND_WND_CLASS},
    {"ClassRegisteredTwice",
     [](LPCWSTR name) -> DWORD {
       // hInstance stays null. With another instance the same name is accepted, as
       // TwoModulesMayEachHaveAClassOfTheSameName shows.
       WNDCLASSW again{};
       again.lpfnWndProc = DefWindowProcW;
       again.lpszClassName = name;
       return RegisterClassW(&again);
     },
     ERROR_CLASS_ALREADY_EXISTS},
    {"UnregisterClassWithWindows",
     [](LPCWSTR name) -> DWORD {
       CreateWindowExW(0, name, u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
       BOOL done = UnregisterClassW(name, nullptr);
       // Searches afresh after each DestroyWindow until none is left. This runs before the last
       // error is read, so the row also relies on these calls, including the final search that
       // finds nothing, leaving the error alone.
       for (HWND w = FindWindowW(name, nullptr); w; w = FindWindowW(name, nullptr)) DestroyWindow(w);
       return done;
     },
     ERROR_CLASS_HAS_WINDOWS},
    {"ChildWithoutParent",
     [](LPCWSTR name) -> DWORD {
       return CreateWindowExW(0, name, u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr) != nullptr;
     },
     ERROR_TLW_WITH_WSCHILD},
    {"WindowRectOfNoWindow",
     [](LPCWSTR) -> DWORD {
       RECT rect;
       return GetWindowRect(notAWindow(), &rect);
     },
     ERROR_INVALID_WINDOW_HANDLE},
    {"DestroyNoWindow", [](LPCWSTR) -> DWORD { return DestroyWindow(notAWindow()); }, ERROR_INVALID_WINDOW_HANDLE},
    {"PostToNoWindow", [](LPCWSTR) -> DWORD { return PostMessageW(notAWindow(), WM_USER, 0, 0); },
     ERROR_INVALID_WINDOW_HANDLE},
    {"ShowMinimizedIsNotSupported",
     [](LPCWSTR name) -> DWORD {
       HWND w = CreateWindowExW(0, name, u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
       BOOL done = ShowWindow(w, SW_MINIMIZE);
       // Saved around the cleanup, so that DestroyWindow cannot replace the error of ShowWindow.
       DWORD error = GetLastError();
       DestroyWindow(w);
       SetLastError(error);
       return done;
     },
     ERROR_NOT_SUPPORTED},
};

INSTANTIATE_TEST_SUITE_P(Cases, WindowErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Answers 3 where the default answer is 0, so the result of a send tells which of the two classes
// a window has.
LRESULT CALLBACK otherModuleProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 3) return 3;
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(WindowTest, TwoModulesMayEachHaveAClassOfTheSameName) {
  TestClass first("Shared");
  // Its address serves as a module handle that differs from the first class's; nothing is read
  // through it.
  static int otherModule;
  auto otherInstance = reinterpret_cast<HINSTANCE>(&otherModule);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = otherModuleProcedure;
  windowClass.lpszClassName = first.name();
  windowClass.hInstance = otherInstance;
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  HWND mine = createTopLevel(first, u"mine", 0);
  // The name alone would fit both classes; the instance argument selects the other module's.
  HWND theirs = CreateWindowExW(0, first.name(), u"theirs", 0, 0, 0, 1, 1, nullptr, nullptr, otherInstance, nullptr);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(SendMessageW(theirs, WM_USER + 3, 0, 0), 3);
  EXPECT_EQ(SendMessageW(mine, WM_USER + 3, 0, 0), 0);
  EXPECT_EQ(FindWindowW(first.name(), u"theirs"), theirs) << "found by name, whichever module's class";
  // The window goes before its class, since a class that still has windows cannot be unregistered.
  EXPECT_TRUE(DestroyWindow(theirs));
  EXPECT_TRUE(UnregisterClassW(first.name(), otherInstance));
}

// New windows enter at the top of their own band. Creating first, topmost and third therefore
// gives, from the top: topmost, third, first.
TEST_F(WindowTest, TopmostWindowsStayAboveTheOthersInTheZOrder) {
  TestClass windowClass("Z");
  HWND first = createTopLevel(windowClass, u"first", 0);
  HWND topmost = createTopLevel(windowClass, u"topmost", 0, WS_EX_TOPMOST);
  HWND third = createTopLevel(windowClass, u"third", 0);
  // The z-order seen from the topmost window downwards.
  EXPECT_EQ(GetWindow(topmost, GW_HWNDNEXT), third);
  EXPECT_EQ(GetWindow(third, GW_HWNDNEXT), first);
  EXPECT_EQ(GetWindow(third, GW_HWNDPREV), topmost);

  // The order becomes topmost, first, third. SWP_NOMOVE and SWP_NOSIZE make the zero position and
  // size count for nothing.
  ASSERT_TRUE(SetWindowPos(first, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_EQ(GetWindow(topmost, GW_HWNDNEXT), first) << "HWND_TOP stays below the topmost band";
  // The order becomes third, topmost, first, and the extended style has to follow the change of
  // band.
  ASSERT_TRUE(SetWindowPos(third, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_EQ(GetWindow(third, GW_HWNDNEXT), topmost);
  EXPECT_TRUE(GetWindowLongW(third, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // Leaving the topmost band puts the window at the top of the normal one: topmost, third, first.
  ASSERT_TRUE(SetWindowPos(third, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_EQ(GetWindow(topmost, GW_HWNDNEXT), third);
  EXPECT_FALSE(GetWindowLongW(third, GWL_EXSTYLE) & WS_EX_TOPMOST);

  // Changing the style bit alone has the same effect as HWND_TOPMOST: first now stands above
  // topmost.
  SetWindowLongW(first, GWL_EXSTYLE, GetWindowLongW(first, GWL_EXSTYLE) | WS_EX_TOPMOST);
  EXPECT_EQ(GetWindow(topmost, GW_HWNDPREV), first) << "setting the style moves the window into the topmost band";
}

// The title "One" is used under two classes, so a search that ignored the class could return the
// wrong window. A null class or title matches anything.
TEST_F(WindowTest, FindWindowMatchesClassAndTitle) {
  TestClass camera("Camera");
  TestClass dialog("Dialog");
  HWND one = createTopLevel(camera, u"One", 0);
  HWND two = createTopLevel(camera, u"Two", 0);
  HWND box = createTopLevel(dialog, u"One", 0);
  EXPECT_EQ(FindWindowW(camera.name(), u"One"), one);
  EXPECT_EQ(FindWindowW(camera.name(), u"Two"), two);
  EXPECT_EQ(FindWindowW(dialog.name(), nullptr), box);
  EXPECT_EQ(FindWindowW(nullptr, u"Two"), two);
  EXPECT_EQ(FindWindowW(camera.name(), u"Three"), nullptr);
  EXPECT_EQ(FindWindowW(u"No.Such.Class", nullptr), nullptr);
  WCHAR name[100];
  EXPECT_EQ(GetClassNameW(box, name, 100), static_cast<int>(w16len(dialog.name())));
  EXPECT_EQ(std::u16string(name), std::u16string(dialog.name()));
  // A buffer of 6 holds 5 characters and the terminator; the result counts the characters copied,
  // not the full length of the name.
  EXPECT_EQ(GetClassNameW(box, name, 6), 5) << "cut to the buffer, terminated";
  EXPECT_EQ(std::u16string(name), u"Test.");
}

TEST_F(WindowTest, SetForegroundWithTheOwnedBitSendsActivateToBothWindows) {
  TestClass windowClass("Fg");
  HWND camera = createTopLevel(windowClass, u"Camera");
  HWND other = createTopLevel(windowClass, u"Other");
  ASSERT_EQ(GetForegroundWindow(), other);
  MessageLog::instance().take();

  SetLastError(0xdeadbeef);
  // The lowest bit is set on the handle. The call must ignore it, and the log and the foreground
  // must show the plain handle.
  ASSERT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(camera) | 1)));
  // A successful call leaves the marker untouched.
  EXPECT_EQ(GetLastError(), 0xdeadbeefu);
  std::vector<RecordedMessage> log = MessageLog::instance().take();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].window, other);
  EXPECT_EQ(log[0].message, static_cast<UINT>(WM_ACTIVATE));
  // Only the low word holds the activation state. The lParam names the other window of the pair:
  // the one gaining the foreground here, and the one losing it in the second message.
  EXPECT_EQ(LOWORD(log[0].wParam), WA_INACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(log[0].lParam), camera);
  EXPECT_EQ(log[1].window, camera);
  EXPECT_EQ(LOWORD(log[1].wParam), WA_ACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(log[1].lParam), other);
  EXPECT_EQ(GetForegroundWindow(), camera);
  // Activation also raises the window to the top of the z-order.
  EXPECT_EQ(GetWindow(camera, GW_HWNDFIRST), camera);
}

// ShowWindow returns whether the window was visible before, not whether the call succeeded: TRUE
// when hiding it, FALSE when showing it again.
TEST_F(WindowTest, HidingTheForegroundWindowHandsTheForegroundOn) {
  TestClass windowClass("Hide");
  HWND below = createTopLevel(windowClass, u"below");
  HWND above = createTopLevel(windowClass, u"above");
  MessageLog::instance().take();
  EXPECT_TRUE(ShowWindow(above, SW_HIDE)) << "was visible";
  EXPECT_FALSE(IsWindowVisible(above));
  EXPECT_EQ(GetForegroundWindow(), below);
  EXPECT_FALSE(ShowWindow(above, SW_SHOWNA)) << "was hidden";
  EXPECT_EQ(GetForegroundWindow(), below) << "SW_SHOWNA does not activate";
}

TEST_F(WindowTest, SetWindowPosActivatesUnlessToldNotTo) {
  TestClass windowClass("Pos");
  HWND below = createTopLevel(windowClass, u"below");
  HWND above = createTopLevel(windowClass, u"above");
  // Changes the order but not the foreground; the call after next to it does the reverse, with
  // SWP_NOZORDER and without SWP_NOACTIVATE.
  ASSERT_TRUE(SetWindowPos(below, HWND_TOP, 0, 0, 800, 800, SWP_NOACTIVATE));
  EXPECT_EQ(GetWindow(below, GW_HWNDNEXT), above) << "moved to the top";
  EXPECT_EQ(GetForegroundWindow(), above) << "but not activated";
  ASSERT_TRUE(SetWindowPos(below, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER));
  EXPECT_EQ(GetForegroundWindow(), below);
  SetLastError(0xdeadbeef);
  // The window is valid here; it is the insert-after handle that names none, and the call must
  // fail for that as well.
  EXPECT_FALSE(SetWindowPos(below, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFFFFF0)), 0, 0, 1, 1, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// Two hooks chained on one window, each removing itself on WM_DESTROY, as a browser extension does.
WNDPROC s_firstOriginal;
// The hooks look up the procedure to call in window properties; these two variables serve the
// test's checks and its SetPropW calls.
WNDPROC s_secondOriginal;
std::vector<std::string> s_hookCalls;

LRESULT CALLBACK firstHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  s_hookCalls.push_back("first:" + std::to_string(message));
  // Read before the property is removed below, so the last line can still pass WM_DESTROY on.
  auto original = reinterpret_cast<WNDPROC>(GetPropW(window, u"Original CallBack Function"));
  if (message == WM_DESTROY) {
    SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    RemovePropW(window, u"Original CallBack Function");
  }
  return CallWindowProcW(original, window, message, wParam, lParam);
}

LRESULT CALLBACK secondHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  s_hookCalls.push_back("second:" + std::to_string(message));
  // Returns without calling on, so neither firstHook nor the class procedure sees this message.
  if (message == WM_USER + 5) return 42;
  auto original = reinterpret_cast<WNDPROC>(GetPropW(window, u"Original CallBack for BHO"));
  if (message == WM_DESTROY) {
    // Restores firstHook and then calls it with the same WM_DESTROY; it restores the class
    // procedure in turn. Later messages, such as WM_NCDESTROY, bypass both hooks.
    SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    RemovePropW(window, u"Original CallBack for BHO");
  }
  return CallWindowProcW(original, window, message, wParam, lParam);
}

TEST_F(WindowTest, SubclassHooksChainThroughPropertiesAndUnhookOnDestroy) {
  TestClass windowClass("Sub");
  HWND window = createTopLevel(windowClass, u"browser", 0);
  s_hookCalls.clear();
  EXPECT_EQ(GetPropW(window, u"Original CallBack Function"), nullptr) << "a missing property reads as null";

  // SetWindowLongW returns the previous procedure, which the property must then hold. A message
  // handled between the two calls would find no property and so a null procedure, so they belong
  // together.
  s_firstOriginal = reinterpret_cast<WNDPROC>(SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(firstHook)));
  ASSERT_EQ(s_firstOriginal, &recordingProcedure);
  ASSERT_TRUE(SetPropW(window, u"Original CallBack Function", reinterpret_cast<HANDLE>(s_firstOriginal)));
  s_secondOriginal = reinterpret_cast<WNDPROC>(SetWindowLongW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(secondHook)));
  ASSERT_EQ(s_secondOriginal, &firstHook);
  ASSERT_TRUE(SetPropW(window, u"Original CallBack for BHO", reinterpret_cast<HANDLE>(s_secondOriginal)));
  MessageLog::instance().take();

  EXPECT_EQ(SendMessageW(window, WM_USER + 5, 0, 0), 42);
  EXPECT_EQ(SendMessageW(window, WM_USER + 6, 0, 0), 0);
  // WM_USER is 1024, so + 5 is 1029, which stops at the second hook, and + 6 is 1030, which passes
  // through both.
  std::vector<std::string> expected = {"second:1029", "second:1030", "first:1030"};
  EXPECT_EQ(s_hookCalls, expected);
  EXPECT_EQ(MessageLog::instance().takeFor(window).size(), 1u) << "only WM_USER+6 reached the class procedure";

  ASSERT_TRUE(DestroyWindow(window));
  EXPECT_EQ(s_hookCalls.back(), "first:" + std::to_string(WM_DESTROY)) << "both hooks unhooked on WM_DESTROY";
  // The three calls above plus one WM_DESTROY for each hook; a sixth would mean that a hook was
  // still installed after it.
  EXPECT_EQ(s_hookCalls.size(), 5u);
}

TEST_F(WindowTest, WindowLongsKeepPointerSizedValues) {
  TestClass windowClass("Long");
  HWND window = createTopLevel(windowClass, u"", WS_VISIBLE);
  int object = 0;
  // Returns the previous value, 0 for a new window. Reading the address back whole shows that it
  // was not cut to 32 bits.
  EXPECT_EQ(SetWindowLongW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&object)), 0);
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&object));
  EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE, WS_VISIBLE);
  SetLastError(0xdeadbeef);
  // 0 could also be a stored value, so the last error is what marks the offset as invalid.
  EXPECT_EQ(GetWindowLongW(window, 400), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(WindowTest, MovingAWindowResizesItsSurfaceAndRectangles) {
  TestClass windowClass("Move");
  HWND window = createTopLevel(windowClass, u"", WS_VISIBLE, 0, RECT{0, 0, 800, 800});
  // Held across the move on purpose: the checks after it use this same object, not a newly fetched
  // one.
  auto surface = platform::windowSurface(window);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->width, 800);
  EXPECT_EQ(surface->height, 800);
  // The arguments are a position and a size, while the rectangle holds edges: right is 10 + 480 =
  // 490 and bottom is 20 + 800 = 820.
  ASSERT_TRUE(MoveWindow(window, 10, 20, 480, 800, TRUE));
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(window, &rect));
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.right, 490);
  EXPECT_EQ(rect.bottom, 820);
  // Client coordinates start at 0, so right equals the width.
  ASSERT_TRUE(GetClientRect(window, &rect));
  EXPECT_EQ(rect.right, 480);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(surface->width, 480) << "the same surface is resized, so existing DCs follow";
  EXPECT_EQ(surface->pixels.size(), 480u * 800u);
  // The window's origin (10, 20) is subtracted, giving (5, 5).
  POINT point{15, 25};
  ASSERT_TRUE(ScreenToClient(window, &point));
  EXPECT_EQ(point.x, 5);
  EXPECT_EQ(point.y, 5);
}

TEST_F(WindowTest, ScreenListsVisibleWindowsBottomFirst) {
  TestClass windowClass("Screen");
  HWND bottom = createTopLevel(windowClass, u"bottom");
  HWND hidden = createTopLevel(windowClass, u"hidden", 0);
  HWND top = createTopLevel(windowClass, u"top", WS_VISIBLE, WS_EX_TOPMOST);
  // Changes the process reported for the window; its thread stays the creating one, as the check
  // at the end shows.
  ASSERT_TRUE(platform::setWindowProcessId(top, 4242));
  // Keeps just the three windows of this case, since the screen may list others. The hidden one is
  // let through, so it would spoil the comparison if it were listed.
  std::vector<HWND> order;
  for (const auto& window : platform::screenWindows())
    if (window.window == bottom || window.window == hidden || window.window == top) order.push_back(window.window);
  EXPECT_EQ(order, (std::vector<HWND>{bottom, top}));
  DWORD processId = 0;
  EXPECT_EQ(GetWindowThreadProcessId(top, &processId), GetCurrentThreadId());
  EXPECT_EQ(processId, 4242u);
}

TEST_F(WindowTest, PaintComesWhenTheQueueIsEmptyAndStopsOnceValidated) {
  TestClass windowClass("Paint");
  // Showing the window leaves it whole in need of painting, so a WM_PAINT is pending before the
  // post is made.
  HWND window = createTopLevel(windowClass, u"", WS_VISIBLE);
  ASSERT_TRUE(PostMessageW(window, WM_USER + 1, 0, 0));
  MSG message{};
  ASSERT_TRUE(PeekMessageW(&message, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_USER + 1)) << "posted messages come before WM_PAINT";
  ASSERT_TRUE(PeekMessageW(&message, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_PAINT));
  RECT update{};
  // Retrieving WM_PAINT does not validate anything: the update area is still the full 800 wide
  // until the dispatch.
  EXPECT_TRUE(GetUpdateRect(window, &update, FALSE));
  EXPECT_EQ(update.right, 800);
  DispatchMessageW(&message);  // DefWindowProcW validates
  EXPECT_FALSE(PeekMessageW(&message, window, 0, 0, PM_REMOVE));

  // A partial area must come back as rcPaint. BeginPaint and EndPaint validate it without any
  // dispatch, so the final peek finds nothing.
  RECT part{10, 10, 20, 20};
  ASSERT_TRUE(InvalidateRect(window, &part, FALSE));
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  EXPECT_NE(dc, nullptr);
  EXPECT_EQ(paint.rcPaint.left, 10);
  EXPECT_EQ(paint.rcPaint.bottom, 20);
  EXPECT_TRUE(EndPaint(window, &paint));
  EXPECT_FALSE(PeekMessageW(&message, window, 0, 0, PM_NOREMOVE));
}

}  // namespace
