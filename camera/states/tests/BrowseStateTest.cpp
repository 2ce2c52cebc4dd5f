// The album: opening it, stepping by keys and by taps with the position text, files that cannot be decoded,
// deletion, the empty album, the card coming and going, the send key, the properties page reached through the
// send screen, and the way back to the capture screens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PhotoTestSupport.h"
#include "camera/JpegWriter.h"
#include "internal/Device.h"
#include "runtime/KeyManager.h"
#include "settings/Settings.h"
#include "states/AppSendServices.h"
#include "states/BrowseState.h"
#include "states/MovieState.h"
#include "states/PhotoState.h"
#include "states/SendAsState.h"
#include "states/StateManager.h"
#include "storage/DCIM.h"
#include "testsupport/TestDevice.h"
#include "ui/MediaInfoView.h"
#include "ui/UI_Manager.h"

namespace {

// The device spelling of the folder that host() spells for the host file system. Both must name
// the same directory: files are written and compared through this one and checked for existence
// through the other.
constexpr const char16_t* kFolder = u"\\My Documents\\My Pictures\\Camera\\100TAVLO";

// A screen that adds nothing to State. It lies under the album so that the stack is not empty when
// the album leaves, and it also plays the send screen where a test needs only something on top.
class BottomState : public State {};

// Runs the album on a real screen stack. The test body runs outside the event thread, so it
// touches screens only through onEventThread(), query() or eventually(). Files have to be in the
// folder before open(), since the album lists them when it opens.
class BrowseStateTest : public PhotoFixture {
 protected:
  void SetUp() override {
    PhotoFixture::SetUp();
    // The factory is static and outlives a test, so it is cleared here and again in TearDown().
    // With null the send key does nothing.
    BrowseState::setSendScreenFactory(nullptr);
    // Mode 0 is photo, so the camera key leads to the photo screen unless a test sets the mode to
    // 1 before opening the album.
    setSetting(PROPERTY_MODE, 0);
    onEventThread([&] {
      bottom = new BottomState();
      StateManager::GetInstance()->PushState(bottom);
    });
  }
  void TearDown() override {
    PhotoFixture::TearDown();
    BrowseState::setSendScreenFactory(nullptr);
    SendAsState::setDefaultServices(nullptr);
  }
  // Each UTF-16 unit is cut to one char, which is right only for ASCII names such as the ones used
  // here.
  static std::filesystem::path host(const std::u16string& name) {
    std::string narrow(name.begin(), name.end());
    return platform::deviceRoot() / "root" / "My Documents" / "My Pictures" / "Camera" / "100TAVLO" / narrow;
  }
  // Writes a picture that really decodes and returns its device path. The check is EXPECT_TRUE
  // because the ASSERT macros return without a value and so do not compile in a function that
  // returns one.
  static std::u16string jpeg(const std::u16string& name) {
    std::filesystem::create_directories(host(name).parent_path());
    // Three bytes a pixel: 64 * 48 * 3 = 9216 bytes of one flat grey.
    std::vector<BYTE> pixels(64 * 48 * 3, 0x80);
    std::u16string path = std::u16string(kFolder) + u"\\" + name;
    EXPECT_TRUE(JpegWriter::writeJpeg(path.c_str(), 80, 64, 48, pixels.data()));
    return path;
  }
  // Writes any content under a picture or clip name, for files that are listed but need not
  // decode.
  static std::u16string bytes(const std::u16string& name, const std::string& content) {
    std::filesystem::create_directories(host(name).parent_path());
    testsupport::writeFile(host(name), content);
    return std::u16string(kFolder) + u"\\" + name;
  }
  // Opens the album over the bottom screen and waits for its list.
  void open() {
    onEventThread([&] {
      album = new BrowseState(&camera);
      StateManager::GetInstance()->PushState(album);
    });
    // A failed ASSERT leaves only open(), not the test that called it, so the test body still goes
    // on after a timeout here.
    ASSERT_TRUE(settled());
  }
  // Loading ends some time after the call that started it, so wait here before looking at the
  // picture, the path or the send corner. eventually() already asks on the event thread, so the
  // condition needs no query() around it.
  bool settled() {
    return eventually([&] { return !album->busyShown(); });
  }
  State* top() {
    return query<State*>([] { return StateManager::GetInstance()->GetTopState(); });
  }
  std::string counter() {
    return query<std::string>([&] {
      // Zeroed first, so the result is an empty string when no position text is written, as the
      // empty album test expects.
      WCHAR text[32] = {};
      album->review()->counterText(text, 32);
      std::u16string wide(text);
      return std::string(wide.begin(), wide.end());
    });
  }
  std::u16string currentPath() {
    return query<std::u16string>([&] {
      auto slot = album->buffer() ? album->buffer()->current() : nullptr;
      // The path is copied while still on the event thread, so the test keeps no pointer into a
      // slot the album may reuse. No buffer or no current slot gives an empty path.
      return slot ? std::u16string(slot->path) : std::u16string();
    });
  }
  // Top button first, then bottom; 0 stands for no button.
  std::pair<UINT, UINT> corners() {
    UINT top = 0, bottom = 0;
    onEventThread([&] { KeyManager::instance()->getCornerButtons(&top, &bottom); });
    return {top, bottom};
  }
  // Calls the album's handlers directly, so no other listener hears the key. Both calls share one
  // run on the event thread: if the key down removes the album, the key up still reaches a live
  // object, because the stack deletes removed screens later.
  void key(UINT code) {
    onEventThread([&] {
      album->onKeyDown(code);
      album->onKeyUp(code);
    });
  }
  // Through the key manager, so that every listener hears the key in the order the screens registered.
  void post(UINT code) {
    onEventThread([&] {
      KeyManager::instance()->setInputEnabled(TRUE);
      KeyManager::instance()->postKeyDown(code);
      KeyManager::instance()->postKeyUp(code);
    });
  }
  void postTap(int x, int y) {
    onEventThread([&] {
      KeyManager::instance()->setInputEnabled(TRUE);
      KeyManager::instance()->postTouch(KeyManager::TouchDown, x, y);
      KeyManager::instance()->postTouch(KeyManager::TouchUp, x, y);
    });
  }
  // Taps the middle of the zone, again straight on the album: a zone from 100 to 200 is hit at
  // 150.
  void tap(const RECT& zone) {
    const int x = (zone.left + zone.right) / 2;
    const int y = (zone.top + zone.bottom) / 2;
    onEventThread([&] {
      album->onTouchDown(x, y);
      album->onTouchUp(x, y);
    });
  }

