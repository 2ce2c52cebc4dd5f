// One line of UI text, 30 characters: DrawTextW into a 32-bit memory bitmap (glyphs from the cache, blended
// in the text colour) against a loop of FT_Load_Char + FT_Render_Glyph over the same characters in the same
// face and size, which renders every glyph again and blends nothing. Printed: both times and their ratio.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <map>
#include <string>

#include "platform/gdi.h"

namespace {

// Runs the GDI text call and a plain FreeType loop as two registered benchmarks, then prints the
// ratio of their CPU times. Both take the same kLength characters at kEm pixels, with setup and
// cleanup outside the measured loops. A reporter derived from the console one keeps the times by
// benchmark name while the usual table is printed, and main looks them up after the run. If either
// time is absent, as when a filter leaves one out, the ratio line is not printed.
const char16_t kLine[] = u"Storage card full: 1:05:07 left";  // 30 characters
constexpr int kLength = 30;
constexpr int kEm = 25;

void drawTextLine(benchmark::State& state) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 800, 60);
  HGDIOBJ previousBitmap = SelectObject(dc, bitmap);
  LOGFONTW logFont{};
  // A negative height asks for the em size rather than the cell height, so 25 here matches
  // FT_Set_Pixel_Sizes below.
  logFont.lfHeight = -kEm;
  logFont.lfWeight = FW_NORMAL;
  HFONT font = CreateFontIndirectW(&logFont);
  HGDIOBJ previousFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  RECT rect{0, 0, 800, 60};
  for (auto _ : state) benchmark::DoNotOptimize(DrawTextW(dc, kLine, kLength, &rect, DT_NOPREFIX | DT_SINGLELINE));
  // The old objects go back first, as a GDI object must not be deleted while it is selected into a
  // DC.
  SelectObject(dc, previousFont);
  SelectObject(dc, previousBitmap);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

std::string defaultFaceFile() {
  std::string path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
  // Both substitutions must precede FcFontMatch, which answers the nearest installed font, not
  // necessarily the named one.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* file = nullptr;
    // The file string belongs to match, so it is copied into path before match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return path;
}

void freetypeLine(benchmark::State& state) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string file = defaultFaceFile();
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, file.c_str(), 0, &face) != 0) {
    state.SkipWithError("no face");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, kEm);
  for (auto _ : state) {
    long pen = 0;
    for (int i = 0; i < kLength; ++i) {
      FT_Load_Char(face, kLine[i], FT_LOAD_DEFAULT);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      // The advance is in 26.6 fixed point. The sum just keeps the loop's result in use.
      pen += face->glyph->advance.x;
    }
    benchmark::DoNotOptimize(pen);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

BENCHMARK(drawTextLine);
BENCHMARK(freetypeLine);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Aggregates such as means are skipped, and a repeated name keeps its last run.
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) m_ns[run.benchmark_name()] = run.GetAdjustedCPUTime();
  }
  double ns(const std::string& name) const {
    auto found = m_ns.find(name);
    return found == m_ns.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> m_ns;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These are the function names given to BENCHMARK. Renaming one there but not here makes ns
  // answer 0.
  const double drawText = reporter.ns("drawTextLine");
  const double freetype = reporter.ns("freetypeLine");
  if (drawText > 0 && freetype > 0)
    std::printf("DrawTextW line: %.0f ns, FreeType load+render loop: %.0f ns, ratio %.2f\n", drawText, freetype,
                drawText / freetype);
  benchmark::Shutdown();
  return 0;
}
