// The device host end to end: the demo on a fresh headless device, driven only through devicectl.
#include "DemoDevice.h"
#include "DemoPattern.h"

namespace {

using e2e::colourNear;
using e2e::DemoDevice;

// Waits up to five seconds instead of looking once, because the demo is another process and may
// write its line after the command that caused it has returned.
bool journalHas(DemoDevice& device, const std::string& kind, const std::string& text) {
  return device.ctl({"wait", "journal", kind, "--match", text, "--timeout", "5"}).status == 0;
}

// A failed size check leaves only this helper, and the calling test goes on.
void expectPattern(const host::PngImage& shot) {
  ASSERT_EQ(shot.width, 800);
  ASSERT_EQ(shot.height, 480);
  // Starts at bar 1 because the action key changes bar 0, so tests that care check that one
  // themselves. Each sample is taken at the middle of a bar, away from its edges.
  for (int i = 1; i < demo::kBarCount; ++i) {
    EXPECT_TRUE(colourNear(shot, i * demo::kBarWidth + demo::kBarWidth / 2, demo::kBarHeight / 2, demo::kBars[i]));
  }
  // The video frame's four quadrants through the colour key.
  EXPECT_TRUE(colourNear(shot, 100, 240, 0xFF0000));
  EXPECT_TRUE(colourNear(shot, 300, 240, 0x00FF00));
  EXPECT_TRUE(colourNear(shot, 100, 400, 0x0000FF));
  EXPECT_TRUE(colourNear(shot, 300, 400, 0xFFFFFF));
  // The grey panel, and half-white overlay over it.
  EXPECT_TRUE(colourNear(shot, 450, 300, demo::kPanelColour));
  // Together with the next check this places the overlay's left edge: at x 640 the panel is still
  // bare, at x 700 it is covered.
  EXPECT_TRUE(colourNear(shot, 640, 400, demo::kPanelColour));
  EXPECT_TRUE(colourNear(shot, 700, 400, 0xC0C0C0));
}

// Each test gets its own folder and demo process, so no journal line, card state or clock setting
// carries over. If the demo does not start, the fatal failure in SetUp skips the test body.
class HostEndToEnd : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_device.startDemo()) << "the demo's window did not show"; }
  DemoDevice m_device;
};

TEST_F(HostEndToEnd, ScreenshotShowsWindowVideoAndOverlay) {
  host::PngImage shot = m_device.screenshot();
  expectPattern(shot);
  // No key has been pressed yet, so the first bar still has its own colour.
  EXPECT_TRUE(colourNear(shot, 50, 80, demo::kBars[0]));
  e2e::Result windows = m_device.ctl({"windows"});
  EXPECT_EQ(windows.status, 0);
  EXPECT_NE(windows.output.find("class=TaveloDemo title=\"Tavelo demo\""), std::string::npos) << windows.output;
  EXPECT_NE(windows.output.find("visible=1 rect=0,0,800,480"), std::string::npos) << windows.output;
  e2e::Result screen = m_device.ctl({"screen"});
  EXPECT_NE(screen.output.find("display headless"), std::string::npos) << screen.output;
}

TEST_F(HostEndToEnd, KeysAndTapsReachTheWindow) {
  ASSERT_EQ(m_device.ctl({"key", "press", "action"}).status, 0);
  // The action key arrives as virtual key 13, which is VK_RETURN. Waiting for "up" means the whole
  // press has been handled before the screenshot below.
  EXPECT_TRUE(journalHas(m_device, "demo.key", "\"vk\":13,\"state\":\"up\""));
  ASSERT_EQ(m_device.ctl({"tap", "600", "300"}).status, 0);
  // The demo's own line shows that the tap reached the window with its coordinates unchanged; the
  // next check looks for the line of kind "touch" that marks its end.
  EXPECT_TRUE(journalHas(m_device, "demo.touch", "\"x\":600,\"y\":300"));
  EXPECT_TRUE(journalHas(m_device, "touch", "\"action\":\"up\",\"x\":600,\"y\":300"));
  host::PngImage shot = m_device.screenshot();
  EXPECT_TRUE(colourNear(shot, 50, 80, 0x000000));  // the action key darkened the first bar
  EXPECT_TRUE(colourNear(shot, 600, 300, demo::kMarkerColour));
  // Twenty pixels to the right the panel is unchanged, so the marker stays local to the tapped
  // point.
  EXPECT_TRUE(colourNear(shot, 620, 300, demo::kPanelColour));
}

