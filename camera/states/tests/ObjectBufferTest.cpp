// The review image buffer: the decode-ahead order, coalesced requests, deletion, and files that cannot be
// decoded, over the DCIM listing or a media panel, on the manual clock's event thread.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "MediaPanelDouble.h"
#include "camera/JpegWriter.h"
#include "internal/Device.h"
#include "platform/device.h"
#include "states/ObjectBuffer.h"
#include "storage/DCIM.h"
#include "testsupport/EventThreadFixture.h"
#include "testsupport/TestDevice.h"
#include "ui/UI_Manager.h"

namespace {

// The tests write pictures into a device folder, start an ObjectBuffer over them and check what
// its own thread decodes and reports. Requests return the new position at once, while the answer
// arrives later as a listener callback, so the tests wait for event counts before they compare.
// The gated decoder records the decode order and can hold the thread in the middle of a job, and
// the listener copies the current slot at each callback. Pictures and panel entries have to be in
// place before the buffer is started.
const auto* const s_device = ::testing::AddGlobalTestEnvironment(new testsupport::DeviceFolder("objectbuffer"));

constexpr const char16_t* kFolder = u"\\My Documents\\My Pictures\\Camera\\100TAVLO";

// Decodes with the platform's imaging factory, noting the order of the files decoded; a closed gate holds the
// buffer's thread in its next decode.
class GatedDecoder : public ObjectDecoder {
 public:
  // The result is not checked here: when creation fails the pointer stays null, and readInfo then
  // answers false for each file.
  void threadStarted() override {
    CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                     reinterpret_cast<void**>(&m_factory));
  }
  void threadEnding() override {
    if (m_factory) m_factory->Release();
  }
  // Neither waits at the gate nor adds to the decode record, so the recorded order counts calls of
  // scaled() only, and a closed gate still lets image headers be read.
  bool readInfo(const WCHAR* path, ImageInfo* info) override {
    IImage* image = nullptr;
    if (!m_factory || FAILED(m_factory->CreateImageFromFile(path, &image))) return false;
    bool ok = SUCCEEDED(image->GetImageInfo(info));
    image->Release();
    return ok;
  }
  // Notes the name before the decode is tried, so a file that fails to decode appears in the
  // record too. The lock covers only the gate and the record; the slow imaging work runs without
  // it, and a test can call decoded() meanwhile.
  bool scaled(const WCHAR* path, UINT width, UINT height, IImage** bitmap) override {
    {
      std::unique_lock<std::mutex> guard(m_lock);
      // Set even when the gate is open, but then the wait returns without giving up the lock and
      // the flag is cleared again under it. Hence waitingAtGate() sees true only while the thread
      // is really held.
      m_waiting = true;
      m_changed.notify_all();
      // The condition lets an open gate pass straight through and sends a spurious wake-up back to
      // waiting.
      m_changed.wait(guard, [&] { return m_open; });
      m_waiting = false;
      std::u16string name(path);
      // Keeps the last 12 characters, the length of a name such as DSC_0001.jpg. A path shorter
      // than 12 would make the start position wrap and substr throw, so the test files keep to
      // names of this form.
      m_decoded.push_back(name.substr(name.size() - 12));
    }
    IImage* image = nullptr;
    if (FAILED(m_factory->CreateImageFromFile(path, &image))) return false;
    bool ok = SUCCEEDED(image->GetThumbnail(width, height, bitmap));
    image->Release();
    return ok;
  }
  // Closing the gate affects the next decode that reaches it; one already past the wait runs to
  // its end.
  void setOpen(bool open) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_open = open;
    m_changed.notify_all();
  }
  // Tells a test that the thread is stuck in a decode, so that requests made from then on surely
  // overlap it.
  bool waitingAtGate() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_waiting;
  }
  // Returns a copy made under the lock, since the buffer's thread may append while the test
  // compares.
  std::vector<std::u16string> decoded() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_decoded;
  }
  void forget() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_decoded.clear();
  }

 private:
  // Used only in the ObjectDecoder callbacks and never by the test's own calls, so m_lock does not
  // cover it.
  IImagingFactory* m_factory = nullptr;
  std::mutex m_lock;
  std::condition_variable m_changed;
  // Open from the start, so a test that does not care about the gate never blocks.
  bool m_open = true;
  bool m_waiting = false;
  std::vector<std::u16string> m_decoded;
};

