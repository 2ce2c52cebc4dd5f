/*
 * Builds the surroundings UI tests run in and reads back the pixels they draw. A global gtest
 * environment publishes two temporary folders as image root and device root before the tests run
 * and deletes them afterwards. Each fixture then turns the display, opens a window, installs
 * resources and creates the key manager before the UI manager; teardown runs in reverse. Captures
 * hold top-down rows, indexed as y * width + x, with red in bits 16 to 23.
 */
#include "UiTestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "internal/Device.h"
#include "testsupport/TestDevice.h"
#include "platform/imaging.h"
#include "runtime/KeyManager.h"
#include "ui/UI_Manager.h"

namespace uitest {
namespace {

struct Folders {
  std::filesystem::path device = testsupport::makeTemporaryFolder("ui-device");
  std::filesystem::path image = testsupport::makeTemporaryFolder("ui-image");
};

// The local static is built on the first call, so the folders exist whichever static initialiser
// or test asks first, and later calls share them.
Folders& folders() {
  static Folders s_folders;
  return s_folders;
}

class FreshDevice : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_FALSE(folders().device.empty());
    ASSERT_FALSE(folders().image.empty());
    setenv("TAVELO_IMAGE_ROOT", folders().image.c_str(), 1);
    std::filesystem::create_directories(std::filesystem::path(installedTree()) / "Resources");
    platform::setDeviceRootForTesting(folders().device);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }
  void TearDown() override {
    CoUninitialize();
    // The error_code overloads keep a failed delete from throwing out of teardown.
    std::error_code ignored;
    std::filesystem::remove_all(folders().device, ignored);
    std::filesystem::remove_all(folders().image, ignored);
  }
};
// The initialiser registers the environment before main runs. gtest takes ownership of the object,
// so it must not be deleted here.
const auto* const s_device = ::testing::AddGlobalTestEnvironment(new FreshDevice);

}  // namespace

std::string installedTree() { return (folders().image / "Program Files" / "TaveloCamera").string(); }

void writeFile(const std::string& path, const std::string& bytes) { testsupport::writeFile(path, bytes); }

std::string container(const std::vector<std::pair<uint32_t, std::string>>& entries) {
  return testsupport::container(entries);
}

namespace {
LRESULT CALLBACK plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}
}  // namespace

void UiFixture::SetUp() {
  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  // Marks orientation as the one member to apply; the zeroed width and height are not a request.
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = DMDO_270;
  ASSERT_EQ(ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = plainProcedure;
  windowClass.lpszClassName = u"UiToolkitTest";
  // The result is not checked because the class stays registered between tests, so a later fixture
  // can find the name taken.
  RegisterClassW(&windowClass);
  m_window = CreateWindowExW(0, u"UiToolkitTest", u"Camera", WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(m_window, nullptr);
  useLanguage("english");
  KeyManager::create();
  UI_Manager::create();
  ASSERT_NE(UI_Manager::instance(), nullptr);
  UI_Manager::instance()->setWindow(m_window);
}

void UiFixture::TearDown() {
  UI_Manager::destroy();
  KeyManager::destroy();
  // Detach the source before deleting it, or UiResources would keep a dangling pointer.
  // useLanguage keeps the same order.
  UiResources::setSource(nullptr);
  delete m_resources;
  m_resources = nullptr;
  if (m_window) DestroyWindow(m_window);
}

void UiFixture::useLanguage(const std::string& language) {
  UiResources::setSource(nullptr);
  delete m_resources;
  m_resources = new TestResources(language);
  UiResources::setSource(m_resources);
}

void UiFixture::paintNow() { UI_Manager::instance()->paint(); }

gditest::Picture UiFixture::capture(const RECT& area) const {
  gditest::Picture picture;
  picture.width = area.right - area.left;
  picture.height = area.bottom - area.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = picture.width;
  // A negative height makes the bitmap top-down, so the first row in memory is the top row of the
  // area.
  info.bmiHeader.biHeight = -picture.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP copy = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, copy);
  BitBlt(dc, 0, 0, picture.width, picture.height, UI_Manager::instance()->memoryDC(), area.left, area.top, SRCCOPY);
  const uint32_t* pixels = static_cast<const uint32_t*>(bits);
  // The bits belong to the bitmap, so they are copied before DeleteObject. At 32 bits per pixel
  // the rows have no padding and form one run.
  picture.pixels.assign(pixels, pixels + static_cast<size_t>(picture.width) * picture.height);
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(copy);
  return picture;
}

gditest::Picture captureWindow(HWND window, const RECT& area) {
  gditest::Picture picture;
  picture.width = area.right - area.left;
  picture.height = area.bottom - area.top;
  HDC dc = GetDC(window);
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      COLORREF c = GetPixel(dc, area.left + x, area.top + y);
      // COLORREF keeps red in the low byte, so red and blue swap: 0x0000FF becomes 0xFF0000,
      // matching the layout of capture().
      picture.pixels[static_cast<size_t>(y) * picture.width + x] =
          ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
  ReleaseDC(window, dc);
  return picture;
}

// Coordinates count from the corner of the captured area and must lie inside it. The mask drops
// the top byte, which carries no colour.
uint32_t pixelAt(const gditest::Picture& picture, int x, int y) {
  return picture.pixels[static_cast<size_t>(y) * picture.width + x] & 0xFFFFFFu;
}

}  // namespace uitest