  // The stack owns both screens once they are pushed, so they are never deleted here. A test whose
  // screen has left the stack sets the pointer to null, since the object may be gone at any time
  // after that.
  BottomState* bottom = nullptr;
  BrowseState* album = nullptr;
};

TEST_F(BrowseStateTest, AnEmptyAlbumShowsTheEmptyListMessageAndOnlyTheCloseButton) {
  open();
  EXPECT_EQ(query<int>([&] { return album->count(); }), 0);
  EXPECT_EQ(query<int>([&] { return album->review()->messageText(); }), ReviewWidget::kEmptyListText);
  EXPECT_EQ(counter(), "");
  EXPECT_EQ(corners(), std::make_pair(BrowseState::kTopCornerClose, 0u));
  // Stepping in an empty album does nothing.
  key(VK_RIGHT);
  EXPECT_FALSE(query<bool>([&] { return album->busyShown(); }));
}

struct Step {
  const char* name;
  bool byTouch;
};

// Runs the same walk by keys and by taps, so both ways of stepping must give the same positions.
class Stepping : public BrowseStateTest, public ::testing::WithParamInterface<Step> {
 protected:
  void next() {
    if (GetParam().byTouch) tap(ReviewWidget::kNextZone);
    else key(VK_RIGHT);
  }
  void previous() {
    if (GetParam().byTouch) tap(ReviewWidget::kPreviousZone);
    else key(VK_LEFT);
  }
};

TEST_P(Stepping, GoesRoundTheAlbumWithThePositionTextAndTheSendCornerWhenThePictureIsUp) {
  jpeg(u"DSC_0001.jpg");
  jpeg(u"DSC_0002.jpg");
  jpeg(u"DSC_0003.jpg");
  open();
  // The newest first.
  EXPECT_EQ(counter(), "3/3");
  EXPECT_EQ(currentPath(), std::u16string(kFolder) + u"\\DSC_0003.jpg");
  EXPECT_EQ(corners(), std::make_pair(BrowseState::kTopCornerClose, BrowseState::kBottomCornerSend));
  // The album opens at 3/3, so the first step already wraps to 1/3, and the fourth wraps once
  // more.
  const std::vector<std::string> forward{"1/3", "2/3", "3/3", "1/3"};
  for (const std::string& expected : forward) {
    next();
    // The number shows at once, the send corner only once the picture is up.
    EXPECT_EQ(counter(), expected);
    ASSERT_TRUE(settled());
    EXPECT_EQ(counter(), expected);
    EXPECT_EQ(corners(), std::make_pair(BrowseState::kTopCornerClose, BrowseState::kBottomCornerSend));
  }
  // The loop ended at 1/3, so this step crosses the start of the list to 3/3 and the next one
  // reaches 2/3.
  previous();
  ASSERT_TRUE(settled());
  EXPECT_EQ(counter(), "3/3");
  previous();
  ASSERT_TRUE(settled());
  EXPECT_EQ(counter(), "2/3");
  EXPECT_EQ(currentPath(), std::u16string(kFolder) + u"\\DSC_0002.jpg");
  EXPECT_FALSE(query<bool>([&] { return album->review()->showsNoPreview(); }));
}

INSTANTIATE_TEST_SUITE_P(Album, Stepping, ::testing::Values(Step{"Keys", false}, Step{"Taps", true}),
                         [](const ::testing::TestParamInfo<Step>& info) { return info.param.name; });

struct BadFile {
  const char* name;
  // A std::string rather than a C string, because the truncated header holds a zero byte and needs
  // its explicit length of 10; otherwise it would end after four bytes.
  std::string content;
};

class UndecodablePicture : public BrowseStateTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(UndecodablePicture, ShowsThePlaceholderAndBrowsingGoesOn) {
  jpeg(u"DSC_0001.jpg");
  // The bad file has the higher number, so the album opens on it at 2/2. One step wraps to the
  // good picture at 1/2, where the placeholder must be gone again.
  bytes(u"DSC_0002.jpg", GetParam().content);
  open();
  EXPECT_EQ(counter(), "2/2");
  EXPECT_TRUE(query<bool>([&] { return album->review()->showsNoPreview(); }));
  key(VK_RIGHT);
  ASSERT_TRUE(settled());
  EXPECT_EQ(counter(), "1/2");
  EXPECT_FALSE(query<bool>([&] { return album->review()->showsNoPreview(); }));
}

INSTANTIATE_TEST_SUITE_P(Album, UndecodablePicture,
                         ::testing::Values(BadFile{"Empty", ""}, BadFile{"NotAJpeg", "just some text"},
                                           BadFile{"Truncated", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)}),
                         [](const ::testing::TestParamInfo<BadFile>& info) { return info.param.name; });