// What the buffer showed at the moment of one callback. Positions count from 1, so index 0 with an
// empty path means that there was no current slot.
struct Seen {
  std::string kind;
  int32_t index = 0;
  bool bitmap = false;
  std::u16string path;
};

class Listener : public ObjectBufferListener {
 public:
  void onImageReady() override { note("image"); }
  void onListReady() override { note("list"); }
  void onBufferEmpty() override { note("empty"); }
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_seen;
  }
  size_t count() { return seen().size(); }
  // Atomic because the test thread sets it while a callback may read it. Until it is set, an event
  // is recorded with its kind alone.
  std::atomic<ObjectBuffer*> buffer{nullptr};

 private:
  // Copies the slot's values inside the callback, so later requests cannot change what was
  // recorded. The buffer is asked before m_lock is taken, which keeps this lock from being held
  // during a call into the buffer.
  void note(const char* kind) {
    Seen s{kind};
    if (ObjectBuffer* source = buffer.load())
      if (auto slot = source->current()) {
        s.index = slot->index;
        s.bitmap = slot->bitmap != nullptr;
        s.path = slot->path;
      }
    std::lock_guard<std::mutex> guard(m_lock);
    m_seen.push_back(s);
  }
  std::mutex m_lock;
  std::vector<Seen> m_seen;
};

class ObjectBufferTest : public EventThreadFixture {
 protected:
  void SetUp() override {
    EventThreadFixture::SetUp();
    // Pictures left by an earlier run would shift the positions and counts that the tests expect,
    // so the folder is emptied before the listing is created.
    clear();
    DCIM::create();
    UI_Manager::create();
    m_camera = std::make_unique<WindowThread>(u"TaveloCamera", cameraWindowHandler());
    UI_Manager::instance()->setWindow(m_camera->window());
  }
  void TearDown() override {
    // The buffer goes first: it holds a pointer to m_listener and works over the panel and the
    // managers that are taken down after it.
    m_buffer.reset();
    m_panel.reset();
    m_camera.reset();
    UI_Manager::destroy();
    DCIM::destroy();
    clear();
    EventThreadFixture::TearDown();
  }
  static void clear() {
    // The error code overload does not throw, and a folder that does not exist counts as nothing
    // to remove.
    std::error_code ignored;
    std::filesystem::remove_all(platform::deviceRoot() / "root" / "My Documents" / "My Pictures" / "Camera", ignored);
  }
  // The host file behind a device path in kFolder. Each character is narrowed by itself, so names
  // must be plain ASCII.
  static std::filesystem::path host(const std::u16string& name) {
    std::string narrow(name.begin(), name.end());
    return platform::deviceRoot() / "root" / "My Documents" / "My Pictures" / "Camera" / "100TAVLO" / narrow;
  }
  // A picture of width x height; answers its device path.
  static std::u16string jpeg(const std::u16string& name, uint32_t width = 64, uint32_t height = 48) {
    std::filesystem::create_directories(host(name).parent_path());
    // Three bytes for each pixel, all the same grey: 64 x 48 needs 9216 bytes.
    std::vector<BYTE> pixels(width * height * 3, 0x80);
    std::u16string path = std::u16string(kFolder) + u"\\" + name;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(JpegWriter::writeJpeg(path.c_str(), 80, width, height, pixels.data()));
    return path;
  }
  static std::u16string bytes(const std::u16string& name, const std::string& content) {
    testsupport::writeFile(host(name), content);
    return std::u16string(kFolder) + u"\\" + name;
  }
  // The fixture keeps a plain pointer to the decoder for its questions and never deletes it.
  void start() {
    m_buffer = std::make_unique<ObjectBuffer>(&m_listener, m_decoder = new GatedDecoder());
    m_listener.buffer = m_buffer.get();
  }
  // Counts all events since the listener was made, not new ones: after waitFor(1), the answer to
  // the next request is waitFor(2).
  bool waitFor(size_t events) {
    return eventually([&] { return m_listener.count() >= events; });
  }

