// The send screen: its option rows, the size and length checks at their limits, the send with its busy wheel and
// 20-second watchdog on the manual clock, the failure and deletion dialogs, and the picture-message shrink.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "PhotoTestSupport.h"
#include "camera/ImageUtil.h"
#include "camera/JpegWriter.h"
#include "internal/Device.h"
#include "platform/device.h"
#include "platform/journal.h"
#include "storage/DCIM.h"
#include "platform/wstring.h"
#include "runtime/KeyManager.h"
#include "settings/PropertyIds.h"
#include "states/SendAsState.h"
#include "states/StateManager.h"
#include "ui/BusyIndicator.h"
#include "ui/DialogBox.h"
#include "ui/UI_Manager.h"

namespace {

namespace fs = std::filesystem;

// Ends in a backslash so that file names are appended directly. hostPath() maps it below the
// "root" folder of the test's device directory.
constexpr const char16_t* kPictureFolder = u"\\My Documents\\My Pictures\\Camera\\";

// What the opening screen heard, in order.
struct RecordingCreator : SendResultListener {
  // Both callbacks write into this one list, so a test can check the order across them, as in
  // "deleted <path>" before "result 1".
  std::vector<std::string> calls;
  void onSendResult(uint32_t result) override { calls.push_back("result " + std::to_string(result)); }
  void onFileDeleted(const WCHAR* path) override { calls.push_back("deleted " + platform::utf16ToUtf8(path)); }
};

// Adds nothing to State. It serves as the playback screen, as the popup screen, and as the screen
// beneath the one under test.
struct FakeScreen : State {};

struct FakePage : Widget {
  void paint(const PAINTSTRUCT&) override {}
};

// Counts what the send screen asks for and hands out a new object each time. It keeps no pointer
// to what it created, so it never frees the objects.
struct FakeServices : SendAsServices {
  int playbacks = 0;
  int pages = 0;
  // The listener passed with the latest information page, kept so a test can compare it with the
  // send screen itself.
  DialogListener* pageListener = nullptr;
  int popups = 0;
  // While false, createNotAvailablePopup() counts the request but returns null, and the send
  // screen then shows its own dialog.
  bool providePopup = false;
  State* createPlayback(const WCHAR*) override {
    ++playbacks;
    return new FakeScreen();
  }
  State* createNotAvailablePopup() override {
    ++popups;
    return providePopup ? new FakeScreen() : nullptr;
  }
  Widget* createInformationPage(const WCHAR*, bool, DialogListener* listener) override {
    ++pages;
    pageListener = listener;
    return new FakePage();
  }
};

// Appends the value with its highest byte first, the order that 3GP files use: 1000 becomes 00 00
// 03 E8.
void putU32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Builds one 3GP box: a 32-bit size, a type of four characters, then the body. The size counts its
// own 8 header bytes, so a 100-byte body is stored with size 108. Boxes nest by passing one as the
// body of another.
std::string box(const char* type, const std::string& body) {
  std::string out;
  putU32(out, static_cast<uint32_t>(body.size() + 8));
  out += type;
  return out + body;
}

// A 3GP clip of `bytes` bytes whose movie header says `seconds` long and whose track is 320 x 240; without
// `readable` it has no movie box at all.
std::string clipBytes(size_t bytes, uint32_t seconds, bool readable) {
  // The length 12 is given because the text holds zero bytes, which would otherwise end it early.
  // The literal is split because "\0" followed directly by "3" would be read as a single octal
  // escape.
  std::string ftyp = box("ftyp", std::string("3gp4\0\0\0\0" "3gp4", 12));
  // A version 0 movie header has a 100-byte body, with the timescale at offset 12 and the duration
  // at offset 16. The other fields stay zero.
  std::string mvhd(100, '\0');
  mvhd.replace(12, 4, std::string("\0\0\x03\xE8", 4));  // timescale 1000
  std::string duration;
  // The duration counts timescale units, so a 40-second clip stores 40000.
  putU32(duration, seconds * 1000);
  mvhd.replace(16, 4, duration);
  // A version 0 track header has an 84-byte body whose last 8 bytes, from offset 76, are width and
  // height.
  std::string tkhd(84, '\0');
  std::string size;
  // Width and height are 16.16 fixed-point numbers, so 320 is stored as 0x01400000.
  putU32(size, 320u << 16);
  putU32(size, 240u << 16);
  tkhd.replace(76, 8, size);
  std::string head = ftyp + (readable ? box("moov", box("mvhd", mvhd) + box("trak", box("tkhd", tkhd))) : "");
  // Fills the media box so that the whole file has the wanted size. With a movie box the head
  // takes 236 bytes, so a 10240-byte clip gets 10240 - 236 - 8 = 9996 bytes of padding. A size too
  // small for the headers gets no padding, and the file is then larger than asked.
  size_t padding = bytes > head.size() + 8 ? bytes - head.size() - 8 : 0;
  return head + box("mdat", std::string(padding, '\0'));
}

// Tests open the screen with open(), act through choose() and answer(), and read the outcome
// through top(), popupKind() and popupText(). All of these run on the event thread, where the
// screen lives. Hand-overs finish on a worker, so tests wait for them with eventually() instead of
// checking at once.
class SendAsStateTest : public PhotoFixture {
 protected:
  void SetUp() override {
    PhotoFixture::SetUp();
    // One test hides the messaging library through this value, so it is cleared before each test.
    platform::DeviceState::instance().setValue("modules.hidden", "");
    std::error_code ignored;
    // The outbox is emptied so that no test starts with what an earlier one sent. The error code
    // overload keeps a failed removal from throwing.
    fs::remove_all(platform::deviceRoot() / "outbox", ignored);
    installFakeMessaging();
  }
  // The order matters. The screens go first, while the creator and services they point to still
  // exist. Then a held hand-over is released, the script drops the gate, and the library reference
  // is given back. The gate handle is closed last, so that nothing is still waiting on it.
  void TearDown() override {
    clearStates();
    if (m_gate) {
      SetEvent(m_gate);
      // A hand-over held at the gate returns now; the worker ends its launcher.
      eventually([] { return true; });
    }
    if (m_fake) {
      m_script(0, nullptr);
      FreeLibrary(m_fake);
    }
    PhotoFixture::TearDown();
    if (m_gate) CloseHandle(m_gate);
  }