TEST_F(BrowseStateTest, ADeletedItemGoesFromTheFolderAndTheList) {
  jpeg(u"DSC_0001.jpg");
  jpeg(u"DSC_0002.jpg");
  jpeg(u"DSC_0003.jpg");
  open();
  key(VK_RIGHT);
  // Sent without waiting for the first picture to load; both steps must count, from 3/3 over 1/3
  // to 2/3.
  key(VK_RIGHT);
  ASSERT_TRUE(settled());
  ASSERT_EQ(counter(), "2/3");
  // Called through the listener interface, as a send screen would. The path is null, so the album
  // has to act on its current item, here DSC_0002.
  onEventThread([&] { static_cast<SendResultListener*>(album)->onFileDeleted(nullptr); });
  ASSERT_TRUE(settled());
  EXPECT_FALSE(std::filesystem::exists(host(u"DSC_0002.jpg")));
  EXPECT_TRUE(std::filesystem::exists(host(u"DSC_0001.jpg")));
  EXPECT_TRUE(std::filesystem::exists(host(u"DSC_0003.jpg")));
  EXPECT_EQ(query<int>([&] { return album->count(); }), 2);
  EXPECT_NE(currentPath(), std::u16string(kFolder) + u"\\DSC_0002.jpg");
}

TEST_F(BrowseStateTest, AFileTheSendScreenDeletedAlreadyLeavesTheOthersInTheList) {
  jpeg(u"DSC_0001.jpg");
  jpeg(u"DSC_0002.jpg");
  jpeg(u"DSC_0003.jpg");
  open();
  ASSERT_EQ(currentPath(), std::u16string(kFolder) + u"\\DSC_0003.jpg");
  onEventThread([&] {
    // The file is gone before the album is told, both in one run on the event thread. The album
    // must then drop the entry only, and not delete a neighbour in its place.
    DCIM::instance()->deleteMediaFile((std::u16string(kFolder) + u"\\DSC_0003.jpg").c_str());
    static_cast<SendResultListener*>(album)->onFileDeleted(nullptr);
  });
  ASSERT_TRUE(settled());
  EXPECT_EQ(query<int>([&] { return album->count(); }), 2);
  EXPECT_TRUE(std::filesystem::exists(host(u"DSC_0001.jpg")));
  EXPECT_TRUE(std::filesystem::exists(host(u"DSC_0002.jpg")));
  EXPECT_EQ(corners(), std::make_pair(BrowseState::kTopCornerClose, BrowseState::kBottomCornerSend));
}

