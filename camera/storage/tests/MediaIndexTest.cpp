// The media index: the list from the media panel with its timeout and its fallback to the DCIM listing, the
// panel's notifications, moves, deletion, and replies that are not to be trusted.
#include <memory>
#include <optional>
#include <ostream>

#include "MediaPanelDouble.h"
#include <filesystem>

#include "internal/Device.h"
#include "platform/device.h"
#include "storage/DCIM.h"
#include "storage/MediaIndex.h"
#include "testsupport/EventThreadFixture.h"
#include "testsupport/TimersTakenIn.h"
#include "ui/UI_Manager.h"

namespace {

constexpr const char16_t* kPictures = u"\\My Documents\\My Pictures\\Camera";

// Works on the host's disk below the device root, where phone memory is the folder "root" and the
// card the folder "card". Going through the host clears the card's folder even while the card is
// out. Errors are ignored because the folders are often not there.
void clearFolders() {
  std::error_code ignored;
  const std::filesystem::path& root = platform::deviceRoot();
  std::filesystem::remove_all(root / "root" / "My Documents" / "My Pictures" / "Camera", ignored);
  std::filesystem::remove_all(root / "card" / "DCIM", ignored);
}

// CreateDirectoryW makes one level at a time, so this calls it for the part before each further
// backslash and then for the whole path: "\A\B" gives "\A" and then "\A\B". Starting at 1 skips
// the empty part before the leading backslash. Folders that already exist merely make the call
// fail, which is ignored.
void makeFolder(const std::u16string& path) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == u'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
}