  // The scripted picture-message library, installed in the test's phone image and held loaded for the test.
  void installFakeMessaging() {
    // The variable must name the phone image. A failed assertion here counts as a fatal failure in
    // SetUp, so the test body does not run.
    const char* image = std::getenv("TAVELO_IMAGE_ROOT");
    ASSERT_NE(image, nullptr);
    fs::path windows = fs::path(image) / "Windows";
    fs::create_directories(windows);
    // A copy (the module search does not follow links out of the image), made once: the module stays mapped
    // between tests and must not be rewritten under it.
    fs::copy_file(FAKE_MESSAGING, windows / "libgetMMSCtxMenuInfo.so", fs::copy_options::skip_existing);
    // The library is loaded by its device name, although the copy in the image has a different
    // file name. The function pointers fetched below are valid only until TearDown gives this
    // reference back.
    m_fake = LoadLibraryW(u"getMMSCtxMenuInfo.dll");
    ASSERT_NE(m_fake, nullptr);
    // The exports are found by name and cast by hand, so these signatures must match those in the
    // library; the compiler cannot check them.
    m_script = reinterpret_cast<void (*)(int, HANDLE)>(GetProcAddressW(m_fake, u"fakeMessagingScript"));
    m_calls = reinterpret_cast<int (*)()>(GetProcAddressW(m_fake, u"fakeMessagingCalls"));
    m_last = reinterpret_cast<void (*)(std::u16string*, std::string*)>(GetProcAddressW(m_fake, u"fakeMessagingLast"));
    ASSERT_TRUE(m_script && m_calls && m_last);
    // Starts each test with a library that accepts messages and does not wait. The first argument
    // is the outcome, 0 for success, and the second is the event to wait for.
    m_script(0, nullptr);
  }
  // Picture-message hand-overs wait until openGate().
  void closeGate() {
    // A manual-reset event that starts unset. Once set it stays set, so later hand-overs pass too,
    // and TearDown can set it again without effect.
    m_gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_script(0, m_gate);
  }
  void openGate() { SetEvent(m_gate); }
  int pictureMessages() { return m_calls(); }
  // Returns the content the library received, and its path if asked for. Tests need these bytes
  // because a shrunk copy is already deleted when the hand-over returns.
  std::string lastMessageBytes(std::u16string* path = nullptr) {
    std::string bytes;
    m_last(path, &bytes);
    return bytes;
  }