TEST_F(BrowseStateTest, TheLastItemDeletedLeavesTheEmptyAlbum) {
  jpeg(u"DSC_0001.jpg");
  open();
  onEventThread([&] { static_cast<SendResultListener*>(album)->onFileDeleted(nullptr); });
  ASSERT_TRUE(settled());
  EXPECT_FALSE(std::filesystem::exists(host(u"DSC_0001.jpg")));
  EXPECT_EQ(query<int>([&] { return album->review()->messageText(); }), ReviewWidget::kEmptyListText);
  EXPECT_EQ(corners(), std::make_pair(BrowseState::kTopCornerClose, 0u));
}

TEST_F(BrowseStateTest, ACardChangeRebuildsTheListAndClosesTheScreenOnTop) {
  jpeg(u"DSC_0001.jpg");
  open();
  ASSERT_EQ(counter(), "1/1");
  static std::u16string sentPath;
  BrowseState::setSendScreenFactory(
      [](const WCHAR* path, SendResultListener*, uint32_t, uint32_t) -> State* {
        sentPath = path;
        return new BottomState();
      });
  key(BrowseState::kKeyMenu);
  State* send = top();
  ASSERT_NE(send, album);
  jpeg(u"DSC_0002.jpg");
  // The new file is not in the album's list until this call. The screen on top must be gone when
  // the call returns, as the next check does not wait; the list itself is rebuilt afterwards and
  // opens on the newest file, 2/2.
  onEventThread([&] { static_cast<StorageListener*>(album)->onStorageChanged(FALSE); });
  EXPECT_EQ(top(), album);
  ASSERT_TRUE(settled());
  EXPECT_EQ(counter(), "2/2");
}

struct Sent {
  const char* name;
  const char16_t* file;
  uint32_t isVideo;
};

class SendKey : public BrowseStateTest, public ::testing::WithParamInterface<Sent> {};

// The factory lambda captures nothing, so what it was given has to be recorded in variables with
// static storage.
std::u16string s_sendPath;
// 9 is neither the 0 nor the 1 the test expects, so an untouched start value cannot pass.
uint32_t s_sendVideo = 9;
uint32_t s_sendDimmed = 9;
SendResultListener* s_sendListener = nullptr;