  std::unique_ptr<WindowThread> m_camera;
  std::unique_ptr<PanelDouble> m_panel;
  Listener m_listener;
  GatedDecoder* m_decoder = nullptr;
  std::unique_ptr<ObjectBuffer> m_buffer;
};

TEST_F(ObjectBufferTest, TheCurrentEntryIsDecodedFirstThenTheNextThenThePrevious) {
  for (const char16_t* name : {u"DSC_0001.jpg", u"DSC_0002.jpg", u"DSC_0003.jpg"}) jpeg(name);
  start();
  ASSERT_TRUE(waitFor(1));
  EXPECT_TRUE(eventually([&] { return m_decoder->decoded().size() == 3; }));
  Seen list = m_listener.seen()[0];
  EXPECT_EQ(list.kind, "list");
  EXPECT_EQ(list.index, 3);  // the newest file
  EXPECT_TRUE(list.bitmap);
  EXPECT_EQ(m_decoder->decoded(), (std::vector<std::u16string>{u"DSC_0003.jpg", u"DSC_0001.jpg", u"DSC_0002.jpg"}));
  EXPECT_EQ(m_buffer->count(), 3);

  // A step to a decoded neighbour decodes only the entry beyond it.
  m_decoder->forget();
  // From 3, the last of three, the next position wraps to 1.
  EXPECT_EQ(m_buffer->requestNextImage(), 1);
  ASSERT_TRUE(waitFor(2));
  EXPECT_EQ(m_listener.seen()[1].kind, "image");
  EXPECT_EQ(m_listener.seen()[1].index, 1);
  EXPECT_TRUE(eventually([&] { return m_decoder->decoded().size() == 1; }));
  // Gives surplus decodes time to show up before the exact comparison. Entry 2 was already decoded
  // as the previous one, yet it is expected once more, now as the next one.
  settle();
  EXPECT_EQ(m_decoder->decoded(), std::vector<std::u16string>{u"DSC_0002.jpg"});
}

TEST_F(ObjectBufferTest, QuickRequestsSettleWithOneDecodePerPositionAndTakeTheShorterWayRound) {
  for (const char16_t* name : {u"DSC_0001.jpg", u"DSC_0002.jpg", u"DSC_0003.jpg", u"DSC_0004.jpg", u"DSC_0005.jpg"})
    jpeg(name);
  start();
  ASSERT_TRUE(eventually([&] { return m_decoder->decoded().size() == 3; }));  // 5, then 1 and 4
  EXPECT_EQ(m_buffer->requestNextImage(), 1);
  ASSERT_TRUE(waitFor(2));
  ASSERT_TRUE(eventually([&] { return m_decoder->decoded().size() == 4; }));  // 2, beyond 1
  settle();
  // Step to 2 (decoded already) and hold the thread in decoding 3 beyond it; meanwhile ask for 1, then 5.
  m_decoder->setOpen(false);
  m_decoder->forget();
  ASSERT_EQ(m_buffer->requestNextImage(), 2);
  ASSERT_TRUE(eventually([&] { return m_decoder->waitingAtGate(); }));
  // Each answer builds on the last position requested, not on the one shown: with the thread still
  // held at 2, the steps give 1 and then 5.
  ASSERT_EQ(m_buffer->requestPrevImage(), 1);
  ASSERT_EQ(m_buffer->requestPrevImage(), 5);
  m_decoder->setOpen(true);
  ASSERT_TRUE(eventually([&] {
    auto seen = m_listener.seen();
    return !seen.empty() && seen.back().index == 5;
  }));
  ASSERT_TRUE(eventually([&] { return m_decoder->decoded().size() == 4; }));
  settle();
  // The single event for 1 comes from the first step, from 5 to 1, before the gate was closed. A
  // second one would mean that the overtaken request was answered as well.
  int ones = 0;
  int fives = 0;
  for (const Seen& s : m_listener.seen()) {
    ones += s.kind == "image" && s.index == 1;
    fives += s.kind == "image" && s.index == 5;
  }
  EXPECT_EQ(ones, 1) << "the request for 1 that was overtaken is not answered";
  EXPECT_EQ(fives, 1);
  // From 2, 5 is 3 forward or 2 back: back, decoding 5 and then its neighbours, and never 1 as a position.
  EXPECT_EQ(m_decoder->decoded(),
            (std::vector<std::u16string>{u"DSC_0003.jpg", u"DSC_0005.jpg", u"DSC_0004.jpg", u"DSC_0001.jpg"}));
}