TEST_F(HostEndToEnd, CardAndPowerAreJournaledAndShown) {
  ASSERT_EQ(m_device.ctl({"card", "insert"}).status, 0);
  EXPECT_TRUE(journalHas(m_device, "card", "inserted"));
  EXPECT_NE(m_device.ctl({"state"}).output.find("card inserted"), std::string::npos);
  ASSERT_EQ(m_device.ctl({"power", "suspend"}).status, 0);
  EXPECT_TRUE(journalHas(m_device, "power", "suspend"));
  host::PngImage dark = m_device.screenshot();
  // Tolerance 0 asks for exact black at a point where the pattern has the grey panel, so a merely
  // dimmed picture would fail.
  EXPECT_TRUE(colourNear(dark, 450, 300, 0x000000, 0));
  ASSERT_EQ(m_device.ctl({"power", "on"}).status, 0);
  // The same process has to show the full pattern again after the suspend, without being
  // restarted.
  expectPattern(m_device.screenshot());
  ASSERT_EQ(m_device.ctl({"card", "remove"}).status, 0);
  EXPECT_TRUE(journalHas(m_device, "card", "removed"));
}

TEST_F(HostEndToEnd, BadRequestsFailAndTheDeviceGoesOn) {
  // The screen is 800 pixels wide, so 800 is the first column outside it.
  e2e::Result offScreen = m_device.ctl({"tap", "800", "10"});
  EXPECT_EQ(offScreen.status, 1);
  EXPECT_EQ(offScreen.output, "error: tap wants X 0..799 and Y 0..479\n");
  EXPECT_EQ(m_device.ctl({"message", "NoSuchClass", "6026"}).status, 1);
  EXPECT_EQ(m_device.ctl({"answer", "ok"}).status, 1);  // no message box is open
  // An unknown verb answers 2, while the refused requests around it answer 1.
  EXPECT_EQ(m_device.ctl({"frobnicate"}).status, 2);
  // This wait is meant to run out, so its timeout is short to keep the test quick.
  e2e::Result late = m_device.ctl({"wait", "journal", "no.such.kind", "--timeout", "0.2"});
  EXPECT_EQ(late.status, 1);
  EXPECT_NE(late.output.find("no journal line of kind no.such.kind"), std::string::npos) << late.output;
  // After all the refused requests the device must still answer.
  EXPECT_EQ(m_device.ctl({"windows"}).status, 0);
}

TEST_F(HostEndToEnd, JournalWaitsCountFromTheGivenLine) {
  e2e::Result count = m_device.ctl({"journal", "--count"});
  ASSERT_EQ(count.status, 0);
  // Converting to a number and back leaves only the digits, without the line end that would
  // otherwise travel into the next command.
  const std::string since = std::to_string(std::stoul(count.output));
  // The demo's ready line is older than `since`, so only a new one would do.
  EXPECT_EQ(m_device.ctl({"wait", "journal", "demo.ready", "--since", since, "--timeout", "0.2"}).status, 1);
  ASSERT_EQ(m_device.ctl({"light", "5"}).status, 0);
  // The count was taken before the light command, so its line is found even if it was written
  // before this wait began.
  e2e::Result light = m_device.ctl({"wait", "journal", "device.value", "--since", since, "--match", "camera.light"});
  EXPECT_EQ(light.status, 0) << light.output;
  // The answer starts with the number of the matching line, which has to lie after the starting
  // point.
  EXPECT_GT(std::stoul(light.output), std::stoul(since));
}

TEST_F(HostEndToEnd, EscapeEndsTheDemo) {
  ASSERT_EQ(m_device.ctl({"key", "press", "escape"}).status, 0);
  // The window disappears before the process has fully ended, so the exit is waited for
  // separately. Status 0 also rules out an end by signal, which would give 128 or more.
  EXPECT_EQ(m_device.ctl({"wait", "window", "TaveloDemo", "--gone", "--timeout", "10"}).status, 0);
  EXPECT_EQ(m_device.waitForDemoExit(10), 0);
  EXPECT_TRUE(journalHas(m_device, "demo.end", ""));
  // With the demo gone there is nobody to draw the picture, and the command has to say so instead
  // of hanging.
  e2e::Result after = m_device.ctl({"screenshot", (m_device.root() / "late.png").string()});
  EXPECT_EQ(after.status, 1);
  EXPECT_EQ(after.output, "error: no device is running\n");
}

