/*
 * Turns a control request into an action on the device and a list of reply lines. The request is
 * split into words, the first word picks an entry from a static table, and the entry's argument
 * count and need for a running screen are checked before its handler runs. Handlers either change
 * the shared platform::DeviceState directly or go through DeviceControl for input, windows,
 * screenshots and the clock. Most changes are also journaled, after they have been accepted.
 * Success ends with "ok", while a failure gives a single "error: " line.
 */
#include "ControlCommands.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "ControlProtocol.h"
#include "platform/device.h"
#include "platform/registry.h"
#include "platform/journal.h"
#include "platform/phonekeys.h"
#include "platform/planes.h"

namespace host {
namespace {

using Reply = std::vector<std::string>;
using Words = std::vector<std::string>;

// The digit count is a minimum, padded with zeros: hex(0x404, 4) gives 0x0404, while a longer
// value such as 0x10409 is printed whole.
std::string hex(uint64_t value, int digits) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return buffer;
}

Reply fail(const std::string& why) {
  return {"error: " + why};
}
// Appends the closing "ok" after the handler's own lines, so handlers must not add it themselves.
Reply done(Reply lines = {}) {
  lines.push_back("ok");
  return lines;
}

// One table entry. The argument limits count the words after the verb, and run() enforces them
// first, so a handler may index up to minArgs - 1 without checking. Verbs with optional words or
// subcommands must test args.size() themselves for anything beyond that.
struct Verb {
  const char* name;
  std::string usage;
  bool needsScreen;
  size_t minArgs;
  size_t maxArgs;
  std::function<Reply(DeviceControl&, const Words&)> run;
};

// `first` is the index of X, with Y right after it; both must exist, which the verbs' minArgs
// ensures. tap passes 0, while touch passes 1 because its phase word comes first. One coordinate
// out of range rejects the whole point, so nothing is clamped.
std::optional<std::pair<int, int>> screenPoint(const Words& args, size_t first) {
  auto x = parseInteger(args[first], 0, platform::kScreenWidth - 1);
  auto y = parseInteger(args[first + 1], 0, platform::kScreenHeight - 1);
  if (!x || !y) return std::nullopt;
  return std::make_pair(static_cast<int>(*x), static_cast<int>(*y));
}

// The platform's input journals the stylus as it delivers it, as it does keys.
Reply touch(DeviceControl& control, TouchPhase phase, int x, int y) {
  control.injectTouch(phase, x, y);
  return done();
}

// Both words are checked before anything is injected, so a bad request never leaves a key held
// down. The name is checked first: if both are wrong, the reply is about the key.
Reply key(DeviceControl& control, const Words& args) {
  const std::string& action = args[0];
  auto code = keyCodeFromName(args[1]);
  if (!code) return fail("unknown key " + quoteWord(args[1]) + " (see devicectl help)");
  if (action != "down" && action != "up" && action != "press") return fail("key wants down, up or press");
  // The platform's input journals every key it delivers.
  if (action != "up") control.injectKey(*code, true);
  // "press" passes both this test and the one above, giving a down followed at once by an up.
  if (action != "down") control.injectKey(*code, false);
  return done();
}

// Shared by set, light, focusable and scene, so their changes all reach the journal in the same
// "device.value" form.
Reply setValue(const std::string& key, const std::string& value) {
  platform::DeviceState::instance().setValue(key, value);
  platform::journal("device.value", {{"key", key}, {"value", value}});
  return done();
}

// The help line of the key verb, with every key name of the phone's table.
std::string keyHelp() {
  std::string help = "key down|up|press NAME    a phone key:";
  for (const platform::PhoneKey& key : platform::kPhoneKeys) help += std::string(" ") + key.name;
  return help + ", or a code such as 0xC1";
}

// The table is built on the first call and kept for the life of the process, so keyHelp() runs
// once. usage() lists the verbs in this order, and run() takes the first entry whose name matches.
// A new verb needs only an entry here to be run, listed and known.
const std::vector<Verb>& verbs() {
  static const std::vector<Verb> table = {
      {"key", keyHelp(), true, 2, 2, key},
      {"tap", "tap X Y                   stylus down and up at a screen point", true, 2, 2,
       [](DeviceControl& control, const Words& args) {
         auto point = screenPoint(args, 0);
         if (!point) return fail("tap wants X 0..799 and Y 0..479");
         // Down and up are injected back to back at the same point. The reply of the first call is
         // dropped, so the caller sees one "ok".
         touch(control, TouchPhase::Down, point->first, point->second);
         return touch(control, TouchPhase::Up, point->first, point->second);
       }},
      {"touch", "touch down|move|up X Y    one stylus event", true, 3, 3,
       [](DeviceControl& control, const Words& args) {
         auto point = screenPoint(args, 1);
         if (!point) return fail("touch wants X 0..799 and Y 0..479");
         if (args[0] == "down") return touch(control, TouchPhase::Down, point->first, point->second);
         if (args[0] == "move") return touch(control, TouchPhase::Move, point->first, point->second);
         if (args[0] == "up") return touch(control, TouchPhase::Up, point->first, point->second);
         return fail("touch wants down, move or up");
       }},
      {"card", "card insert|remove|pull-during-write   the storage card", false, 1, 1,
       [](DeviceControl& control, const Words& args) {
         // The entry as a whole works without a screen, so this subcommand makes its own check. It
         // only arms the pull: the card remains inserted until a later write triggers it.
         if (args[0] == "pull-during-write") {
           // The running device's own file layer pulls the card in the middle of its next write there.
           if (!control.hasScreen()) return fail("no device is running");
           if (!platform::DeviceState::instance().cardInserted()) return fail("no card is inserted");
           platform::DeviceState::instance().setCardPullOnNextWrite(true);
           platform::journal("card", {{"state", "pull armed"}});
           return done();
         }
         if (args[0] != "insert" && args[0] != "remove") return fail("card wants insert, remove or pull-during-write");
         const bool insert = args[0] == "insert";
         platform::DeviceState::instance().setCardInserted(insert);
         platform::journal("card", {{"state", insert ? "inserted" : "removed"}});
         return done();
       }},
      {"power", "power on|suspend|off      power transitions", false, 1, 1,
       [](DeviceControl&, const Words& args) {
         // Left unset here on purpose of the branches below: each one either assigns it or
         // returns.
         platform::PowerState state;
         if (args[0] == "on") {
           state = platform::PowerState::On;
         } else if (args[0] == "suspend") {
           state = platform::PowerState::Suspend;
         } else if (args[0] == "off") {
           state = platform::PowerState::Off;
         } else {
           return fail("power wants on, suspend or off");
         }
         platform::DeviceState::instance().setPower(state);
         platform::journal("power", {{"state", args[0]}});
         // Asked for after setPower(), so a refresh finds the new power state in place.
         platform::requestScreenRefresh();
         return done();
       }},
      {"slide", "slide open|closed         the slide keyboard", false, 1, 1,
       [](DeviceControl&, const Words& args) {
         if (args[0] != "open" && args[0] != "closed") return fail("slide wants open or closed");
         const bool open = args[0] == "open";
         // The phone's keyboard driver keeps the slide in the registry, where the programs read it.
         HKEY key = nullptr;
         const DWORD slideKey = open ? 1 : 0;
         // The || chain stops at the first failure, so the value is written only with an open key.
         // If creating the key fails, the handle is still null, which is why the error path tests
         // it before closing.
         if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
                 ERROR_SUCCESS ||
             RegSetValueExW(key, u"SlideKey", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&slideKey),
                            sizeof slideKey) != ERROR_SUCCESS) {
           if (key) RegCloseKey(key);
           return fail("the slide could not be written to the registry");
         }
         RegCloseKey(key);
         // Reached only once the registry holds the new value. A failed write therefore leaves the
         // device state and the journal unchanged.
         platform::DeviceState::instance().setSlideOpen(open);
         platform::journal("slide", {{"state", args[0]}});
         return done();
       }},
      {"language", "language LANGID           the UI language, such as 0x0404", false, 1, 1,
       [](DeviceControl&, const Words& args) {
         // The upper bound makes the cast to uint16_t below lossless; zero is refused.
         auto id = parseInteger(args[0], 1, 0xFFFF);
         if (!id) return fail("language wants a LANGID 0x0001..0xFFFF");
         platform::DeviceState::instance().setUiLanguage(static_cast<uint16_t>(*id));
         platform::journal("language", {{"langid", hex(static_cast<uint64_t>(*id), 4)}});
         return done();
       }},
      {"locale", "locale LCID               the user locale for dates and times", false, 1, 1,
       [](DeviceControl&, const Words& args) {
         // Up to 32 bits, so the cast below loses nothing. The journal pads to four digits, but
         // longer identifiers appear in full.
         auto id = parseInteger(args[0], 1, 0xFFFFFFFF);
         if (!id) return fail("locale wants an LCID");
         platform::DeviceState::instance().setUserLocale(static_cast<uint32_t>(*id));
         platform::journal("locale", {{"lcid", hex(static_cast<uint64_t>(*id), 4)}});
         return done();
       }},
      {"light", "light LEVEL               the scene's light for the camera, 0 dark .. 100 bright (camera.light)",
       false, 1, 1,
       [](DeviceControl&, const Words& args) {
         auto level = parseInteger(args[0], 0, 100);
         if (!level) return fail("light wants a level 0..100");
         // Stores the parsed number in decimal, not the typed word: 0x32 is kept as "50".
         return setValue("camera.light", std::to_string(*level));
       }},
      {"focusable", "focusable yes|no          whether the scene lets the camera focus (camera.focusable)", false, 1, 1,
       [](DeviceControl&, const Words& args) {
         if (args[0] != "yes" && args[0] != "no") return fail("focusable wants yes or no");
         return setValue("camera.focusable", args[0] == "yes" ? "1" : "0");
       }},
      {"scene", "scene NAME|FILE           what the camera sees (camera.scene)", false, 1, 1,
       [](DeviceControl&, const Words& args) { return setValue("camera.scene", args[0]); }},
      {"gps", "gps state N | gps fix LAT LON [SATELLITES] | gps nofix | gps replay FILE   the GPS receiver (gps.* values)",
       false, 1, 4,
       [](DeviceControl&, const Words& args) {
         // The table only limits this verb to one to four words, so each subcommand tests its own
         // exact count. A right name with a wrong count, such as "gps fix 25.0", matches no branch
         // and ends at the usage error.
         platform::DeviceState& state = platform::DeviceState::instance();
         if (args[0] == "state" && args.size() == 2) {
           auto value = parseInteger(args[1], 0, 5);
           if (!value) return fail("gps state wants 0..5");
           state.setValue("gps.state", std::to_string(*value));
           platform::journal("gps", {{"state", std::to_string(*value)}});
           return done();
         }
         if (args[0] == "nofix" && args.size() == 1) {
           // Only the fix flag changes; the latitude, longitude and satellite count from an
           // earlier fix stay stored.
           state.setValue("gps.fix", "0");
           platform::journal("gps", {{"fix", "none"}});
           return done();
         }
         if (args[0] == "fix" && (args.size() == 3 || args.size() == 4)) {
           char* end = nullptr;
           const double latitude = std::strtod(args[1].c_str(), &end);
           // Requiring *end to be the terminator rejects trailing text, so "25.0x" fails. The
           // range test also rejects "nan", as comparisons with it are false.
           const bool latitudeOk = end && !*end && latitude >= -90 && latitude <= 90;
           const double longitude = std::strtod(args[2].c_str(), &end);
           const bool longitudeOk = end && !*end && longitude >= -180 && longitude <= 180;
           // Without a fourth word the count is 8. An empty optional therefore means that a given
           // count was invalid, not that it was left out.
           auto satellites = args.size() == 4 ? parseInteger(args[3], 0, 64) : std::optional<int64_t>(8);
           if (!latitudeOk || !longitudeOk || !satellites)
             return fail("gps fix wants LAT -90..90, LON -180..180 and SATELLITES 0..64");
           // Coordinates are stored as typed, which avoids rounding them through a double. The fix
           // flag is set last, after the position and satellite count it vouches for.
           state.setValue("gps.latitude", args[1]);
           state.setValue("gps.longitude", args[2]);
           state.setValue("gps.satellites", std::to_string(*satellites));
           state.setValue("gps.fix", "1");
           platform::journal("gps",
                             {{"fix", args[1] + " " + args[2]}, platform::journalNumber("satellites", *satellites)});
           return done();
         }
         if (args[0] == "replay" && args.size() == 2) {
           // The receiver plays the NMEA 0183 log at its own pace once a program has it open.
           if (args[1].empty() || args[1].find('\n') != std::string::npos) return fail("gps replay wants a FILE");
           state.setValue("gps.replay", args[1]);
           platform::journal("gps", {{"replay", "requested"}, {"file", args[1]}});
           return done();
         }
         return fail("usage: gps state N | gps fix LAT LON [SATELLITES] | gps nofix | gps replay FILE");
       }},
      {"notify", "notify open NAME W H [X Y] [--style HEX] [--exstyle HEX] [--class C] | notify close NAME | "
                 "notify call NAME | notify hangup NAME | notify list   another program's windows over the screen",
       true, 1, 12,
       [](DeviceControl& control, const Words& args) {
         Reply lines;
         // DeviceControl interprets the subcommand and its options. An empty string means success;
         // on an error, lines already collected are discarded.
         std::string error = control.notify(args, lines);
         if (!error.empty()) return fail(error);
         return done(lines);
       }},
      {"set", "set KEY VALUE             any device value", false, 2, 2,
       [](DeviceControl&, const Words& args) {
         // Only the key is restricted; the value may hold blanks or '='.
         if (args[0].empty() || args[0].find_first_of(" =\n") != std::string::npos)
           return fail("set wants a KEY without blanks or '='");
         return setValue(args[0], args[1]);
       }},
      {"storage", "storage limit phone|card KB|none   the free space a volume reports", false, 3, 3,
       [](DeviceControl&, const Words& args) {
         if (args[0] != "limit") return fail("storage wants: limit phone|card KB|none");
         platform::Volume volume;
         if (args[1] == "phone") {
           volume = platform::Volume::PhoneMemory;
         } else if (args[1] == "card") {
           volume = platform::Volume::StorageCard;
         } else {
           return fail("storage limit wants phone or card");
         }
         // Stays empty for "none", which setFreeSpaceLimitKb() receives as no limit. That differs
         // from 0, which is a limit of zero KB.
         std::optional<uint64_t> kb;
         if (args[2] != "none") {
           // Dividing by 1024 keeps the same amount in bytes within a signed 64-bit integer.
           auto value = parseInteger(args[2], 0, INT64_MAX / 1024);
           if (!value) return fail("storage limit wants KB as a number, or none");
           kb = static_cast<uint64_t>(*value);
         }
         platform::DeviceState::instance().setFreeSpaceLimitKb(volume, kb);
         platform::journal("storage.limit", {{"volume", args[1]}, {"kb", kb ? std::to_string(*kb) : "none"}});
         return done();
       }},
      {"state", "state                     the device state", false, 0, 0,
       [](DeviceControl& control, const Words&) {
         platform::DeviceState& state = platform::DeviceState::instance();
         const char* power = state.power() == platform::PowerState::On        ? "on"
                             : state.power() == platform::PowerState::Suspend ? "suspend"
                                                                              : "off";
         // Prints "none" or a KB count, the same forms that "storage limit" accepts.
         auto limit = [&](platform::Volume volume) {
           auto kb = state.freeSpaceLimitKb(volume);
           return kb ? std::to_string(*kb) : std::string("none");
         };
         return done({std::string("running ") + (control.hasScreen() ? "yes" : "no"), std::string("power ") + power,
                      std::string("card ") + (state.cardInserted() ? "inserted" : "removed"),
                      std::string("slide ") + (state.slideOpen() ? "open" : "closed"),
                      "language " + hex(state.uiLanguage(), 4), "locale " + hex(state.userLocale(), 4),
                      "limit phone " + limit(platform::Volume::PhoneMemory),
                      "limit card " + limit(platform::Volume::StorageCard)});
       }},
      {"windows", "windows                   top-level windows, topmost first", true, 0, 0,
       [](DeviceControl& control, const Words&) {
         Reply lines;
         for (const WindowInfo& window : control.windows()) {
           // One line per window with name=value fields. Class and title are free text, so they go
           // through quoteWord(), while the handle is printed without padding. The rectangle is
           // left, top, right, bottom, not a position and size.
           lines.push_back("window hwnd=" + hex(window.handle, 1) + " class=" + quoteWord(window.className) +
                           " title=" + quoteWord(window.title) + " pid=" + std::to_string(window.processId) +
                           " visible=" + (window.visible ? "1" : "0") + " rect=" + std::to_string(window.rect.left) +
                           "," + std::to_string(window.rect.top) + "," + std::to_string(window.rect.right) + "," +
                           std::to_string(window.rect.bottom));
         }
         return done(lines);
       }},
      {"screen", "screen                    the display in use, frames presented, open message boxes", true, 0, 0,
       [](DeviceControl& control, const Words&) { return done(control.screenStatus()); }},
      {"screenshot", "screenshot FILE.png       the screen as the person sees it", true, 1, 1,
       [](DeviceControl& control, const Words& args) {
         // The journal entry follows only if no error came back, so a failed screenshot leaves no
         // record of a file.
         std::string error = control.screenshot(args[0]);
         if (!error.empty()) return fail(error);
         platform::journal("screenshot", {{"file", args[0]}});
         return done();
       }},
      {"message", "message CLASS MSG [WPARAM LPARAM]   posts a message to the window of that class", true, 2, 4,
       [](DeviceControl& control, const Words& args) {
         auto message = parseInteger(args[1], 0, 0xFFFFFFFF);
         if (!message) return fail("message wants MSG as a number");
         // The table allows two to four words, so a lone WPARAM has to be refused here.
         if (args.size() == 3) return fail("message wants both WPARAM and LPARAM, or neither");
         // Both default to zero when only the class and message are given.
         std::optional<int64_t> wParam = 0, lParam = 0;
         if (args.size() == 4) {
           // Negative numbers are accepted: -1 becomes a WPARAM with all bits set after the cast
           // to uintptr_t.
           wParam = parseInteger(args[2], INT64_MIN + 1, INT64_MAX);
           lParam = parseInteger(args[3], INT64_MIN + 1, INT64_MAX);
           if (!wParam || !lParam) return fail("message wants WPARAM and LPARAM as numbers");
         }
         std::string error = control.postMessage(args[0], static_cast<uint32_t>(*message),
                                                 static_cast<uintptr_t>(*wParam), static_cast<intptr_t>(*lParam));
         if (!error.empty()) return fail(error);
         platform::journal("message", {{"class", args[0]}, platform::journalNumber("msg", *message)});
         return done();
       }},
      {"answer",
       "answer BUTTON             answers the open message box: ok cancel abort retry ignore yes no, "
       "or an id",
       true, 1, 1,
       [](DeviceControl& control, const Words& args) {
         // These are the standard Windows button identifiers, IDOK (1) through IDNO (7).
         static const std::pair<const char*, int> buttons[] = {{"ok", 1},     {"cancel", 2}, {"abort", 3}, {"retry", 4},
                                                               {"ignore", 5}, {"yes", 6},    {"no", 7}};
         std::optional<int64_t> id;
         for (const auto& [name, value] : buttons) {
           if (args[0] == name) id = value;
         }
         // Names win; any other word is tried as a number, so "6" answers the same as "yes" and
         // custom identifiers can be sent too.
         if (!id) id = parseInteger(args[0], 1, 0xFFFF);
         if (!id) return fail("unknown button " + quoteWord(args[0]));
         std::string error = control.answerMessageBox(static_cast<int>(*id));
         if (!error.empty()) return fail(error);
         platform::journal("answer", {{"button", args[0]}});
         return done();
       }},
      {"clock", "clock manual|advance MS|system   the device clock of the running device", true, 1, 2,
       [](DeviceControl& control, const Words& args) {
         ClockMode mode;
         // Stays zero for manual and system, since only the advance branch carries an amount.
         uint64_t advance = 0;
         if (args[0] == "manual" && args.size() == 1) {
           mode = ClockMode::Manual;
         } else if (args[0] == "system" && args.size() == 1) {
           mode = ClockMode::System;
         } else if (args[0] == "advance" && args.size() == 2) {
           // Caps one step at 365 days, or 31,536,000,000 ms. The LL suffix matters because that
           // product doesn't fit in a 32-bit int.
           auto ms = parseInteger(args[1], 0, 1000LL * 3600 * 24 * 365);
           if (!ms) return fail("clock advance wants milliseconds");
           mode = ClockMode::Advance;
           advance = static_cast<uint64_t>(*ms);
         } else {
           return fail("clock wants manual, advance MS or system");
         }
         // setClock() fills this in, and the reply reports it as "now N" for all three modes.
         uint64_t now = 0;
         std::string error = control.setClock(mode, advance, now);
         if (!error.empty()) return fail(error);
         return done({"now " + std::to_string(now)});
       }},
  };
  return table;
}

}  // namespace