TEST_P(SendKey, OpensTheSendScreenForTheCurrentItem) {
  const std::u16string path = std::u16string(kFolder) + u"\\" + GetParam().file;
  // The content says nothing about video, so the album has to tell a clip by its file name.
  if (GetParam().isVideo) bytes(GetParam().file, "not a real clip");
  else jpeg(GetParam().file);
  open();
  // Without a send screen the key does nothing.
  key(BrowseState::kKeyMenu);
  EXPECT_EQ(top(), album);
  BrowseState::setSendScreenFactory([](const WCHAR* p, SendResultListener* l, uint32_t v, uint32_t d) -> State* {
    s_sendPath = p;
    s_sendListener = l;
    s_sendVideo = v;
    s_sendDimmed = d;
    return new BottomState();
  });
  key(BrowseState::kKeyMenu);
  State* send = top();
  EXPECT_NE(send, album);
  EXPECT_EQ(s_sendPath, path);
  EXPECT_EQ(s_sendListener, static_cast<SendResultListener*>(album));
  EXPECT_EQ(s_sendVideo, GetParam().isVideo);
  EXPECT_EQ(s_sendDimmed, 0u);
  // The fake send screen sets no buttons, so this shows that the album's own are taken away while
  // it is covered.
  EXPECT_EQ(corners(), std::make_pair(0u, 0u));
  // Back from the send screen the album has its corners again.
  onEventThread([&] { StateManager::GetInstance()->RemoveState(send); });
  EXPECT_EQ(top(), album);
  EXPECT_EQ(corners(), std::make_pair(BrowseState::kTopCornerClose, BrowseState::kBottomCornerSend));
}

INSTANTIATE_TEST_SUITE_P(Album, SendKey,
                         ::testing::Values(Sent{"Picture", u"DSC_0001.jpg", 0}, Sent{"Clip", u"MOV_0001.3gp", 1}),
                         [](const ::testing::TestParamInfo<Sent>& info) { return info.param.name; });

struct Information {
  const char* name;
  const char16_t* file;
  int informationCell;  // the send screen's row: e-mail, picture message, delete, information (play first for a clip)
};

class Properties : public BrowseStateTest, public ::testing::WithParamInterface<Information> {
 protected:
  // Handed out by address, so it must outlive its use as the default. TearDown() resets that
  // default before the fixture and this member are destroyed.
  AppSendServices services;
};