struct BadFile {
  const char* name;
  std::string content;
};
// GoogleTest prints the parameter through this when a test fails, so the report shows the case
// name and not the raw content.
std::ostream& operator<<(std::ostream& out, const BadFile& f) { return out << f.name; }

class UndecodableFile : public ObjectBufferTest, public ::testing::WithParamInterface<BadFile> {};

// The bad file lies between two good ones, so browsing back from 3 has to stop at it and then get
// past it to 1.
TEST_P(UndecodableFile, ShowsAsAPlaceholderAndBrowsingGoesOn) {
  jpeg(u"DSC_0001.jpg");
  std::u16string bad = bytes(u"DSC_0002.jpg", GetParam().content);
  jpeg(u"DSC_0003.jpg");
  start();
  ASSERT_TRUE(waitFor(1));
  EXPECT_EQ(m_buffer->requestPrevImage(), 2);
  ASSERT_TRUE(waitFor(2));
  Seen placeholder = m_listener.seen()[1];
  EXPECT_EQ(placeholder.index, 2);
  EXPECT_FALSE(placeholder.bitmap);
  // The slot still carries the path of the file, so the entry can be identified without a picture.
  EXPECT_EQ(placeholder.path, bad);
  EXPECT_EQ(m_buffer->requestPrevImage(), 1);
  ASSERT_TRUE(waitFor(3));
  EXPECT_EQ(m_listener.seen()[2].index, 1);
  EXPECT_TRUE(m_listener.seen()[2].bitmap);
}

