// Painting a screen, from the invalidation to the composed host frame: the UI manager repaints the affected
// widgets into its off-screen bitmap, blits the dirty rectangle to the window, and the host composes the
// 800 x 480 screen from the window surfaces and planes. Two cases: the whole of a typical screen (a full-screen
// picture background, a Yes/No dialog with its texts, the corner buttons) and one corner button's rectangle.
// The compose step alone is given for comparison. Figures: median per frame over the repetitions.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "Compositor.h"
#include "TestResources.h"
#include "internal/Device.h"
#include "platform/planes.h"
#include "platform/screen.h"
#include "runtime/KeyManager.h"
#include "ui/CentredImageScreen.h"
#include "ui/CornerButtons.h"
#include "ui/DialogBox.h"
#include "ui/UI_Manager.h"

namespace {

class NoListener : public DialogListener {
 public:
  void onDialogResult(UINT, int, int) override {}
};

LRESULT CALLBACK plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// One typical screen, set up once for all cases.
struct Screen {
  Screen() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ui-bench-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) device = made;
    platform::setDeviceRootForTesting(device);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    mode.dmFields = DM_DISPLAYORIENTATION;
    mode.dmDisplayOrientation = DMDO_270;
    ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = plainProcedure;
    windowClass.lpszClassName = u"UiBench";
    RegisterClassW(&windowClass);
    window = CreateWindowExW(0, u"UiBench", u"Camera", WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr, nullptr, nullptr);
    resources = new uitest::TestResources("english");
    UiResources::setSource(resources);
    KeyManager::create();
    KeyManager::instance()->setCornerButtons(1, 7);
    UI_Manager::create();
    UI_Manager* ui = UI_Manager::instance();
    ui->setWindow(window);
    ui->enablePaint(true);
    background = new CentredImageScreen();
    dialog = new YesNoDialog(132, 160, 133, &listener);
    corners = new CornerButtons();
    ui->addWidget(background);
    ui->addWidget(dialog);
    ui->addWidget(corners);
    ui->setOnTop(corners, true);
    ui->paint();
    frame.resize(static_cast<size_t>(platform::kScreenWidth) * platform::kScreenHeight);
  }

  // What the host does for one frame.
  void compose() {
    host::ScreenLayers layers;
    for (platform::ScreenWindow& shown : platform::screenWindows())
      layers.windows.push_back(host::WindowLayer{std::move(shown.surface), shown.rect});
    layers.video = platform::VideoPlane::instance().frame();
    layers.overlayEnabled = platform::OverlayPlane::instance().enabled();
    if (layers.overlayEnabled) layers.overlay = platform::OverlayPlane::instance().committed();
    host::Compositor::compose(layers, frame.data());
  }

  std::filesystem::path device;
  HWND window = nullptr;
  uitest::TestResources* resources = nullptr;
  NoListener listener;
  Widget* background = nullptr;
  Widget* dialog = nullptr;
  Widget* corners = nullptr;
  std::vector<uint32_t> frame;
};

Screen& screen() {
  static Screen s_screen;
  return s_screen;
}

void fullScreenRepaint(benchmark::State& state) {
  Screen& s = screen();
  UI_Manager* ui = UI_Manager::instance();
  for (auto _ : state) {
    ui->invalidateAll();
    ui->paint();
    s.compose();
    benchmark::DoNotOptimize(s.frame.data());
  }
}

void cornerButtonRepaint(benchmark::State& state) {
  Screen& s = screen();
  UI_Manager* ui = UI_Manager::instance();
  for (auto _ : state) {
    ui->invalidate(CornerButtons::kTopPictureArea);
    ui->paint();
    s.compose();
    benchmark::DoNotOptimize(s.frame.data());
  }
}

void composeOnly(benchmark::State& state) {
  Screen& s = screen();
  for (auto _ : state) {
    s.compose();
    benchmark::DoNotOptimize(s.frame.data());
  }
}

BENCHMARK(fullScreenRepaint)->Unit(benchmark::kMicrosecond)->Repetitions(7)->DisplayAggregatesOnly(true);
BENCHMARK(cornerButtonRepaint)->Unit(benchmark::kMicrosecond)->Repetitions(7)->DisplayAggregatesOnly(true);
BENCHMARK(composeOnly)->Unit(benchmark::kMicrosecond)->Repetitions(7)->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
