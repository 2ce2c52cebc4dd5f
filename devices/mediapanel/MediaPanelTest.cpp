// The media panel with the camera's media index: its list in its order, records read across programs, deletion,
// a database that cannot be opened, and files that come and go between requests.
#include <filesystem>
#include <memory>
#include <mutex>

#include "MediaPanel.h"
#include "MediaPanelDouble.h"
#include "camera/JpegWriter.h"
#include "internal/Device.h"
#include "platform/device.h"
#include "storage/DCIM.h"
#include "storage/MediaIndex.h"
#include "testsupport/EventThreadFixture.h"
#include "ui/UI_Manager.h"

namespace {

// The folders have the depth scanDevice() walks: root, camera folder, DCF folder in phone memory,
// and DCIM, DCF folder on the card.
const std::u16string kPictures = u"\\My Documents\\My Pictures\\Camera\\100TAVLO";
const std::u16string kClips = u"\\My Documents\\My Videos\\Camera\\100TAVLO";
const std::u16string kCard = u"\\Storage Card\\DCIM\\101TAVLO";

// Gives each test an empty device with a card, the camera's window and UI_Manager. The panel and
// the media index are made by the test itself through startPanel() and refresh(), so files can be
// put in place first.
class MediaPanelTest : public EventThreadFixture {
 protected:
  void SetUp() override {
    EventThreadFixture::SetUp();
    clear();
    platform::DeviceState::instance().setCardInserted(true);
    DCIM::create();
    UI_Manager::create();
    m_camera = std::make_unique<WindowThread>(u"TaveloCamera", cameraWindowHandler());
    UI_Manager::instance()->setWindow(m_camera->window());
    // A manual-reset event that starts unsignalled; refresh() has to reset it before each use.
    m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  // The index and the panel go first, while the camera's window still exists. Destroying the panel
  // joins its thread and closes the database, so clear() can then remove the files.
  void TearDown() override {
    m_index.reset();
    m_panel.reset();
    m_camera.reset();
    CloseHandle(m_ready);
    UI_Manager::destroy();
    DCIM::destroy();
    platform::DeviceState::instance().setCardInserted(false);
    clear();
    EventThreadFixture::TearDown();
  }
  // Errors are ignored because on a fresh device none of this exists. The -wal and -shm files
  // belong to the database and must go with it, or a later test could start with leftovers.
  static void clear() {
    std::error_code ignored;
    const auto& root = platform::deviceRoot();
    std::filesystem::remove_all(root / "root" / "My Documents", ignored);
    std::filesystem::remove_all(root / "card" / "DCIM", ignored);
    std::filesystem::remove_all(root / "mediapanel.db", ignored);
    std::filesystem::remove(root / "mediapanel.db-wal", ignored);
    std::filesystem::remove(root / "mediapanel.db-shm", ignored);
  }
  // Creates each parent in turn by cutting the path at every backslash; the start at 1 skips the
  // leading one. Folders that exist already just make the call fail. The content is a small JPEG
  // whatever the name, which is enough because the panel goes by the extension.
  static std::u16string file(const std::u16string& folder, const std::u16string& name) {
    for (size_t i = 1; i <= folder.size(); ++i)
      if (i == folder.size() || folder[i] == u'\\') CreateDirectoryW(folder.substr(0, i).c_str(), nullptr);
    std::u16string path = folder + u"\\" + name;
    std::vector<BYTE> pixels(32 * 24 * 3, 0x60);
    EXPECT_TRUE(JpegWriter::writeJpeg(path.c_str(), 80, 32, 24, pixels.data()));
    return path;
  }
  void startPanel(std::filesystem::path database = {}) {
    m_panel = std::make_unique<mediapanel::MediaPanel>(database.empty() ? platform::deviceRoot() / "mediapanel.db"
                                                                        : database);
    // ASSERT_TRUE leaves only this helper, not the test that called it.
    ASSERT_TRUE(m_panel->start());
  }
  // The index is made at the first call and kept, so a second refresh() tests how an existing list
  // is replaced.
  bool refresh() {
    ResetEvent(m_ready);
    if (!m_index) m_index = std::make_unique<MediaIndex>();
    m_index->RefreshFileList(m_ready);
    return eventually([&] { return WaitForSingleObject(m_ready, 0) == WAIT_OBJECT_0; });
  }
  // Expects the cursor at the first entry and moves it once per entry, so it does not end where it
  // began.
  std::vector<std::u16string> listed() {
    std::vector<std::u16string> paths;
    for (int i = 0; i < m_index->getCount(); ++i) {
      MediaIndex::Description description;
      EXPECT_EQ(m_index->getCurrent(&description), MediaIndex::MEDIA_OK);
      paths.push_back(description.path);
      m_index->moveNext();
    }
    return paths;
  }
  std::vector<std::u16string> indexed() {
    std::vector<std::u16string> paths;
    for (const auto& f : m_panel->indexed()) paths.push_back(f.path);
    return paths;
  }

  std::unique_ptr<WindowThread> m_camera;
  std::unique_ptr<mediapanel::MediaPanel> m_panel;
  std::unique_ptr<MediaIndex> m_index;
  HANDLE m_ready = nullptr;
};

TEST_F(MediaPanelTest, TheListFollowsVolumeFolderAndNumberAndTheCameraReadsEachRecord) {
  std::u16string a = file(kPictures, u"DSC_0002.jpg");
  std::u16string b = file(kPictures, u"DSC_0001.jpg");
  std::u16string clip = file(kClips, u"MOV_0003.3gp");
  std::u16string card = file(kCard, u"DSC_0001.jpg");
  file(kPictures, u"notes.txt");
  startPanel();
  ASSERT_TRUE(refresh());
  EXPECT_FALSE(m_index->usesDcim());
  // b has number 1 and a number 2. The clip is number 3 in a folder of the same name and volume,
  // so it follows them. The card's picture comes last despite its number 1, because the volume
  // sorts first, and notes.txt is not listed.
  EXPECT_EQ(listed(), (std::vector<std::u16string>{b, a, clip, card}));
  MediaIndex::Description description;
  // After the full pass in listed(), one step back lands on the last entry, the card's picture;
  // the next step back reaches the clip.
  m_index->moveBack(1);
  ASSERT_EQ(m_index->getCurrent(&description), MediaIndex::MEDIA_OK);
  EXPECT_EQ(description.storage, 1u);
  m_index->moveBack(1);
  ASSERT_EQ(m_index->getCurrent(&description), MediaIndex::MEDIA_OK);
  EXPECT_EQ(description.type, MediaIndex::TYPE_CLIP);
  EXPECT_EQ(indexed(), (std::vector<std::u16string>{b, a, clip, card}));
}

TEST_F(MediaPanelTest, DeletingThroughThePanelRemovesTheFileAndTheIndexAgrees) {
  std::u16string a = file(kPictures, u"DSC_0001.jpg");
  std::u16string b = file(kPictures, u"DSC_0002.jpg");
  std::u16string clip = file(kPictures, u"MOV_0003.3gp");
  std::u16string thumbnail = file(kPictures, u"MOV_0003.thm");
  startPanel();
  ASSERT_TRUE(refresh());
  // Two steps from the first entry reach number 3, the clip. Its thumbnail is not an entry of its
  // own, which is why two files remain after the deletion.
  m_index->moveForward(2);
  int32_t count = 0;
  ASSERT_EQ(m_index->DeleteFile(&count), MediaIndex::MEDIA_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(GetFileAttributesW(clip.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(thumbnail.c_str()), INVALID_FILE_ATTRIBUTES);
  // The panel deletes the file before it rescans, so the row can outlast the file for a moment.
  EXPECT_TRUE(eventually([&] { return indexed() == std::vector<std::u16string>{a, b}; }));
  // The record of the deleted file is given up: a reply that still names it is read as outdated.
  ASSERT_TRUE(refresh());
  EXPECT_EQ(listed(), (std::vector<std::u16string>{a, b}));
}

TEST_F(MediaPanelTest, FilesThatComeAndGoBetweenRequestsAreInTheNextList) {
  std::u16string a = file(kPictures, u"DSC_0001.jpg");
  std::u16string b = file(kPictures, u"DSC_0002.jpg");
  startPanel();
  ASSERT_TRUE(refresh());
  ASSERT_EQ(m_index->getCount(), 2);
  MediaIndex::Description description;
  // Removed directly, without the panel, so its index and record still name the file until the
  // next request.
  DeleteFileW(a.c_str());
  std::u16string c = file(kPictures, u"DSC_0003.jpg");
  // The entry from the old reply names a file that went.
  EXPECT_EQ(m_index->getCurrent(&description), MediaIndex::MEDIA_MISSING);
  // The rescan frees a's record before it looks for a slot for c, so c takes over that slot. The
  // hashes 1 and 2 are used up, so c gets 3 and the old entry cannot be taken for it.
  ASSERT_TRUE(refresh());
  EXPECT_EQ(listed(), (std::vector<std::u16string>{b, c}));
  EXPECT_EQ(indexed(), (std::vector<std::u16string>{b, c}));
}

TEST_F(MediaPanelTest, APanelWhoseDatabaseCannotBeOpenedSendsTheCameraToTheDcimListing) {
  file(kPictures, u"DSC_0001.jpg");
  // A folder stands where the database file should be, so SQLite cannot open it. The panel still
  // starts and answers the request with the error notice.
  std::filesystem::create_directories(platform::deviceRoot() / "not-a-database");
  startPanel(platform::deviceRoot() / "not-a-database");
  ASSERT_TRUE(refresh());
  EXPECT_TRUE(m_index->usesDcim());
  EXPECT_EQ(m_index->getCount(), 1);
  std::error_code ignored;
  std::filesystem::remove_all(platform::deviceRoot() / "not-a-database", ignored);
}

TEST_F(MediaPanelTest, TheAskingWindowHearsOfFilesThatCameAndWentAndGetsEveryRecordsAddress) {
  file(kPictures, u"DSC_0001.jpg");
  std::u16string second = file(kPictures, u"DSC_0002.jpg");
  startPanel();
  // The handler and the test body share heard and entries under this lock. All three are declared
  // before the window, so they outlive the handler that refers to them.
  std::mutex lock;
  std::vector<UINT> heard;
  std::vector<GalListEntry> entries;
  WindowThread asking(u"Asking", [&](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    std::lock_guard<std::mutex> guard(lock);
    if (message == WM_COPYDATA) {
      EXPECT_EQ(reinterpret_cast<HWND>(wParam), m_panel->window());
      EXPECT_TRUE(parseGalListReply(reinterpret_cast<const COPYDATASTRUCT*>(lParam), &entries));
    }
    // The range takes in all of the panel's notices, 1295 to 1318.
    if (message >= 1295 && message <= 1321) heard.push_back(message);
    return message == WM_COPYDATA || (message >= 1295 && message <= 1321);
  });
  auto ask = [&] {
    {
      std::lock_guard<std::mutex> guard(lock);
      // Cleared before the request is posted, or the 1296 of the previous round would end the wait
      // at once.
      heard.clear();
    }
    PostMessageW(m_panel->window(), mediapanel::kRequestList, reinterpret_cast<WPARAM>(asking.window()), 0);
    return eventually([&] {
      std::lock_guard<std::mutex> guard(lock);
      return !heard.empty() && heard.back() == mediapanel::kNoticeListDone;
    });
  };
  ASSERT_TRUE(ask());
  {
    std::lock_guard<std::mutex> guard(lock);
    // One 1295 for each new file, and the done notice last.
    EXPECT_EQ(heard, (std::vector<UINT>{1295, 1295, 1296}));
    ASSERT_EQ(entries.size(), 2u);
    for (const GalListEntry& entry : entries) {
      EXPECT_GE(entry.address, mediapanel::kRecordBase);
      // Addresses must fall on record boundaries: slots 0 and 1 lie at 0x01000000 and 0x01000250.
      EXPECT_EQ((entry.address - mediapanel::kRecordBase) % mediapanel::kRecordSize, 0u);
    }
  }
  DeleteFileW(second.c_str());
  ASSERT_TRUE(ask());
  std::lock_guard<std::mutex> guard(lock);
  // The file that stayed causes no notice; only the one that went is reported.
  EXPECT_EQ(heard, (std::vector<UINT>{1298, 1296}));
  EXPECT_EQ(entries.size(), 1u);
}

TEST_F(MediaPanelTest, ADeleteRequestForAFileOutsideTheIndexIsRefused) {
  // This folder is outside everything the panel scans, so the file can never be in the index.
  std::u16string keep = file(u"\\Windows", u"keep.jpg");
  startPanel();
  std::u16string path = keep;
  COPYDATASTRUCT request{mediapanel::kDeleteRequestTag, static_cast<DWORD>((path.size() + 1) * 2),
                         const_cast<char16_t*>(path.c_str())};
  EXPECT_EQ(SendMessageW(m_panel->window(), WM_COPYDATA, reinterpret_cast<WPARAM>(m_camera->window()),
                         reinterpret_cast<LPARAM>(&request)),
            0);
  EXPECT_NE(GetFileAttributesW(keep.c_str()), INVALID_FILE_ATTRIBUTES);
  // A path without its terminator is refused too.
  COPYDATASTRUCT unterminated{mediapanel::kDeleteRequestTag, static_cast<DWORD>(path.size() * 2),
                              const_cast<char16_t*>(path.c_str())};
  // With the size cut to the characters alone, the panel finds no NUL inside the data. The window
  // is 0 here, so the refusal is posted to the camera's window from the request before.
  EXPECT_EQ(SendMessageW(m_panel->window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&unterminated)), 0);
  // clear() does not cover this folder, so the test removes its own file.
  DeleteFileW(keep.c_str());
}

}  // namespace