// Runs while GoogleTest builds the parameter list, before any fixture exists, so it cannot use the
// fixture's helpers. The first third of a real JPEG is kept, which makes the file begin correctly
// and then break off.
std::string truncatedJpeg() {
  std::vector<BYTE> pixels(64 * 48 * 3, 0x40);
  std::u16string scratch = u"\\scratch.jpg";
  JpegWriter::writeJpeg(scratch.c_str(), 80, 64, 48, pixels.data());
  std::ifstream in(platform::deviceRoot() / "root" / "scratch.jpg", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return all.substr(0, all.size() / 3);
}

INSTANTIATE_TEST_SUITE_P(Files, UndecodableFile,
                         ::testing::Values(BadFile{"ZeroBytes", ""}, BadFile{"NotAJpeg", "hello, this is text"},
                                           BadFile{"Truncated", truncatedJpeg()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectBufferTest, AClipShowsItsThumbnailAndKeepsItsOwnPath) {
  jpeg(u"DSC_0001.jpg");
  // This content cannot be decoded, so the bitmap expected below can only come from the .thm file.
  bytes(u"MOV_0002.3gp", "not decoded");
  jpeg(u"MOV_0002.thm", 176, 144);
  start();
  ASSERT_TRUE(waitFor(1));
  Seen clip = m_listener.seen()[0];
  // Position 2 is the last one: the .thm file belongs to the clip and is not an entry of its own.
  EXPECT_EQ(clip.index, 2);
  EXPECT_TRUE(clip.bitmap);
  EXPECT_EQ(clip.path, std::u16string(kFolder) + u"\\MOV_0002.3gp");
  auto slot = m_buffer->current();
  ASSERT_TRUE(slot && slot->info);
  EXPECT_EQ(slot->picture, 0u);
  // The info describes the thumbnail file as stored, 176 wide, and not the size it is scaled to
  // for the slot.
  EXPECT_EQ(slot->info->Width, 176u);
}

TEST_F(ObjectBufferTest, TheBuffersOwnDecoderScalesToTheSlotAndLeavesABadFileWithoutABitmap) {
  jpeg(u"DSC_0001.jpg", 64, 48);
  bytes(u"DSC_0002.jpg", "\xFF\xD8 cut short");
  // No decoder is passed, so the buffer uses its own; m_decoder stays null and there is no decode
  // record in this test.
  m_buffer = std::make_unique<ObjectBuffer>(&m_listener);
  m_listener.buffer = m_buffer.get();
  ASSERT_TRUE(waitFor(1));
  auto bad = m_buffer->current();
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->index, 2);
  EXPECT_EQ(bad->bitmap, nullptr);
  EXPECT_EQ(m_buffer->requestNextImage(), 1);
  ASSERT_TRUE(waitFor(2));
  auto good = m_buffer->current();
  ASSERT_TRUE(good && good->bitmap && good->info);
  IBitmapImage* bitmap = nullptr;
  ASSERT_TRUE(SUCCEEDED(good->bitmap->QueryInterface(IID_IBitmapImage, reinterpret_cast<void**>(&bitmap))));
  SIZE size{};
  bitmap->GetSize(&size);
  bitmap->Release();
  // The 64 x 48 picture is scaled up to 480 high: 64 * 480 / 48 = 640. The info below keeps the
  // original width.
  EXPECT_EQ(size.cx, 640);
  EXPECT_EQ(size.cy, 480);
  EXPECT_EQ(good->info->Width, 64u);
}

TEST_F(ObjectBufferTest, AnEmptyAlbumIsReportedEmpty) {
  start();
  ASSERT_TRUE(waitFor(1));
  EXPECT_EQ(m_listener.seen()[0].kind, "empty");
  // Positions start at 1, so 0 says that there is nothing to move to or to delete.
  EXPECT_EQ(m_buffer->requestNextImage(), 0);
  EXPECT_EQ(m_buffer->requestDeleteCrntImage(), 0);
}

// ---- Deletion over the panel's list ----

class ObjectBufferPanel : public ObjectBufferTest {
 protected:
  // The panel and its answer must exist before start(), which builds the buffer that reads them.
  // The name has room for one digit, so files must be 1 to 9.
  void startWith(int files) {
    m_panel = std::make_unique<PanelDouble>();
    std::vector<GalListEntry> entries;
    for (int i = 1; i <= files; ++i) {
      std::u16string name = u"DSC_000" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".jpg";
      entries.push_back({static_cast<uint32_t>(i), m_panel->setRecord(i - 1, jpeg(name), kGalTypePicture, i)});
    }
    m_panel->answerWith(entries);
    start();
    ASSERT_TRUE(waitFor(1));
    // Over the panel's list the buffer starts at the first entry, while over the folder listing it
    // starts at the newest file.
    ASSERT_EQ(m_listener.seen()[0].index, 1);
  }
};

TEST_F(ObjectBufferPanel, DeletingTheOnlyEntryLeavesTheBufferEmpty) {
  startWith(1);
  EXPECT_EQ(m_buffer->requestDeleteCrntImage(), 1);
  ASSERT_TRUE(waitFor(2));
  EXPECT_EQ(m_listener.seen()[1].kind, "empty");
  EXPECT_EQ(m_panel->deleted().size(), 1u);
}

TEST_F(ObjectBufferPanel, DeletingAnEntryShowsTheFollowingOneAndDeletingTheLastShowsTheNewLast) {
  startWith(3);
  // All three decodes must be over before forget(), or a late one would land in the cleared
  // record.
  ASSERT_TRUE(eventually([&] { return m_decoder->decoded().size() == 3; }));
  m_decoder->forget();
  EXPECT_EQ(m_buffer->requestDeleteCrntImage(), 1);
  ASSERT_TRUE(waitFor(2));
  EXPECT_EQ(m_listener.seen()[1].kind, "list");
  // The position stays 1 while the list moves up: DSC_0002.jpg, formerly second, is now first of
  // two.
  EXPECT_EQ(m_listener.seen()[1].index, 1);
  EXPECT_EQ(m_listener.seen()[1].path, std::u16string(kFolder) + u"\\DSC_0002.jpg");
  EXPECT_EQ(m_buffer->count(), 2);

  // From 1 the previous position wraps to 2, the last, which holds DSC_0003.jpg. Deleting it
  // leaves no position 2, so the buffer falls back to 1.
  EXPECT_EQ(m_buffer->requestPrevImage(), 2);
  ASSERT_TRUE(waitFor(3));
  EXPECT_EQ(m_buffer->requestDeleteCrntImage(), 2);
  ASSERT_TRUE(waitFor(4));
  EXPECT_EQ(m_listener.seen()[3].kind, "list");
  EXPECT_EQ(m_listener.seen()[3].index, 1);
  EXPECT_EQ(m_listener.seen()[3].path, std::u16string(kFolder) + u"\\DSC_0002.jpg");
  EXPECT_EQ(m_panel->deleted().size(), 2u);
}

// ---- Sizes ----

struct SizeCase {
  const char* name;
  UINT width, height, slot;
};
std::ostream& operator<<(std::ostream& out, const SizeCase& c) { return out << c.name; }
class SlotWidth : public ::testing::TestWithParam<SizeCase> {};
// Examples: 2048 x 1536 gives 2048 * 480 / 1536 = 640, and 480 x 640 gives 360. A very wide
// picture is held at 800, a side of zero gives 0, and a 1 x 20000 picture gets 1 although the
// division alone would give 0.
TEST_P(SlotWidth, FollowsTheAspectAt480High) {
  EXPECT_EQ(ObjectBuffer::slotWidth(GetParam().width, GetParam().height), GetParam().slot);
}
INSTANTIATE_TEST_SUITE_P(Sizes, SlotWidth,
                         ::testing::Values(SizeCase{"FourByThree", 2048, 1536, 640}, SizeCase{"Vga", 640, 480, 640},
                                           SizeCase{"Screen", 800, 480, 800}, SizeCase{"Portrait", 480, 640, 360},
                                           SizeCase{"SixteenByTen", 1600, 1000, 800},
                                           SizeCase{"VeryWide", 20000, 10, 800}, SizeCase{"NoHeight", 640, 0, 0},
                                           SizeCase{"NoWidth", 0, 480, 0}, SizeCase{"Tall", 1, 20000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The ending is matched without regard to case and replaced by .thm. The refused cases are another
// ending, 3gp without its dot, a path with nothing before the dot, and an output buffer too short
// for the result.
TEST(ThumbnailPath, OnlyAClipNameEndingIn3gpHasOne) {
  WCHAR out[MAX_PATH];
  EXPECT_TRUE(ObjectBuffer::thumbnailPath(u"\\a\\MOV_0001.3GP", out, MAX_PATH));
  EXPECT_EQ(std::u16string(out), u"\\a\\MOV_0001.thm");
  EXPECT_FALSE(ObjectBuffer::thumbnailPath(u"\\a\\clip.mp4", out, MAX_PATH));
  EXPECT_FALSE(ObjectBuffer::thumbnailPath(u"\\a\\x3gp", out, MAX_PATH));
  EXPECT_FALSE(ObjectBuffer::thumbnailPath(u".3gp", out, MAX_PATH));
  EXPECT_FALSE(ObjectBuffer::thumbnailPath(u"\\a\\MOV_0001.3gp", out, 5));
}

}  // namespace