  // Turns a device path into the host file behind it: "\Temp\a.jpg" becomes "root/Temp/a.jpg"
  // below the device directory. The leading separator is cut off because joining an absolute path
  // would replace the left side. The path must therefore start with a backslash and must not be
  // empty.
  fs::path hostPath(const std::u16string& devicePath) {
    std::string relative = platform::utf16ToUtf8(devicePath);
    for (char& c : relative)
      if (c == '\\') c = '/';
    return platform::deviceRoot() / "root" / relative.substr(1);
  }
  // A file of `bytes` bytes at the device path.
  std::u16string makeFile(const std::u16string& name, size_t bytes) { return makeFileOf(name, std::string(bytes, 'x')); }
  // Creates the folders first, as the stream would not. The temporary stream closes at the end of
  // its statement, so the file is complete when the path is returned.
  std::u16string makeFileOf(const std::u16string& name, const std::string& bytes) {
    std::u16string path = kPictureFolder + name;
    fs::create_directories(hostPath(path).parent_path());
    std::ofstream(hostPath(path), std::ios::binary) << bytes;
    return path;
  }
  // A JPEG picture of the given size.
  std::u16string makePicture(const std::u16string& name, uint32_t width, uint32_t height) {
    std::u16string path = kPictureFolder + name;
    fs::create_directories(hostPath(path).parent_path());
    // Three bytes per pixel. The cast comes first so that the product is calculated in size_t and
    // not in 32 bits.
    std::vector<BYTE> pixels(static_cast<size_t>(width) * height * 3);
    // Varied pixels keep the JPEG from shrinking to almost nothing. One test relies on a 320 x 240
    // picture taking more than 2048 bytes.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<BYTE>(i * 13);
    EXPECT_TRUE(JpegWriter::writeJpeg(path.c_str(), 80, width, height, pixels.data()));
    return path;
  }
  // The messaging client's largest message, as its settings keep it.
  void setMessagingLimit(DWORD bytes) {
    // The limit is found in two steps: the first key names the active profile, and the second key,
    // whose path ends in that name, holds the size. The profile text and the end of the second
    // path must stay the same.
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1", 0, nullptr, 0, 0, nullptr,
                    &key, nullptr);
    const char16_t profile[] = u"operator";
    // sizeof includes the closing zero character, which a REG_SZ value is expected to carry.
    RegSetValueExW(key, u"DefaultSetting", 0, REG_SZ, reinterpret_cast<const BYTE*>(profile), sizeof profile);
    RegCloseKey(key);
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Arcsoft\\ArcSoft MMS UA\\Config\\mm1\\MMSCSetting\\operator", 0,
                    nullptr, 0, 0, nullptr, &key, nullptr);
    DWORD wapType = 0;
    RegSetValueExW(key, u"WapType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&wapType), sizeof wapType);
    RegSetValueExW(key, u"WAP1SendDefaultSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&bytes), sizeof bytes);
    RegCloseKey(key);
  }

  // The screen reports to m_creator and m_services by address. The state manager takes charge of
  // the screen, so the returned pointer is good only for comparing once the screen has been
  // removed.
  SendAsState* open(const std::u16string& path, bool isVideo) {
    auto* state = new SendAsState(path.c_str(), &m_creator, isVideo, false, &m_services);
    onEventThread([&] { StateManager::GetInstance()->PushState(state); });
    m_state = state;
    return state;
  }
  // Calls the option handler directly, without going through the menu's keys or focus.
  void choose(int id) {
    onEventThread([&] { m_state->onOptionChosen(id); });
  }
  // Null when no screen is left, which is how the tests recognise that the application has ended.
  State* top() {
    return query<State*>([] { return StateManager::GetInstance()->GetTopState(); });
  }
  // Reports FREEZE_NONE whenever no popup is up, whatever kind the screen last recorded.
  DWORD popupKind() {
    return query<DWORD>([&] { return m_state->popup() ? m_state->popupKind() : SendAsState::FREEZE_NONE; });
  }
  // Gives -2 when there is no popup or when it is not a DialogBox, so a missing dialog cannot
  // match an expected text number.
  int popupText(UINT type) {
    return query<int>([&] {
      auto* dialog = dynamic_cast<DialogBox*>(m_state->popup());
      return dialog ? dialog->textOf(type) : -2;
    });
  }
  // Reports a button to the screen as its dialog would, without pressing anything in the dialog.
  void answer(UINT button) {
    onEventThread([&] { m_state->onDialogResult(button, -1, -1); });
  }
  // The built e-mail program, installed into the test's phone image (not built with the ThreadSanitizer).
  bool mailProgramBuilt() {
#if defined(MAIL_PROGRAM)
    fs::path windows = fs::path(std::getenv("TAVELO_IMAGE_ROOT")) / "Windows";
    std::error_code ignored;
    fs::copy_file(MAIL_PROGRAM, windows / "tmail", fs::copy_options::skip_existing, ignored);
    fs::permissions(windows / "tmail", fs::perms::owner_all, fs::perm_options::add, ignored);
    // The permissions call overwrites the error of the copy, so this value covers the last step
    // only. A failed copy with no earlier program in place still shows, because setting
    // permissions on a missing file fails.
    return !ignored;
#else
    return false;
#endif
  }


  RecordingCreator m_creator;
  FakeServices m_services;
  SendAsState* m_state = nullptr;
  HMODULE m_fake = nullptr;
  // Null unless the test called closeGate(); TearDown uses that to tell whether a hand-over may be
  // held.
  HANDLE m_gate = nullptr;
  void (*m_script)(int, HANDLE) = nullptr;
  int (*m_calls)() = nullptr;
  void (*m_last)(std::u16string*, std::string*) = nullptr;
};

struct OptionCase {
  const char* name;
  bool isVideo;
  std::vector<int> ids;
};

class SendAsOptionsTest : public SendAsStateTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(SendAsOptionsTest, OffersTheRowForTheKindOfFile) {
  // Ten bytes that are no real picture or clip are enough, since the rows follow from the isVideo
  // flag.
  SendAsState* state = open(makeFile(GetParam().isVideo ? u"MOV_0001.3gp" : u"DSC_0001.jpg", 10), GetParam().isVideo);
  std::vector<int> ids;
  for (const SubMenuItemSpec& item : state->items()) ids.push_back(item.id);
  // Compares the order as well as the set of rows.
  EXPECT_EQ(ids, GetParam().ids);
  // Pictures and labels as the action table gives them; the pressed picture is none.
  for (const SubMenuItemSpec& item : state->items()) {
    EXPECT_EQ(item.pressedPicture, 0u);
    switch (item.id) {
      case SendAsState::ITEM_PLAY: EXPECT_EQ(item.labelText, 8); EXPECT_EQ(item.currentPicture, 120u); break;
      case SendAsState::ITEM_EMAIL: EXPECT_EQ(item.labelText, 10); EXPECT_EQ(item.normalPicture, 116u); break;
      case SendAsState::ITEM_PICTURE_MESSAGE: EXPECT_EQ(item.labelText, 11); EXPECT_EQ(item.currentPicture, 121u); break;
      case SendAsState::ITEM_DELETE: EXPECT_EQ(item.labelText, 6); EXPECT_EQ(item.normalPicture, 111u); break;
      case SendAsState::ITEM_INFORMATION: EXPECT_EQ(item.labelText, 7); EXPECT_EQ(item.currentPicture, 199u); break;
    }
  }
  EXPECT_TRUE(query<bool>([&] {
    SubMenu* menu = state->menu();
    return menu && menu->itemCount() == GetParam().ids.size() && menu->focusIndex() == 0;
  }));
  // Starts at 9, which is neither expected value, so outputs that were left unwritten fail the
  // checks.
  UINT topCorner = 9, bottomCorner = 9;
  onEventThread([&] { KeyManager::instance()->getCornerButtons(&topCorner, &bottomCorner); });
  EXPECT_EQ(topCorner, 1u);
  EXPECT_EQ(bottomCorner, 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SendAsOptionsTest,
                         testing::Values(OptionCase{"Picture", false, {3, 5, 0, 9}},
                                         OptionCase{"Clip", true, {2, 3, 5, 0, 9}}),
                         [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// `handled` is what onKeyUp() returns. It is separate from `closes` because the camera key closes
// the screen and still returns 0, while the exit corner closes it and returns 1.
struct KeyCase {
  const char* name;
  UINT key;
  bool closes;
  UINT handled;
};

class SendAsKeysTest : public SendAsStateTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(SendAsKeysTest, ExitAndCameraKeyCloseTheScreen) {
  // A screen underneath lets the test tell a closed send screen from an application that has
  // ended, where the top would be null.
  auto* below = new FakeScreen();
  onEventThread([&] { StateManager::GetInstance()->PushState(below); });
  SendAsState* state = open(makeFile(u"DSC_0001.jpg", 10), false);
  UINT handled = query<UINT>([&] { return state->onKeyUp(GetParam().key); });
  EXPECT_EQ(handled, GetParam().handled);
  EXPECT_EQ(top(), GetParam().closes ? static_cast<State*>(below) : static_cast<State*>(state));
}

INSTANTIATE_TEST_SUITE_P(Keys, SendAsKeysTest,
                         testing::Values(KeyCase{"ExitCornerConsumed", 0xC3, true, 1},
                                         KeyCase{"CameraKeyFullPassesOn", 0xC1, true, 0},
                                         KeyCase{"CameraKeyHalfPassesOn", 0xC5, true, 0},
                                         KeyCase{"ActionKeyIgnored", 0x0D, false, 0}),
                         [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// A clip sent as a picture message against the messaging client's limit and the length limit.
struct LimitCase {
  const char* name;
  DWORD clientLimitBytes;
  size_t clipBytes;
  // In seconds. The cases that look only at the size use 0.
  uint32_t lengthLimit;
  // When false, the clip is built without its movie box, so its length cannot be read.
  bool haveLength;
  uint32_t clipSeconds;
  bool sends;
  int title;  // of the too-big notice
};

class SendAsLimitTest : public SendAsStateTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(SendAsLimitTest, ClipAgainstTheMessagingLimits) {
  const LimitCase& c = GetParam();
  setMessagingLimit(c.clientLimitBytes);
  setSetting(PROPERTY_MAX_MMS_LENGTH, c.lengthLimit);
  SendAsState* state = open(makeFileOf(u"MOV_0001.3gp", clipBytes(c.clipBytes, c.clipSeconds, c.haveLength)), true);
  choose(SendAsState::ITEM_PICTURE_MESSAGE);
  if (c.sends) {
    // The wheel and the watchdog must be there as soon as the option handler returns, before the
    // hand-over itself has finished.
    EXPECT_TRUE(query<bool>([&] { return state->busyIndicator() != nullptr && state->sendTimer() != nullptr; }));
    EXPECT_EQ(popupKind(), SendAsState::FREEZE_NONE);
    EXPECT_TRUE(eventually([&] { return pictureMessages() == 1; }));
    return;
  }
  EXPECT_EQ(popupKind(), SendAsState::FREEZE_TOO_BIG);
  EXPECT_EQ(popupText(DIALOG_TITLE), c.title);
  EXPECT_EQ(popupText(DIALOG_BODY), 163);
  EXPECT_FALSE(query<bool>([&] { return state->isSending(); }));
  // Up for 3 s, then the menu is back.
  advance(2900);
  EXPECT_EQ(popupKind(), SendAsState::FREEZE_TOO_BIG);
  // Brings the total to 3100 ms, just past the notice's three seconds.
  advance(200);
  EXPECT_EQ(popupKind(), SendAsState::FREEZE_NONE);
  EXPECT_EQ(top(), state);
  EXPECT_EQ(pictureMessages(), 0);
}

// This is 307700 bytes, and 307700 / 1024 gives 300. A clip of 300 * 1024 bytes is therefore
// exactly at the limit and passes, while 301 * 1024 is refused.
constexpr DWORD kLimit = 300 * 1024 + 500;  // 300 KB once truncated
// A client limit of 1023 bytes becomes 0 KB when truncated and counts as no limit, just like 0. A
// size refusal has title 128 when no length limit is set and the length is unreadable, but 129
// when a limit is set and the length is known. A clip exactly at the length limit still goes.
INSTANTIATE_TEST_SUITE_P(
    Limits, SendAsLimitTest,
    testing::Values(
        LimitCase{"SizeBelowLimit", kLimit, 299 * 1024, 0, false, 0, true, 0},
        LimitCase{"SizeAtLimitInKB", kLimit, 300 * 1024, 0, false, 0, true, 0},
        LimitCase{"SizeOneKBAboveIsError", kLimit, 301 * 1024, 0, false, 0, false, 128},
        LimitCase{"ClientLimitBelow1024BytesDisablesTheCheck", 1023, 2000 * 1024, 0, false, 0, true, 0},
        LimitCase{"NoClientLimitDisablesTheCheck", 0, 2000 * 1024, 0, false, 0, true, 0},
        LimitCase{"LengthBelowLimit", kLimit, 10 * 1024, 30, true, 29, true, 0},
        LimitCase{"LengthAtLimit", kLimit, 10 * 1024, 30, true, 30, true, 0},
        LimitCase{"LengthAboveLimitIsFailure", kLimit, 10 * 1024, 30, true, 40, false, 129},
        LimitCase{"UnreadableLengthPassesTheLengthCheck", kLimit, 10 * 1024, 30, false, 0, true, 0},
        LimitCase{"LengthFineButTooBigIsFailure", kLimit, 301 * 1024, 30, true, 10, false, 129}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST_F(SendAsStateTest, PictureGoesAsPictureMessageWithoutSizeCheckAndTheWatchdogClosesTheApplication) {
  setMessagingLimit(2048);  // 2 KB: a clip of this size would be refused
  std::u16string path = makePicture(u"DSC_0001.jpg", 320, 240);
  // Proves that the picture really exceeds the limit; otherwise its being sent would not show that
  // pictures skip the size check.
  ASSERT_GT(fs::file_size(hostPath(path)), 2048u);
  SendAsState* state = open(path, false);
  choose(SendAsState::ITEM_PICTURE_MESSAGE);
  EXPECT_TRUE(query<bool>([&] { return state->busyIndicator() && state->menu(); }));
  UINT topCorner = 9, bottomCorner = 9;
  onEventThread([&] { KeyManager::instance()->getCornerButtons(&topCorner, &bottomCorner); });
  EXPECT_EQ(topCorner, 0u);
  EXPECT_EQ(bottomCorner, 0u);
  // The hand-over succeeds: the wheel stays, and the application ends when the watchdog fires.
  ASSERT_TRUE(eventually([&] { return !state->isSending(); }));
  EXPECT_EQ(popupKind(), SendAsState::FREEZE_NONE);
  EXPECT_EQ(pictureMessages(), 1);
  std::u16string given;
  lastMessageBytes(&given);
  EXPECT_EQ(given, path);
  EXPECT_TRUE(query<bool>([&] { return state->busyIndicator() != nullptr; }));
  // The watchdog counts from the choice of the option. At 19900 ms the screen must still be up,
  // and the next 100 ms complete the 20 seconds. A finished hand-over does not stop the count.
  advance(19900, 1000);
  EXPECT_EQ(top(), state);
  advance(100);
  EXPECT_EQ(top(), nullptr);
}

TEST_F(SendAsStateTest, FailedHandOverShowsFailureAndTheMenuAndStillClosesTwentySecondsAfterTheStart) {
  SendAsState* state = open(makePicture(u"DSC_0002.jpg", 320, 240), false);
  // The file vanishes before the hand-over: nothing is sent.
  fs::remove(hostPath(std::u16string(kPictureFolder) + u"DSC_0002.jpg"));
  // The screen was opened while the file existed, so the failure comes from the hand-over and
  // arrives later from the worker.
  choose(SendAsState::ITEM_EMAIL);
  ASSERT_TRUE(eventually([&] { return state->popup() != nullptr; }));
  EXPECT_EQ(popupKind(), SendAsState::FREEZE_SEND_FAIL);
  EXPECT_EQ(popupText(DIALOG_TITLE), 129);
  EXPECT_EQ(popupText(DIALOG_BODY), 157);
  answer(DIALOG_OK);
  EXPECT_EQ(popupKind(), SendAsState::FREEZE_NONE);
  // The menu is back with its corner button.
  EXPECT_TRUE(query<bool>([&] { return state->menu() != nullptr; }));
  UINT topCorner = 9, bottomCorner = 9;
  onEventThread([&] { KeyManager::instance()->getCornerButtons(&topCorner, &bottomCorner); });
  EXPECT_EQ(topCorner, 1u);
  // The manual clock has not moved since the option was chosen, so this still counts from the
  // start of the send. Neither the failure nor the closed dialog stops the watchdog.
  advance(19900, 1000);
  EXPECT_EQ(top(), state);
  advance(100);
  EXPECT_EQ(top(), nullptr);
}

TEST_F(SendAsStateTest, PictureMessageThatTheLibraryRefusesShowsFailure) {
  // Makes the library answer with an error. The call is still counted, which sets this case apart
  // from a vanished file, where the library is never reached.
  m_script(5, nullptr);
  SendAsState* state = open(makePicture(u"DSC_0008.jpg", 320, 240), false);
  choose(SendAsState::ITEM_PICTURE_MESSAGE);
  ASSERT_TRUE(eventually([&] { return state->popup() != nullptr; }));
  EXPECT_EQ(popupKind(), SendAsState::FREEZE_SEND_FAIL);
  EXPECT_EQ(pictureMessages(), 1);
}

TEST_F(SendAsStateTest, HandOverThatHangsDoesNotHoldTheEventThreadWhenTheWatchdogEndsTheApplication) {
  closeGate();
  open(makePicture(u"DSC_0003.jpg", 320, 240), false);
  choose(SendAsState::ITEM_PICTURE_MESSAGE);
  // The library counts a message before it waits at the gate, so 1 means that the worker is now
  // held inside the call.
  ASSERT_TRUE(eventually([&] { return pictureMessages() == 1; }));
  advance(19900, 1000);
  EXPECT_NE(top(), nullptr);
  advance(100);
  // The screen went although its hand-over still hangs: the event thread did not wait for it.
  EXPECT_EQ(top(), nullptr);
  // The removed screen must really be deleted too, not kept waiting until the hand-over returns.
  EXPECT_TRUE(eventually([] { return !StateManager::GetInstance()->deletionPending(); }));
  // The hand-over returns later and its launcher goes with it (the sanitizer build reports a leak otherwise).
  openGate();
}

TEST_F(SendAsStateTest, PictureMessageOfALargePictureSendsItsShrinkIntoTheBox) {
  std::u16string path = makePicture(u"DSC_0004.jpg", 1600, 1200);
  // Calls the hand-over directly on the test's thread, without a screen, so its effects can be
  // checked as soon as it returns.
  ASSERT_TRUE(SendAsState::pictureMessageHandOver(path.c_str()));
  std::u16string given;
  std::string sent = lastMessageBytes(&given);
  // A copy under the picture's own name.
  EXPECT_EQ(given, u"\\Temp\\DSC_0004.jpg");
  // Writes the received bytes back to a device file, because ImageUtil measures pictures by device
  // path.
  std::ofstream(hostPath(u"\\part.jpg"), std::ios::binary) << sent;
  ImageUtil images;
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(images.getImageSize(u"\\part.jpg", &width, &height));
  // Both sides shrink by the same factor, 1600 / 640 = 1200 / 480 = 2.5, so the proportions are
  // kept.
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
  // The shrunk copy is gone, the picture itself untouched.
  EXPECT_FALSE(fs::exists(hostPath(u"\\Temp\\DSC_0004.jpg")));
  ASSERT_TRUE(images.getImageSize(path.c_str(), &width, &height));
  EXPECT_EQ(width, 1600u);
}

TEST_F(SendAsStateTest, SmallPictureGoesAsItIs) {
  // Exactly the size of the box, the largest picture of this shape that needs no shrinking.
  std::u16string path = makePicture(u"DSC_0005.jpg", 640, 480);
  std::ifstream original(hostPath(path), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(original)), {});
  ASSERT_TRUE(SendAsState::pictureMessageHandOver(path.c_str()));
  std::u16string given;
  // Equal bytes show that the picture was not even compressed again at the same size.
  EXPECT_EQ(lastMessageBytes(&given), bytes);
  EXPECT_EQ(given, path);
}

// A missing file or a null path is refused before the library is called, so the count stays at 0.
TEST_F(SendAsStateTest, VanishedFileIsNotHandedOver) {
  EXPECT_FALSE(SendAsState::pictureMessageHandOver(u"\\My Documents\\gone.jpg"));
  EXPECT_FALSE(SendAsState::emailHandOver(u"\\My Documents\\gone.jpg"));
  EXPECT_FALSE(SendAsState::sendPictureMessage(nullptr));
  EXPECT_EQ(pictureMessages(), 0);
}

TEST_F(SendAsStateTest, MissingMessagingLibraryShowsNotAvailableAndSendsNothing) {
  platform::DeviceState::instance().setValue("modules.hidden", "getMMSCtxMenuInfo");
  SendAsState* state = open(makePicture(u"DSC_0006.jpg", 320, 240), false);
  choose(SendAsState::ITEM_PICTURE_MESSAGE);
  // The application's popup is asked for first. It returns null here, so the screen falls back to
  // its own dialog.
  EXPECT_EQ(m_services.popups, 1);
  EXPECT_EQ(popupKind(), SendAsState::FREEZE_NOT_AVAILABLE);
  EXPECT_EQ(popupText(DIALOG_TITLE), 132);
  EXPECT_EQ(popupText(DIALOG_BODY), 160);
  EXPECT_FALSE(query<bool>([&] { return state->isSending(); }));
  advance(3000, 500);
  EXPECT_EQ(popupKind(), SendAsState::FREEZE_NONE);
  // With the popup screen of the application, that screen is pushed instead.
  m_services.providePopup = true;
  choose(SendAsState::ITEM_PICTURE_MESSAGE);
  EXPECT_NE(top(), state);
  EXPECT_EQ(pictureMessages(), 0);
}

TEST_F(SendAsStateTest, DeleteAsksFirstThenDeletesAndTellsTheCreatorInOrder) {
  std::u16string path = makePicture(u"DSC_0007.jpg", 320, 240);
  auto* below = new FakeScreen();
  onEventThread([&] { StateManager::GetInstance()->PushState(below); });
  SendAsState* state = open(path, false);
  choose(SendAsState::ITEM_DELETE);
  EXPECT_EQ(popupKind(), SendAsState::FREEZE_TRASH_BUTTON);
  EXPECT_EQ(popupText(DIALOG_BODY), 150);
  // Declining must leave both the file and the screen as they were.
  answer(DIALOG_NO);
  EXPECT_EQ(popupKind(), SendAsState::FREEZE_NONE);
  EXPECT_TRUE(fs::exists(hostPath(path)));
  EXPECT_EQ(top(), state);
  choose(SendAsState::ITEM_DELETE);
  answer(DIALOG_YES);
  EXPECT_FALSE(fs::exists(hostPath(path)));
  // The creator hears of the deleted file first and of the result afterwards, once each.
  EXPECT_EQ(m_creator.calls, (std::vector<std::string>{"deleted " + platform::utf16ToUtf8(path), "result 1"}));
  EXPECT_EQ(top(), below);
}

TEST_F(SendAsStateTest, DeletionThatFailsShowsTheErrorForThreeSecondsThenCloses) {
  // A folder under the picture's name cannot be deleted as a file.
  std::u16string path = std::u16string(kPictureFolder) + u"MOV_0009.3gp";
  // The inner folder also keeps the outer one from being empty, so it could not be removed as an
  // empty folder either.
  fs::create_directories(hostPath(path) / "inside");
  SendAsState* state = open(path, true);
  choose(SendAsState::ITEM_DELETE);
  EXPECT_EQ(popupText(DIALOG_BODY), 151);
  answer(DIALOG_YES);
  EXPECT_EQ(popupKind(), SendAsState::FREEZE_TRASH_FAIL);
  EXPECT_EQ(popupText(DIALOG_TITLE), 128);
  advance(2900);
  EXPECT_EQ(top(), state);
  // The creator is told nothing while the error is showing. Its result comes when the notice
  // closes, and without a "deleted" entry, since nothing was deleted.
  EXPECT_TRUE(m_creator.calls.empty());
  advance(200);
  EXPECT_EQ(m_creator.calls, (std::vector<std::string>{"result 1"}));
  EXPECT_NE(top(), state);
}

TEST_F(SendAsStateTest, TooBigNoticeClosedByItsButtonLeavesTheNextPopupAlone) {
  setMessagingLimit(10 * 1024);
  SendAsState* state = open(makeFile(u"MOV_0002.3gp", 50 * 1024), true);
  choose(SendAsState::ITEM_PICTURE_MESSAGE);
  ASSERT_EQ(popupKind(), SendAsState::FREEZE_TOO_BIG);
  answer(DIALOG_OK);
  // Closing the notice by hand must also end its three-second timer, or that timer would later
  // close whichever popup is up.
  EXPECT_EQ(query<HANDLE>([&] { return state->popupTimer(); }), nullptr);
  choose(SendAsState::ITEM_DELETE);
  // Runs past the time at which the old notice would have closed; the deletion question must still
  // be there.
  advance(3500, 500);
  EXPECT_EQ(popupKind(), SendAsState::FREEZE_TRASH_BUTTON);
  EXPECT_EQ(top(), state);
}

TEST_F(SendAsStateTest, PlayPushesThePlaybackScreenUnlessAPlayerExists) {
  SendAsState* state = open(makeFile(u"MOV_0003.3gp", 100), true);
  choose(SendAsState::ITEM_PLAY);
  EXPECT_EQ(m_services.playbacks, 1);
  State* player = top();
  EXPECT_NE(player, state);
  // The send screen remembers the playback screen it pushed, which lets it take that screen along
  // when it is removed.
  EXPECT_EQ(query<State*>([&] { return state->player(); }), player);
  // Removing the send screen takes the playback screen above it too.
  onEventThread([&] { StateManager::GetInstance()->RemoveState(state); });
  EXPECT_EQ(top(), nullptr);
}

TEST_F(SendAsStateTest, InformationPageHoldsTheMenuUntilItIsClosed) {
  SendAsState* state = open(makePicture(u"DSC_0009.jpg", 320, 240), false);
  choose(SendAsState::ITEM_INFORMATION);
  EXPECT_EQ(m_services.pages, 1);
  // The send screen listens to the page itself, so the page's OK arrives at the same handler as a
  // dialog's button.
  EXPECT_EQ(m_services.pageListener, static_cast<DialogListener*>(state));
  EXPECT_EQ(popupKind(), SendAsState::FREEZE_INFORMATION_BUTTON);
  EXPECT_FALSE(query<bool>([&] { return state->menu()->acceptingInput(); }));
  answer(DIALOG_OK);
  EXPECT_EQ(popupKind(), SendAsState::FREEZE_NONE);
  EXPECT_TRUE(query<bool>([&] { return state->menu()->acceptingInput(); }));
  // A file whose information cannot be had gets no page.
  fs::remove(hostPath(std::u16string(kPictureFolder) + u"DSC_0009.jpg"));
  choose(SendAsState::ITEM_INFORMATION);
  // The count stays at 1: no second page was asked for.
  EXPECT_EQ(m_services.pages, 1);
  EXPECT_EQ(popupKind(), SendAsState::FREEZE_NONE);
}

TEST_F(SendAsStateTest, EmailOnlyForPicturesAndClipsOfTheCamera) {
  SendAsState* state = open(makeFile(u"notes.txt", 100), false);
  choose(SendAsState::ITEM_EMAIL);
  // Neither a worker nor a wheel was started, so the file type is checked before the send begins.
  EXPECT_FALSE(query<bool>([&] { return state->isSending() || state->busyIndicator() != nullptr; }));
  // The comparison ignores case. A name shorter than the extension and a null path both give
  // false.
  EXPECT_TRUE(SendAsState::hasExtension(u"\\a\\DSC_0001.JPG", u"jpg"));
  EXPECT_FALSE(SendAsState::hasExtension(u"pg", u"jpg"));
  EXPECT_FALSE(SendAsState::hasExtension(nullptr, u"jpg"));
}

// Escapes just quotation marks and backslashes, which is enough for these paths: "\My Documents"
// becomes "\\My Documents" as in the journal.
std::string jsonEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The e-mail program's hand-over journaled for exactly this one attachment, within ten seconds.
bool mailHandOverJournaled(const std::string& path) {
  // The closing quotation mark and the count of 1 are part of the search text. A name split into
  // several attachments, or one with something added, does not match.
  const std::string wanted = "\"attachments\":\"" + jsonEscaped(path) + "\",\"count\":1,";
  // Uses real time, not the manual clock, because the e-mail program writes its entry in its own
  // time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // Opened again in each round, so lines added since the last look are read as well.
    std::ifstream in(platform::journalPath());
    std::string line;
    while (std::getline(in, line)) {
      // All three parts must be on the same line. The empty "ignored" field shows that no piece of
      // the name was left over as an unknown argument.
      if (line.find("\"program\":\"tmail\"") != std::string::npos && line.find(wanted) != std::string::npos &&
          line.find("\"ignored\":\"\"") != std::string::npos)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

struct DefaultName {
  const char* name;
  const char16_t* fileName;
  bool accepted;  // by the capture request
};

class EmbeddedCaptureNameTest : public SendAsStateTest, public testing::WithParamInterface<DefaultName> {};

// Another program's capture request names the file; the picture it gives reaches the e-mail program as the one
// attachment, whatever the name holds, or the name is refused before anything is written.
TEST_P(EmbeddedCaptureNameTest, DefaultNameReachesTheMailProgramAsOneArgumentOrIsRefused) {
  WCHAR path[MAX_PATH] = {};
  DcimResult result = query<DcimResult>([&] {
    // The request name is held by the shared DCIM instance. It is cleared again within the same
    // event-thread call, so that it cannot affect later file names.
    DCIM::instance()->setCaptureRequestName(u"\\My Documents", GetParam().fileName);
    DcimResult answer = DCIM::instance()->getNextFileName(DCIM_KIND_PICTURE, path, MAX_PATH);
    DCIM::instance()->setCaptureRequestName(nullptr, nullptr);
    return answer;
  });
  if (!GetParam().accepted) {
    EXPECT_EQ(result, DCIM_INVALID_ARGUMENT);
    return;
  }
  ASSERT_EQ(result, DCIM_OK);
  EXPECT_EQ(std::u16string(path), std::u16string(u"\\My Documents\\") + GetParam().fileName);
  // The naming checks above run in every configuration; only the part that needs the program is
  // skipped.
  if (!mailProgramBuilt()) GTEST_SKIP() << "the e-mail program is not built in this configuration";
  // Starts with the two bytes that open a JPEG. The blank after \xD8 also ends the escape, which
  // would otherwise take in any hex digits that followed.
  std::ofstream(hostPath(path), std::ios::binary) << "\xFF\xD8 picture";
  ASSERT_TRUE(SendAsState::emailHandOver(path));
  EXPECT_TRUE(mailHandOverJournaled(platform::utf16ToUtf8(path)));
}

// The accepted names hold characters that are legal in Windows file names, even where a command
// line would read them specially. The refused ones hold a quotation mark, a pipe or a redirection
// sign, which such names cannot contain, or a path that leaves the folder.
INSTANTIATE_TEST_SUITE_P(
    Names, EmbeddedCaptureNameTest,
    testing::Values(DefaultName{"Blanks", u"my shot.jpg", true},
                    DefaultName{"SwitchInside", u"x -attach secret.jpg", true},
                    DefaultName{"ShellCharacters", u"a&b;c$(d)`e`'f^g%h!.jpg", true},
                    DefaultName{"LeadingDash", u"-attach.jpg", true},
                    DefaultName{"QuotationMark", u"x\" -attach \"secret.jpg", false},
                    DefaultName{"Pipe", u"a|b.jpg", false},
                    DefaultName{"Redirection", u"a>b.jpg", false},
                    DefaultName{"FolderEscape", u"..\\escape.jpg", false}),
    [](const testing::TestParamInfo<DefaultName>& info) { return std::string(info.param.name); });

}  // namespace