bool exists(const std::u16string& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Sets up what a MediaIndex talks to: the event thread, DCIM for the fallback listing, and a
// camera window on its own thread that takes the panel's messages. The panel and the index are
// made by the tests, because whether a panel exists when the list is requested decides which way
// the index goes.
class MediaIndexTest : public EventThreadFixture {
 protected:
  void SetUp() override {
    EventThreadFixture::SetUp();
    platform::DeviceState::instance().setCardInserted(false);
    clearFolders();
    DCIM::create();
    UI_Manager::create();
    m_camera = std::make_unique<WindowThread>(u"TaveloCamera", cameraWindowHandler());
    // The replies are sent to this window, so it has to be known before a test asks for a list.
    UI_Manager::instance()->setWindow(m_camera->window());
    // A manual-reset event stays set after a wait, so ready() can be asked repeatedly without
    // using the signal up.
    m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  void TearDown() override {
    // The index goes first, while the panel, the camera window, DCIM and the event it may signal
    // still exist. The event is closed only after that.
    m_index.reset();
    m_panel.reset();
    m_camera.reset();
    CloseHandle(m_ready);
    UI_Manager::destroy();
    DCIM::destroy();
    clearFolders();
    EventThreadFixture::TearDown();
  }

  // A picture file on phone memory; answers its path.
  std::u16string picture(int number) {
    // The number is put in as a single digit, so only 0 to 9 give a proper name. 10 would give the
    // character after '9'.
    std::u16string name = u"DSC_000" + std::u16string(1, static_cast<char16_t>(u'0' + number)) + u".jpg";
    std::u16string folder = std::u16string(kPictures) + u"\\100TAVLO";
    makeFolder(folder);
    HANDLE file = CreateFileW((folder + u"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    return folder + u"\\" + name;
  }

  // Looks at the event without waiting. When the list arrives from another thread, wrap it in
  // eventually().
  bool ready() { return WaitForSingleObject(m_ready, 0) == WAIT_OBJECT_0; }

  // Starts a request to a panel that does not answer by itself.
  void startSilentRequest() {
    m_panel = std::make_unique<PanelDouble>();
    m_index = std::make_unique<MediaIndex>();
    // MEDIA_OK means here only that the request is under way. The list counts as there once
    // m_ready is set.
    ASSERT_EQ(m_index->RefreshFileList(m_ready), MediaIndex::MEDIA_OK);
    ASSERT_TRUE(eventually([&] { return m_panel->requests() == 1; }));
    // The timeout must be armed before a test moves the clock. Otherwise advance() could run ahead
    // of the timer, and the 5000 ms would be counted from a later moment.
    ASSERT_TRUE(testsupport::waitForTimersTakenIn());
  }

  // SendMessageW returns only after the camera window has handled the reply, so callers can check
  // the index straight away. The bytes are a parameter of this function and stay alive for that
  // time. An empty reply is sent as a null pointer with size 0.
  LRESULT sendReply(WPARAM sender, ULONG_PTR tag, std::vector<uint8_t> bytes) {
    COPYDATASTRUCT reply{tag, static_cast<DWORD>(bytes.size()), bytes.empty() ? nullptr : bytes.data()};
    return SendMessageW(m_camera->window(), WM_COPYDATA, sender, reinterpret_cast<LPARAM>(&reply));
  }

  std::u16string currentPath() {
    MediaIndex::Description description;
    m_index->getCurrent(&description);
    return description.path;
  }

  std::unique_ptr<WindowThread> m_camera;
  std::unique_ptr<PanelDouble> m_panel;
  std::unique_ptr<MediaIndex> m_index;
  HANDLE m_ready = nullptr;
};

TEST_F(MediaIndexTest, WithoutAPanelTheDcimListingIsUsedAtOnce) {
  picture(1);
  picture(2);
  m_index = std::make_unique<MediaIndex>();
  // With no panel window there is nobody to wait for: the list is read and the event set before
  // the call returns, so no eventually() is needed.
  EXPECT_EQ(m_index->RefreshFileList(m_ready), MediaIndex::MEDIA_OK);
  EXPECT_TRUE(m_index->usesDcim());
  EXPECT_TRUE(ready());
  EXPECT_EQ(m_index->getCount(), 2);
  MediaIndex::Description description;
  ASSERT_EQ(m_index->getCurrent(&description), MediaIndex::MEDIA_OK);
  EXPECT_EQ(description.index, 2);  // the newest file
  EXPECT_EQ(description.count, 2);
  EXPECT_EQ(description.type, MediaIndex::TYPE_PICTURE);
}

TEST_F(MediaIndexTest, AnEmptyDcimListingStillTellsThatTheListIsThere) {
  m_index = std::make_unique<MediaIndex>();
  // The event is set for an empty list too. A caller that waits on it would otherwise hang when
  // there are no pictures.
  EXPECT_EQ(m_index->RefreshFileList(m_ready), MediaIndex::MEDIA_EMPTY);
  EXPECT_TRUE(ready());
  EXPECT_EQ(m_index->getCount(), 0);
  EXPECT_EQ(m_index->moveNext(), MediaIndex::MEDIA_EMPTY);
}

TEST_F(MediaIndexTest, TheListComesFromThePanelAndItsRecords) {
  std::u16string first = picture(1);
  std::u16string second = picture(2);
  m_panel = std::make_unique<PanelDouble>();
  // setRecord answers the record's address in the shared block. The reply carries only pairs of a
  // hash and such an address, and the path and type are read from the record.
  uint32_t a = m_panel->setRecord(0, first, kGalTypePicture, 0x1111);
  uint32_t b = m_panel->setRecord(1, second, kGalTypeClip, 0x2222);
  m_panel->answerWith({{0x1111, a}, {0x2222, b}});
  m_index = std::make_unique<MediaIndex>();
  ASSERT_EQ(m_index->RefreshFileList(m_ready), MediaIndex::MEDIA_OK);
  ASSERT_TRUE(eventually([&] { return ready(); }));
  EXPECT_FALSE(m_index->usesDcim());
  EXPECT_EQ(m_index->getCount(), 2);
  MediaIndex::Description description;
  // The panel's list starts at its first entry, so the next one has index 2, counted from 1. The
  // DCIM listing starts at its last entry instead.
  ASSERT_EQ(m_index->getNext(&description), MediaIndex::MEDIA_OK);
  EXPECT_EQ(std::u16string(description.path), second);
  EXPECT_EQ(description.index, 2);
  EXPECT_EQ(description.type, MediaIndex::TYPE_CLIP);
  EXPECT_EQ(description.storage, 0u);
  EXPECT_EQ(currentPath(), first);  // describing a neighbour does not move

  // A record that changed after the reply is outdated; one whose file went is missing.
  m_panel->setRecord(1, second, kGalTypeClip, 0x9999);
  // The entry still carries hash 0x2222 while the record now says 0x9999, so the record no longer
  // belongs to this entry. The path is left empty, but the index is filled in.
  EXPECT_EQ(m_index->getNext(&description), MediaIndex::MEDIA_OUTDATED);
  EXPECT_EQ(description.path[0], 0);
  EXPECT_EQ(description.index, 2);
  DeleteFileW(first.c_str());
  // The record still matches its hash here, so it is the lost file that makes the difference. The
  // entry stays in the list and the count remains 2.
  EXPECT_EQ(m_index->getCurrent(&description), MediaIndex::MEDIA_MISSING);
  EXPECT_EQ(description.count, 2);
}

TEST_F(MediaIndexTest, WithoutAnAnswerWithin5000MsTheDcimListingIsUsedForGoodAndALateReplyIsIgnored) {
  std::u16string first = picture(1);
  startSilentRequest();
  // One millisecond short of the limit nothing may have happened yet. The single millisecond below
  // then reaches exactly 5000.
  advance(4999);
  EXPECT_FALSE(ready());
  EXPECT_FALSE(m_index->usesDcim());
  advance(1);
  // The timer fires on the event thread, so the fallback may come a little after advance()
  // returns.
  ASSERT_TRUE(eventually([&] { return ready(); }));
  EXPECT_TRUE(m_index->usesDcim());
  EXPECT_EQ(m_index->getCount(), 1);

  uint32_t a = m_panel->setRecord(0, first, kGalTypePicture, 1);
  // The late reply has two sound entries where the DCIM listing has one file, so a count of 2
  // would show that it had been taken.
  uint32_t b = m_panel->setRecord(1, first, kGalTypePicture, 2);
  // The event is still set from the fallback and has to be cleared, or the check after the late
  // reply could not tell whether it was set again.
  ResetEvent(m_ready);
  sendReply(reinterpret_cast<WPARAM>(m_panel->window()), kGalListReplyTag, PanelDouble::replyBytes({{1, a}, {2, b}}));
  EXPECT_FALSE(ready());
  EXPECT_EQ(m_index->getCount(), 1);
  // And the next refresh does not ask the panel again.
  EXPECT_EQ(m_index->RefreshFileList(m_ready), MediaIndex::MEDIA_OK);
  // Gives a request that was wrongly sent the time to reach the panel before the requests are
  // counted.
  settle();
  EXPECT_EQ(m_panel->requests(), 1);
}

// ---- Replies not to be trusted ----

struct ReplyCase {
  const char* name;
  // Builds the reply from the addresses of three good records (and the panel, for more).
  std::function<std::vector<uint8_t>(PanelDouble&, const std::vector<GalListEntry>&)> bytes;
  // The tag the reply is sent with. The list is taken only under kGalListReplyTag.
  ULONG_PTR tag;
  // False sends the same bytes from a window that is not the panel's.
  bool fromPanel;
  std::optional<int> count;  // the list then; none: the reply is ignored and the request still pending
};
std::ostream& operator<<(std::ostream& out, const ReplyCase& c) { return out << c.name; }

// The extra entry goes in second place, behind one good entry and before two. A reader that stops
// at a bad entry would keep one file, and one that takes it would keep four, so only skipping it
// gives 3. The list passed in must not be empty.
std::vector<uint8_t> withExtra(const std::vector<GalListEntry>& good, GalListEntry extra) {
  std::vector<GalListEntry> all = good;
  all.insert(all.begin() + 1, extra);
  return PanelDouble::replyBytes(all);
}

// There are three outcomes. A reply with the wrong tag or a broken size is refused whole, which
// ends the request with an empty list. A single bad entry is left out and the other three are
// kept. A reply from another window counts as no reply at all.
const ReplyCase kReplyCases[] = {
    {"WellFormed", [](PanelDouble&, const auto& good) { return PanelDouble::replyBytes(good); }, kGalListReplyTag,
     true, 3},
    {"NoEntries", [](PanelDouble&, const auto&) { return std::vector<uint8_t>(); }, kGalListReplyTag, true, 0},
    {"SizeNotWholeEntries",
     [](PanelDouble&, const auto& good) {
       auto bytes = PanelDouble::replyBytes(good);
       // Three bytes short of whole entries: the two complete ones in front are not used either,
       // and the count is 0.
       bytes.resize(bytes.size() - 3);
       return bytes;
     },
     kGalListReplyTag, true, 0},
    {"AnotherTag", [](PanelDouble&, const auto& good) { return PanelDouble::replyBytes(good); }, 0x4366, true, 0},
    {"AddressBeforeTheSharedBlock",
     [](PanelDouble&, const auto& good) { return withExtra(good, {7, PanelDouble::kBase - 8}); }, kGalListReplyTag,
     true, 3},
    {"AddressRunsPastTheSharedBlock",
     [](PanelDouble&, const auto& good) {
       // The address itself lies inside the block, 100 bytes before its end, but a whole record
       // from there would run past it. Checking only the start address would let it through.
       return withExtra(good, {7, PanelDouble::kBase + kGalRecordSize * PanelDouble::kRecords - 100});
     },
     kGalListReplyTag, true, 3},
    {"AddressNull", [](PanelDouble&, const auto& good) { return withExtra(good, {7, 0}); }, kGalListReplyTag, true,
     3},
    {"PathWithoutTerminator",
     [](PanelDouble& panel, const auto& good) {
       // The text fills the path field to its last character, so there is no room for the ending
       // zero and a plain string read would run on into the fields behind it.
       uint32_t at = panel.setRecord(5, std::u16string(kGalRecordPathChars, u'A'), kGalTypePicture, 7);
       return withExtra(good, {7, at});
     },
     kGalListReplyTag, true, 3},
    {"EmptyPath",
     [](PanelDouble& panel, const auto& good) { return withExtra(good, {7, panel.setRecord(5, u"", 4, 7)}); },
     kGalListReplyTag, true, 3},
    {"HashMismatch",
     [](PanelDouble& panel, const auto& good) {
       // The entry says 8 and the record says 7. Address, path and type are all in order, so only
       // comparing the hashes can refuse it.
       return withExtra(good, {8, panel.setRecord(5, u"\\x.jpg", kGalTypePicture, 7)});
     },
     kGalListReplyTag, true, 3},
    {"TypeNeitherPictureNorClip",
     [](PanelDouble& panel, const auto& good) { return withExtra(good, {7, panel.setRecord(5, u"\\x.mp3", 2, 7)}); },
     kGalListReplyTag, true, 3},
    {"FromAnotherWindow", [](PanelDouble&, const auto& good) { return PanelDouble::replyBytes(good); },
     kGalListReplyTag, false, std::nullopt},
};

class HostileReply : public MediaIndexTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(HostileReply, IsRefusedEntryByEntryOrWhole) {
  const ReplyCase& c = GetParam();
  std::u16string paths[3] = {picture(1), picture(2), picture(3)};
  // The panel stays silent, so the reply under test is the only one the request gets.
  startSilentRequest();
  std::vector<GalListEntry> good;
  for (uint32_t i = 0; i < 3; ++i) good.push_back({0x100 + i, m_panel->setRecord(i, paths[i], kGalTypePicture, 0x100 + i)});
  WindowThread stranger(u"Stranger", nullptr);
  HWND sender = c.fromPanel ? m_panel->window() : stranger.window();
  // The reply is built only now because some cases first write another record into the panel's
  // shared block. They use slot 5, clear of the good records in 0 to 2.
  sendReply(reinterpret_cast<WPARAM>(sender), c.tag, c.bytes(*m_panel, good));
  if (!c.count) {
    EXPECT_FALSE(ready());
    advance(MediaIndex::kReplyTimeoutMs);  // the request was still pending: its timeout falls back
    ASSERT_TRUE(eventually([&] { return ready(); }));
    EXPECT_TRUE(m_index->usesDcim());
    return;
  }
  EXPECT_TRUE(ready());
  // A refused reply is still the panel's answer: the index keeps the panel's list, even if empty,
  // and does not turn to the DCIM listing.
  EXPECT_FALSE(m_index->usesDcim());
  ASSERT_EQ(m_index->getCount(), *c.count);
  // Every entry kept describes one of the good files, in order.
  for (int i = 0; i < *c.count; ++i) {
    // Walking from the first entry and comparing the paths shows that the files kept are the right
    // ones, which the count alone would not.
    EXPECT_EQ(currentPath(), paths[i]);
    m_index->moveNext();
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, HostileReply, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Notifications ----

struct NoticeCase {
  const char* name;
  UINT message;
  // Whether onWindowMessage answers nonzero, which tells the caller that the message has been
  // dealt with.
  bool consumed;
  bool fallsBack;   // the request ends and the DCIM listing is used
  int requests;     // list requests the panel has seen afterwards
};
std::ostream& operator<<(std::ostream& out, const NoticeCase& c) { return out << c.name; }

class PanelNotice : public MediaIndexTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(PanelNotice, HasItsEffectOnAPendingRequest) {
  const NoticeCase& c = GetParam();
  picture(1);
  startSilentRequest();
  // The message goes straight to the index on the test's own thread, with the panel's window as
  // the sender. The notices count only from there, as the test with another window below shows.
  LRESULT consumed = m_index->onWindowMessage(c.message, reinterpret_cast<WPARAM>(m_panel->window()), 0);
  EXPECT_EQ(consumed != 0, c.consumed);
  if (c.fallsBack) {
    ASSERT_TRUE(eventually([&] { return ready(); }));
    EXPECT_TRUE(m_index->usesDcim());
    EXPECT_EQ(m_index->getCount(), 1);
  } else {
    // A wrong fallback would come a little later from the event thread, so it is given time to
    // show before its absence is checked.
    settle();
    EXPECT_FALSE(m_index->usesDcim());
  }
  // The first check waits until the expected number is reached. The second, after settling,
  // catches one request too many.
  ASSERT_TRUE(eventually([&] { return m_panel->requests() == c.requests; }));
  settle();
  EXPECT_EQ(m_panel->requests(), c.requests);
}

// Most messages are accepted without effect. 1314 makes the index ask the panel a second time, and
// 1315, 1316, 1317, 1320 and 1321 end the request with the DCIM listing. 1318 and 1319 lie between
// those but leave the request pending, so the errors cannot be tested as one range.
INSTANTIATE_TEST_SUITE_P(
    Messages, PanelNotice,
    ::testing::Values(NoticeCase{"Added1295", 1295, true, false, 1}, NoticeCase{"Notice1298", 1298, true, false, 1},
                      NoticeCase{"Notice1300", 1300, true, false, 1}, NoticeCase{"Notice1302", 1302, true, false, 1},
                      NoticeCase{"Notice1304", 1304, true, false, 1}, NoticeCase{"Notice1307", 1307, true, false, 1},
                      NoticeCase{"Done1296", 1296, true, false, 1}, NoticeCase{"Done1305", 1305, true, false, 1},
                      NoticeCase{"Done1308", 1308, true, false, 1},
                      NoticeCase{"ReadyAsksAgain1314", 1314, true, false, 2},
                      NoticeCase{"Error1315", 1315, true, true, 1}, NoticeCase{"Error1316", 1316, true, true, 1},
                      NoticeCase{"Error1317", 1317, true, true, 1}, NoticeCase{"Error1320", 1320, true, true, 1},
                      NoticeCase{"Error1321", 1321, true, true, 1},
                      NoticeCase{"AddRemoveError1318", 1318, true, false, 1},
                      NoticeCase{"AddRemoveError1319", 1319, true, false, 1},
                      NoticeCase{"Unknown1313", 1313, false, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MediaIndexTest, AnErrorNoticeFromAnotherWindowChangesNothing) {
  startSilentRequest();
  WindowThread stranger(u"Stranger", nullptr);
  // The message is consumed because of its number, but it has no effect because of its sender. Any
  // window could otherwise end the request.
  EXPECT_NE(m_index->onWindowMessage(1315, reinterpret_cast<WPARAM>(stranger.window()), 0), 0);
  settle();
  EXPECT_FALSE(m_index->usesDcim());
  EXPECT_FALSE(ready());
}

// ---- Moves and deletion ----

class PanelList : public MediaIndexTest {
 protected:
  void SetUp() override {
    MediaIndexTest::SetUp();
    m_panel = std::make_unique<PanelDouble>();
    std::vector<GalListEntry> entries;
    for (uint32_t i = 0; i < 3; ++i) {
      m_paths.push_back(picture(static_cast<int>(i) + 1));
      entries.push_back({0x50 + i, m_panel->setRecord(i, m_paths.back(), kGalTypePicture, 0x50 + i)});
    }
    // The answer has to be ready before the refresh asks for it. The index then holds three
    // entries with hashes 0x50 to 0x52 and stands on the first.
    m_panel->answerWith(entries);
    m_index = std::make_unique<MediaIndex>();
    ASSERT_EQ(m_index->RefreshFileList(m_ready), MediaIndex::MEDIA_OK);
    ASSERT_TRUE(eventually([&] { return ready(); }));
    ASSERT_EQ(m_index->getCount(), 3);
  }
  std::vector<std::u16string> m_paths;
};

TEST_F(PanelList, MovesWrapBothWaysAndByMoreThanTheCount) {
  EXPECT_EQ(m_index->movePrevious(), MediaIndex::MEDIA_OK);
  // One back from the first of three entries is the last one.
  EXPECT_EQ(currentPath(), m_paths[2]);
  m_index->moveNext();
  EXPECT_EQ(currentPath(), m_paths[0]);
  m_index->moveBack(7);  // 7 mod 3 = 1 back
  EXPECT_EQ(currentPath(), m_paths[2]);
  m_index->moveForward(5);  // 2 + 5 = 7, mod 3 = 1
  EXPECT_EQ(currentPath(), m_paths[1]);
  m_index->moveForward(-4);  // a negative step is one
  // From entry 1 the step of -4 goes one forward to entry 2. Taken as four back it would end on
  // entry 0.
  EXPECT_EQ(currentPath(), m_paths[2]);
}

TEST_F(PanelList, DeletingGoesThroughThePanelAndTheLastEntryMovesCurrentToTheNewLast) {
  m_index->moveForward(2);
  int32_t count = -1;
  EXPECT_EQ(m_index->DeleteFile(&count), MediaIndex::MEDIA_OK);
  EXPECT_EQ(count, 2);
  // The panel is asked to delete, and by path. The index itself only drops its entry and answers
  // the new count.
  EXPECT_EQ(m_panel->deleted(), std::vector<std::u16string>{m_paths[2]});
  MediaIndex::Description description;
  ASSERT_EQ(m_index->getCurrent(&description), MediaIndex::MEDIA_OK);
  // Entry 2 no longer exists in a list of two, so the current position moves back to entry 1,
  // which is described as index 2 of 2.
  EXPECT_EQ(std::u16string(description.path), m_paths[1]);
  EXPECT_EQ(description.index, 2);
  EXPECT_EQ(description.count, 2);

  // A record that changed since the reply names no file: nothing is sent, the entry still goes.
  m_index->moveBack(1);
  // The entry holds hash 0x50 and the record now 0x99 with another path. Sending that path would
  // delete a file the user did not choose.
  m_panel->setRecord(0, u"\\Windows\\important.dat", kGalTypePicture, 0x99);
  EXPECT_EQ(m_index->DeleteFile(&count), MediaIndex::MEDIA_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(m_panel->deleted().size(), 1u);
  EXPECT_EQ(m_index->DeleteFile(&count), MediaIndex::MEDIA_OK);
  EXPECT_EQ(count, 0);
  // Deleting from an empty list is no error and leaves the count at 0, whereas describing or
  // moving answers MEDIA_EMPTY.
  EXPECT_EQ(m_index->DeleteFile(&count), MediaIndex::MEDIA_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(m_index->getCurrent(&description), MediaIndex::MEDIA_EMPTY);
  EXPECT_EQ(m_index->moveBack(1), MediaIndex::MEDIA_EMPTY);
}

TEST_F(MediaIndexTest, DeletingFromTheDcimListingRemovesTheFile) {
  std::u16string first = picture(1);
  std::u16string second = picture(2);
  m_index = std::make_unique<MediaIndex>();
  m_index->RefreshFileList(m_ready);
  // The DCIM listing starts at the newest file, so the second picture is the one deleted.
  ASSERT_EQ(currentPath(), second);
  int32_t count = -1;
  EXPECT_EQ(m_index->DeleteFile(&count), MediaIndex::MEDIA_OK);
  EXPECT_EQ(count, 1);
  // There is no panel in this test, so the file is gone without one having been asked.
  EXPECT_FALSE(exists(second));
  EXPECT_EQ(currentPath(), first);
}

TEST_F(MediaIndexTest, AnIndexDestroyedWithARequestPendingHearsNothingMore) {
  startSilentRequest();
  m_index.reset();
  // Three things are sent after the index is gone: the timeout, an error notice and a list reply.
  // Each of them would have ended the pending request, and with the index destroyed none may reach
  // it.
  advance(MediaIndex::kReplyTimeoutMs);
  SendMessageW(m_camera->window(), 1315, reinterpret_cast<WPARAM>(m_panel->window()), 0);
  sendReply(reinterpret_cast<WPARAM>(m_panel->window()), kGalListReplyTag, {});
  settle();
  // The event belongs to the test and is still open, so a late signal from the destroyed index
  // would show here.
  EXPECT_FALSE(ready());
}

}  // namespace
