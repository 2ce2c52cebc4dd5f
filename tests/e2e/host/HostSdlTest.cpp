// The device host presenting through SDL, run under a virtual X server (see run-under-xvfb.sh).
#include <cstdlib>

#include "DemoDevice.h"
#include "DemoPattern.h"

namespace {

TEST(HostSdl, DemoShowsInAnSdlWindowAndQuitsOnEscape) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  e2e::DemoDevice device("sdl");
  ASSERT_TRUE(device.startDemo());
  e2e::Result screen = device.ctl({"screen"});
  ASSERT_NE(screen.output.find("display sdl"), std::string::npos) << screen.output;
  host::PngImage shot = device.screenshot();
  EXPECT_TRUE(e2e::colourNear(shot, 150, 80, demo::kBars[1]));
  EXPECT_TRUE(e2e::colourNear(shot, 100, 240, 0xFF0000));
  // Frames reach the window (the presenter counts each one it shows).
  screen = device.ctl({"screen"});
  EXPECT_EQ(screen.output.find("frames 0\n"), std::string::npos) << screen.output;
  ASSERT_EQ(device.ctl({"key", "press", "escape"}).status, 0);
  EXPECT_EQ(device.waitForDemoExit(10), 0);
}

}  // namespace
