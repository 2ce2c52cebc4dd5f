// The window procedure's rule for re-entrant messages: dropped, except a request to close, which is handled once
// the message in hand is done.
#include "app/MessageGate.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// One message that arrives while another is in hand, and whether the gate should still deliver it
// afterwards.
struct Arrival {
  const char* name;
  UINT message;
  WPARAM wParam;
  bool kept;
};

class ReentrantArrival : public testing::TestWithParam<Arrival> {};

TEST_P(ReentrantArrival, IsKeptOnlyWhenItAsksToClose) {
  const Arrival& row = GetParam();
  MessageGate gate;
  std::vector<std::pair<UINT, WPARAM>> handled;
  // The outer message (the second-stage boot) makes the arrival come in while it is being handled.
  auto handle = [&](UINT message, WPARAM wParam, LPARAM) {
    handled.emplace_back(message, wParam);
    if (message == WM_APP_SECOND_STAGE_BOOT) {
      // The inner call must answer false for kept and dropped messages alike, so only what lands
      // in handled tells the two apart.
      EXPECT_FALSE(gate.run(row.message, row.wParam, 0, [&](UINT m, WPARAM w, LPARAM) { handled.emplace_back(m, w); }))
          << "a re-entrant message ran inside the one in hand";
    }
  };
  EXPECT_TRUE(gate.run(WM_APP_SECOND_STAGE_BOOT, 0, 0, handle));
  std::vector<std::pair<UINT, WPARAM>> expected{{WM_APP_SECOND_STAGE_BOOT, 0}};
  // A kept message must come second: for the Escape row the list is the boot message, then
  // WM_KEYDOWN with VK_ESCAPE.
  if (row.kept) expected.emplace_back(row.message, row.wParam);
  EXPECT_EQ(handled, expected);
  // The gate is open again afterwards.
  handled.clear();
  // The same key press is dropped in the OtherKey row; here nothing is in hand, so it must run and
  // answer true.
  EXPECT_TRUE(gate.run(WM_KEYDOWN, 'A', 0, handle));
  EXPECT_EQ(handled.size(), 1u);
}

// Message and wParam decide together: VK_ESCAPE is kept as WM_KEYDOWN and as WM_HOTKEY but dropped
// as WM_KEYUP, and WM_KEYDOWN is dropped with 'A'.
INSTANTIATE_TEST_SUITE_P(Messages, ReentrantArrival,
                         testing::Values(Arrival{"Escape", WM_KEYDOWN, VK_ESCAPE, true},
                                         Arrival{"TalkKey", WM_KEYDOWN, VK_TTALK, true},
                                         Arrival{"EndKey", WM_KEYDOWN, VK_TEND, true},
                                         Arrival{"QuitMessage", WM_APP_QUIT, 0, true},
                                         Arrival{"EscapeAsHotKey", WM_HOTKEY, VK_ESCAPE, true},
                                         Arrival{"OtherKey", WM_KEYDOWN, 'A', false},
                                         Arrival{"EscapeReleased", WM_KEYUP, VK_ESCAPE, false},
                                         Arrival{"Paint", WM_PAINT, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MessageGate, ManyCloseRequestsWhileBusyCloseOnce) {
  MessageGate gate;
  int closes = 0;
  auto handle = [&](UINT message, WPARAM, LPARAM) {
    if (message == WM_APP_QUIT) ++closes;
    if (message == WM_APP_SECOND_STAGE_BOOT) {
      // The inner lambdas count any message they are given, so requests run inside the boot
      // message would raise the count. Three quits and one Escape make four requests for one
      // close.
      for (int i = 0; i < 3; ++i) gate.run(WM_APP_QUIT, 0, 0, [&](UINT, WPARAM, LPARAM) { ++closes; });
      gate.run(WM_KEYDOWN, VK_ESCAPE, 0, [&](UINT, WPARAM, LPARAM) { ++closes; });
    }
  };
  gate.run(WM_APP_SECOND_STAGE_BOOT, 0, 0, handle);
  EXPECT_EQ(closes, 1);
}

}  // namespace