TEST_P(Properties, OpenThroughTheSendScreenAndCloseBackToItsMenuAndThenToTheAlbum) {
  if (std::u16string(GetParam().file).ends_with(u".3gp")) bytes(GetParam().file, "not a real clip");
  else jpeg(GetParam().file);
  SendAsState::setDefaultServices(&services);
  BrowseState::setSendScreenFactory(&SendAsState::create);
  open();
  // The album's bottom corner opens the send screen for the current item.
  post(BrowseState::kKeyMenu);
  // eventually() asks on the event thread itself.
  ASSERT_TRUE(eventually([&] { return StateManager::GetInstance()->GetTopState() != album; }));
  auto* send = dynamic_cast<SendAsState*>(top());
  ASSERT_NE(send, nullptr);
  // The cell is the x position in the menu row. A clip's row starts with the extra play cell, so
  // its information cell lies further right, at 668 instead of 606.
  postTap(GetParam().informationCell, 242);
  ASSERT_TRUE(eventually([&] { return send->popup() != nullptr; }));
  EXPECT_EQ(query<DWORD>([&] { return send->popupKind(); }), SendAsState::FREEZE_INFORMATION_BUTTON);
  std::u16string name = query<std::u16string>([&] {
    auto* page = dynamic_cast<MediaInfoView*>(send->popup());
    // If another popup came up, this text makes the name check fail readably instead of calling
    // through a null pointer.
    return page ? page->valueOf(MediaInfoView::RowName) : u"(no properties page)";
  });
  EXPECT_EQ(name, GetParam().file);
  // The page's close corner gives the menu back; the album below neither closes the application nor leaves.
  post(BrowseState::kKeyExit);
  // Also ends when the send screen is no longer on top, so closing too much fails at the next
  // check and not by timeout. The order matters: once the send screen has left the stack it may be
  // deleted, and popup() must not be called on it.
  ASSERT_TRUE(eventually([&] {
    return StateManager::GetInstance()->GetTopState() != send || send->popup() == nullptr;
  }));
  ASSERT_EQ(top(), send) << "the corner closed more than the properties page";
  EXPECT_TRUE(query<bool>([&] { return send->menu()->acceptingInput(); }));
  // The send screen's own corner goes back to the album.
  post(BrowseState::kKeyExit);
  ASSERT_TRUE(eventually([&] { return StateManager::GetInstance()->GetTopState() == album; }));
  EXPECT_EQ(corners(), std::make_pair(BrowseState::kTopCornerClose, BrowseState::kBottomCornerSend));
  EXPECT_EQ(currentPath(), std::u16string(kFolder) + u"\\" + GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(Album, Properties,
                         ::testing::Values(Information{"Picture", u"DSC_0001.jpg", 606},
                                           Information{"Clip", u"MOV_0001.3gp", 668}),
                         [](const ::testing::TestParamInfo<Information>& info) { return info.param.name; });

TEST_F(BrowseStateTest, TheCameraKeyOverTheSendScreenClosesItAndGoesBackToTheCamera) {
  jpeg(u"DSC_0001.jpg");
  BrowseState::setSendScreenFactory(&SendAsState::create);
  open();
  post(BrowseState::kKeyMenu);
  ASSERT_TRUE(eventually([&] { return dynamic_cast<SendAsState*>(StateManager::GetInstance()->GetTopState()); }));
  // Posted through the key manager so that both the send screen and the album hear it: the one
  // closes, the other gives way to the photo screen, as the mode is 0.
  post(BrowseState::kKeyHalfPress);
  ASSERT_TRUE(eventually([&] { return dynamic_cast<PhotoState*>(StateManager::GetInstance()->GetTopState()); }));
  album = nullptr;
  // The send screen went first: under the photo screen lies the bottom screen alone.
  onEventThread([] { StateManager::GetInstance()->PopState(); });
  EXPECT_EQ(top(), bottom);
}

// The key cases are decided by the mode and leave the position at 0. The selector cases are
// decided by the position: 1 is photo, 2 is video.
struct Return {
  const char* name;
  uint32_t mode;
  bool byKey;
  UINT position;
  bool toMovie;
};

class WayBack : public BrowseStateTest, public ::testing::WithParamInterface<Return> {};

TEST_P(WayBack, LeavesForTheCaptureScreen) {
  setSetting(PROPERTY_MODE, GetParam().mode);
  open();
  if (GetParam().byKey) key(BrowseState::kKeyHalfPress);
  else onEventThread([&] { static_cast<ModePositionListener*>(album)->onModePositionRequested(GetParam().position); });
  State* now = top();
  EXPECT_NE(now, album);
  album = nullptr;
  if (GetParam().toMovie) EXPECT_NE(dynamic_cast<MovieState*>(now), nullptr);
  else EXPECT_NE(dynamic_cast<PhotoState*>(now), nullptr);
}

// In the selector cases the stored mode is the opposite of the target, so the right screen can
// come only from the position asked for.
INSTANTIATE_TEST_SUITE_P(Album, WayBack,
                         ::testing::Values(Return{"CameraKeyInPhotoMode", 0, true, 0, false},
                                           Return{"CameraKeyInVideoMode", 1, true, 0, true},
                                           Return{"SelectorToPhoto", 1, false, 1, false},
                                           Return{"SelectorToVideo", 0, false, 2, true}),
                         [](const ::testing::TestParamInfo<Return>& info) { return info.param.name; });

TEST_F(BrowseStateTest, TheTopCornerClosesTheApplication) {
  open();
  key(BrowseState::kKeyExit);
  // The whole stack is emptied, not just the album removed, so the bottom screen is gone too and
  // both pointers are dropped.
  EXPECT_EQ(top(), nullptr);
  album = nullptr;
  bottom = nullptr;
}

}  // namespace