// The phone's key table is tried first, then a code with a 0x prefix. The size test requires
// something after the prefix, and the range leaves out 0x00 and 0xFF. Plain decimal is not
// accepted: "0xC1" works but "193" gives nullopt.
std::optional<uint8_t> keyCodeFromName(const std::string& name) {
  if (const platform::PhoneKey* key = platform::phoneKeyNamed(name)) return key->code;
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    if (auto code = parseInteger(name, 1, 0xFE)) return static_cast<uint8_t>(*code);
  }
  return std::nullopt;
}

// Splits the line and hands the words to the other overload. A tokenizer error is returned at
// once, so no verb runs on a partly read line.
std::vector<std::string> ControlCommands::run(const std::string& line) {
  Tokens tokens = tokenize(line);
  if (!tokens.error.empty()) return fail(tokens.error);
  return run(tokens.words);
}

// The argument count is checked before the screen, so "tap 5" gets the usage error even when no
// device is running. Names are compared exactly, including case. The handler receives the words
// without the verb, so its args[0] is the second word of the request.
std::vector<std::string> ControlCommands::run(const std::vector<std::string>& words) {
  if (words.empty()) return fail("empty request");
  for (const Verb& verb : verbs()) {
    if (words[0] != verb.name) continue;
    Words args(words.begin() + 1, words.end());
    if (args.size() < verb.minArgs || args.size() > verb.maxArgs) return fail("usage: " + std::string(verb.usage));
    if (verb.needsScreen && !m_control.hasScreen()) return fail("no device is running");
    return verb.run(m_control, args);
  }
  return fail("unknown verb " + quoteWord(words[0]) + " (see devicectl help)");
}

// Static, as it reads only the table: help can be printed without a DeviceControl.
std::vector<std::string> ControlCommands::usage() {
  std::vector<std::string> lines;
  for (const Verb& verb : verbs()) lines.push_back(verb.usage);
  return lines;
}

// Uses the same exact comparison as run(), so a verb known here is never answered with "unknown
// verb"; it can still fail on its arguments or for want of a screen.
bool ControlCommands::knows(const std::string& verb) {
  for (const Verb& entry : verbs()) {
    if (verb == entry.name) return true;
  }
  return false;
}

}  // namespace host
