/*
 * Runs request lines through the command interpreter against a fake device and checks both the
 * reply and what the device was asked to do. The fake records its calls as readable text;
 * malformed requests must be refused before any call is made. The stored-state test works
 * differently: with the device not running, it reads the results back from the process-wide device
 * state, the registry and the journal. A last test checks the quoting that carries awkward words
 * through the tokenizer.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ControlCommands.h"
#include "platform/registry.h"
#include "ControlProtocol.h"
#include "FakeDevice.h"
#include "internal/Device.h"
#include "platform/device.h"
#include "platform/journal.h"

namespace {

using host::ControlCommands;
using host::FakeDevice;
using Lines = std::vector<std::string>;

// One well-formed request with its two results. `calls` is compared whole, so a missing, extra or
// reordered call fails the case.
struct CommandCase {
  const char* name;
  const char* line;
  Lines calls;  // what the device was asked to do, in order
  Lines reply;
};

class Command : public testing::TestWithParam<CommandCase> {};

TEST_P(Command, DoesWhatTheLineSays) {
  const CommandCase& c = GetParam();
  FakeDevice device;
  // The title holds quotes so that the windows request has something to escape in its reply.
  device.windowList.push_back({0x10, "TaveloCamera", "Camera \"1\"", 77, true, RECT{0, 0, 800, 800}});
  ControlCommands commands(device);
  EXPECT_EQ(commands.run(c.line), c.reply);
  EXPECT_EQ(device.calls, c.calls);
}

// Key codes and message numbers may be hexadecimal and reach the device as decimal: 0xC1 becomes
// key 193, message 0x10 becomes 16. The words after notify pass unchanged. A message without
// parameters is posted with two zeros. A press or tap turns into two calls, down before up.
// Replies that carry data put it ahead of the closing ok.
INSTANTIATE_TEST_SUITE_P(
    Verbs, Command,
    testing::Values(
        CommandCase{"KeyPressIsDownThenUp", "key press camera-half", {"key 197 down", "key 197 up"}, {"ok"}},
        CommandCase{"KeyDownByCode", "key down 0xC1", {"key 193 down"}, {"ok"}},
        CommandCase{"TapIsDownThenUp", "tap 760 40", {"touch down 760 40", "touch up 760 40"}, {"ok"}},
        CommandCase{"TouchAtTheFarCorner", "touch move 799 479", {"touch move 799 479"}, {"ok"}},
        CommandCase{"MessageWithParameters", "message TaveloCamera 6026 1 -2", {"post TaveloCamera 6026 1 -2"}, {"ok"}},
        CommandCase{"MessageWithoutParameters",
                    "message \"Dax Movie Window Class\" 0x10",
                    {"post Dax Movie Window Class 16 0 0"},
                    {"ok"}},
        CommandCase{"AnswerByName", "answer yes", {"answer 6"}, {"ok"}},
        CommandCase{"ClockAdvance", "clock advance 650", {"clock 1 650"}, {"now 42", "ok"}},
        CommandCase{"NotifyOpenGoesToTheProgram",
                    "notify open reminder 240 320 280 80 --exstyle 0x08000000",
                    {"notify open reminder 240 320 280 80 --exstyle 0x08000000"},
                    {"window hwnd=0x20", "ok"}},
        CommandCase{"NotifyRefusalIsOneErrorLine", "notify close nothing", {"notify close nothing"},
                    {"error: no window named nothing"}},
        CommandCase{"Windows",
                    "windows",
                    {},
                    {"window hwnd=0x10 class=TaveloCamera title=\"Camera \\\"1\\\"\" pid=77 visible=1 rect=0,0,800,800",
                     "ok"}}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

struct MalformedCase {
  const char* name;
  std::string line;
  const char* errorStart;
};

class MalformedRequest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedRequest, GetsOneErrorLineAndDoesNothing) {
  FakeDevice device;
  ControlCommands commands(device);
  Lines reply = commands.run(GetParam().line);
  ASSERT_EQ(reply.size(), 1u);
  // rfind() from position 0 can match only at the very start, which makes it a prefix test.
  EXPECT_EQ(reply[0].rfind(GetParam().errorStart, 0), 0u) << reply[0];
  EXPECT_TRUE(device.calls.empty());
}

// Several cases sit just past a limit: x 800 where 799 is the last column, light 101, latitude 91,
// and 0x1FF, which is 511 and does not fit a one-byte key code. The explicit length 8 in NulByte
// counts the seven characters before the NUL and the NUL itself, which a plain literal would lose.
INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedRequest,
    testing::Values(MalformedCase{"Empty", "", "error: empty request"},
                    MalformedCase{"Blanks", "   \t ", "error: empty request"},
                    MalformedCase{"UnknownVerb", "explode now", "error: unknown verb explode"},
                    MalformedCase{"UnknownKey", "key press shutter", "error: unknown key shutter"},
                    MalformedCase{"KeyCodeTooLarge", "key press 0x1FF", "error: unknown key"},
                    MalformedCase{"BadKeyAction", "key hold action", "error: key wants"},
                    MalformedCase{"MissingArgument", "tap 10", "error: usage: tap"},
                    MalformedCase{"ExtraArgument", "tap 1 2 3", "error: usage: tap"},
                    MalformedCase{"OffScreen", "tap 800 10", "error: tap wants"},
                    MalformedCase{"NegativeCoordinate", "touch down -1 10", "error: touch wants"},
                    MalformedCase{"NotANumber", "tap 1x 2", "error: tap wants"},
                    MalformedCase{"UnterminatedQuote", "message \"Tavelo 1", "error: unterminated quote"},
                    MalformedCase{"BadEscape", "message \"a\\q\" 1", "error: unknown escape"},
                    MalformedCase{"ControlCharacter", std::string("key press\x01 action"), "error: control character"},
                    MalformedCase{"NulByte", std::string("tap 1 2\0", 8), "error: control character"},
                    MalformedCase{"Overlong", "key press " + std::string(5000, 'a'), "error: request longer"},
                    MalformedCase{"HalfMessageParameters", "message X 1 2", "error: message wants both"},
                    MalformedCase{"UnknownButton", "answer maybe", "error: unknown button"},
                    MalformedCase{"AdvanceWithoutTime", "clock advance", "error: clock wants"},
                    MalformedCase{"LightAboveBright", "light 101", "error: light wants"},
                    MalformedCase{"GpsLatitudeOffTheGlobe", "gps fix 91 10", "error: gps fix wants"},
                    MalformedCase{"GpsNotANumber", "gps fix 47.1x 8.5", "error: gps fix wants"},
                    MalformedCase{"HugeNumber", "language 99999999999999999999999", "error: language wants"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

TEST(CommandWithoutDevice, ScreenVerbsSayNoDeviceIsRunning) {
  FakeDevice device;
  device.running = false;
  ControlCommands commands(device);
  for (const char* line : {"key press action", "tap 1 1", "screenshot /tmp/x.png", "windows", "notify open a 1 1"}) {
    EXPECT_EQ(commands.run(line), Lines{"error: no device is running"}) << line;
  }
  EXPECT_TRUE(device.calls.empty());
}

// The number of journal lines of a kind that hold `text`.
int journalLines(const std::string& kind, const std::string& text) {
  // Opened anew for each count, so lines written since the last call are seen. A journal that
  // cannot be opened counts as 0.
  std::ifstream file(platform::journalPath());
  int count = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.find("\"kind\":\"" + kind + "\"") != std::string::npos && line.find(text) != std::string::npos) ++count;
  }
  return count;
}

// With no device running, these verbs still change the stored state. The steps build on each other
// and must keep their order: a limit is set before it is cleared, and the card is inserted before
// it is removed.
TEST(CommandWithoutDevice, StoredStateChangesAndIsJournaled) {
  FakeDevice device;
  device.running = false;
  ControlCommands commands(device);
  platform::DeviceState& state = platform::DeviceState::instance();
  // The journal may already hold such lines, so the count is taken first and compared as a
  // difference.
  const int cardLines = journalLines("card", "\"state\":\"inserted\"");
  EXPECT_EQ(commands.run("card insert"), Lines{"ok"});
  EXPECT_TRUE(state.cardInserted());
  EXPECT_EQ(journalLines("card", "\"state\":\"inserted\""), cardLines + 1);
  EXPECT_EQ(commands.run("language 0x0404"), Lines{"ok"});
  EXPECT_EQ(state.uiLanguage(), 0x0404);
  EXPECT_EQ(commands.run("storage limit card 512"), Lines{"ok"});
  EXPECT_EQ(state.freeSpaceLimitKb(platform::Volume::StorageCard), 512u);
  EXPECT_EQ(commands.run("storage limit card none"), Lines{"ok"});
  // `none` removes the limit altogether, which is different from a limit of 0.
  EXPECT_EQ(state.freeSpaceLimitKb(platform::Volume::StorageCard), std::nullopt);
  EXPECT_EQ(commands.run("light 3"), Lines{"ok"});
  EXPECT_EQ(commands.run("focusable no"), Lines{"ok"});
  // Values are stored as text: light 3 as "3", and the no of focusable as "0".
  EXPECT_EQ(state.value("camera.light"), "3");
  EXPECT_EQ(state.value("camera.focusable"), "0");
  EXPECT_EQ(commands.run("gps fix 47.3769 8.5417 6"), Lines{"ok"});
  // One request fills several values; the satellite count is its last word, and gps.fix turns to
  // 1.
  EXPECT_EQ(state.value("gps.latitude"), "47.3769");
  EXPECT_EQ(state.value("gps.satellites"), "6");
  EXPECT_EQ(state.value("gps.fix"), "1");
  EXPECT_EQ(commands.run("gps replay /tmp/walk.nmea"), Lines{"ok"});
  EXPECT_EQ(state.value("gps.replay"), "/tmp/walk.nmea");
  // An exact count, not a difference: the journal must hold no earlier gps request when the test
  // starts.
  EXPECT_EQ(journalLines("gps", "\"requested\""), 1);
  EXPECT_EQ(commands.run("card remove"), Lines{"ok"});
  EXPECT_FALSE(state.cardInserted());
  // The slide is where the programs read it: HKLM\System\GDI\Rotation "SlideKey".
  auto slideKey = [] {
    // 0xFF is neither slide position, so a missing key or value cannot pass for open (1) or closed
    // (0).
    DWORD value = 0xFF, size = sizeof value;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", 0, 0, &key) != ERROR_SUCCESS) return value;
    RegQueryValueExW(key, u"SlideKey", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return value;
  };
  EXPECT_EQ(commands.run("slide open"), Lines{"ok"});
  EXPECT_EQ(slideKey(), 1u);
  EXPECT_EQ(commands.run("slide closed"), Lines{"ok"});
  EXPECT_EQ(slideKey(), 0u);
  // A phone left suspended is switched on again while nothing runs on it.
  EXPECT_EQ(commands.run("power suspend"), Lines{"ok"});
  EXPECT_EQ(state.power(), platform::PowerState::Suspend);
  EXPECT_EQ(commands.run("power on"), Lines{"ok"});
  EXPECT_EQ(state.power(), platform::PowerState::On);
}

TEST(Tokenizer, QuotedWordsRoundTrip) {
  // The empty text must come back as a word of its own, and the quote, backslash and line break
  // must not end or split theirs.
  for (std::string text : {"plain", "two words", "", "quote \" and \\ back", "line\nbreak"}) {
    host::Tokens tokens = host::tokenize("verb " + host::quoteWord(text) + " end");
    ASSERT_TRUE(tokens.error.empty()) << tokens.error;
    EXPECT_EQ(tokens.words, (Lines{"verb", text, "end"}));
  }
}

}  // namespace