TEST_F(HostEndToEnd, ClockGoesManualAndAdvancesOnlyWhenTold) {
  // Advancing is refused while the clock still follows the system.
  EXPECT_EQ(m_device.ctl({"clock", "advance", "10"}).status, 1);  // not manual yet
  e2e::Result manual = m_device.ctl({"clock", "manual"});
  ASSERT_EQ(manual.status, 0) << manual.output;
  // The time follows the four characters "now ", which is why the number is read from position 4.
  // If it is 1000, the advance below has to answer 1650.
  ASSERT_EQ(manual.output.rfind("now ", 0), 0u) << manual.output;
  const unsigned long long start = std::stoull(manual.output.substr(4));
  e2e::Result advanced = m_device.ctl({"clock", "advance", "650"});
  ASSERT_EQ(advanced.status, 0) << advanced.output;
  EXPECT_EQ(std::stoull(advanced.output.substr(4)), start + 650);
  // The journal's time stamps come from the device clock of the process that writes them.
  ASSERT_EQ(m_device.ctl({"power", "on"}).status, 0);
  // The power command is only a way to get a journal line written. Its stamp can be matched
  // exactly because a manual clock stands still between the advance and the write.
  e2e::Result line = m_device.ctl({"wait", "journal", "power", "--match", "\"t\":" + std::to_string(start + 650)});
  EXPECT_EQ(line.status, 0) << line.output;
  EXPECT_EQ(m_device.ctl({"clock", "system"}).status, 0);
}

TEST_F(HostEndToEnd, OnlyTheFirstProcessOwnsTheScreen) {
  const pid_t other = m_device.startOtherDemo();
  ASSERT_GT(other, 0);
  // Waiting until the second demo is ready matters for the count below: its startup is over by
  // then, so a second host start would already be in the journal.
  EXPECT_TRUE(journalHas(m_device, "demo.ready", "\"pid\":" + std::to_string(other) + ","));
  // One host started on this device: the second process's window manager found the screen taken.
  e2e::Result journal = m_device.ctl({"journal"});
  size_t starts = 0;
  // Each search begins one character after the last hit, so the loop moves on and ends when
  // nothing more is found.
  for (size_t at = journal.output.find("\"kind\":\"host.start\""); at != std::string::npos;
       at = journal.output.find("\"kind\":\"host.start\"", at + 1))
    ++starts;
  EXPECT_EQ(starts, 1u) << journal.output;
  // The socket still answers for the first process.
  e2e::Result windows = m_device.ctl({"windows"});
  EXPECT_NE(windows.output.find("pid=" + std::to_string(m_device.demoPid())), std::string::npos) << windows.output;
  // The second demo runs, but its windows must not be listed by the device that the first one
  // owns.
  EXPECT_EQ(windows.output.find("pid=" + std::to_string(other)), std::string::npos) << windows.output;
}

TEST_F(HostEndToEnd, PostedCloseMessageEndsTheDemo) {
  // Posts the message by class name and number, which tests the demo's normal way of closing
  // without any key input.
  ASSERT_EQ(m_device.ctl({"message", "TaveloDemo", "0x0010"}).status, 0);  // WM_CLOSE
  EXPECT_TRUE(journalHas(m_device, "message", "TaveloDemo"));
  EXPECT_EQ(m_device.waitForDemoExit(10), 0);
}

TEST(HostWithoutDevice, StoredStateVerbsWorkAndScreenVerbsFail) {
  // startDemo is not called, so there is a folder but no process. The commands below can use only
  // what is stored in that folder.
  DemoDevice device;
  e2e::Result tap = device.ctl({"tap", "1", "1"});
  EXPECT_EQ(tap.status, 1);
  EXPECT_EQ(tap.output, "error: no device is running\n");
  EXPECT_EQ(device.ctl({"card", "insert"}).status, 0);
  EXPECT_EQ(device.ctl({"language", "0x0411"}).status, 0);
  EXPECT_EQ(device.ctl({"storage", "limit", "phone", "100"}).status, 0);
  // Every ctl call is a separate process, so these values must have been saved by the earlier
  // commands and read back here.
  e2e::Result state = device.ctl({"state"});
  EXPECT_NE(state.output.find("running no"), std::string::npos) << state.output;
  EXPECT_NE(state.output.find("card inserted"), std::string::npos) << state.output;
  EXPECT_NE(state.output.find("language 0x0411"), std::string::npos) << state.output;
  EXPECT_NE(state.output.find("limit phone 100"), std::string::npos) << state.output;
  EXPECT_TRUE(journalHas(device, "language", "0x0411"));
  EXPECT_EQ(device.ctl({"reg", "set", "HKLM\\Software\\Test", "Value", "dword", "7"}).status, 0);
  // Reading in a second process shows that the value was written to the device folder.
  e2e::Result value = device.ctl({"reg", "get", "HKLM\\Software\\Test", "Value"});
  EXPECT_EQ(value.status, 0);
  EXPECT_NE(value.output.find("7"), std::string::npos) << value.output;
  // The message tells a missing device apart from a window that did not appear in time.
  EXPECT_EQ(device.ctl({"wait", "window", "TaveloDemo", "--timeout", "0.2"}).output, "error: no device is running\n");
}

}  // namespace
