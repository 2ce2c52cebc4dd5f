// Internal: the faces and the glyph cache behind every font. Faces are found through fontconfig (the sans face
// for Latin, Greek and Cyrillic, a face covering Chinese for what the first lacks) and rendered by FreeType
// in grey levels. One mutex guards FreeType and the cache; callers hold it across measuring and drawing.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace platform::gdi {

// A rendered glyph: coverage 0..255, `width` bytes a row, placed `left` right of the pen and `top` above the
// baseline; `advance` pixels to the next pen position.
struct Glyph {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int advance = 0;
  std::vector<uint8_t> coverage;
};

class FontEngine {
 public:
  // One face as a font uses it: which file, and what FreeType must add for bold or italic it lacks.
  struct Face {
    void* handle = nullptr;  // FT_Face
    bool emboldened = false;
    bool slanted = false;
    std::string family;
  };

  static FontEngine& instance();

  std::mutex& mutex() { return m_mutex; }

  // The best face for a family (empty: the default sans face); `handle` is null when none is installed.
  Face face(const std::string& family, bool bold, bool italic);
  // The face for characters the first face lacks (Chinese).
  Face fallbackFace(bool bold, bool italic);

  // The em size in pixels for a LOGFONT height (negative: em height; positive: cell height; 0: 16-pixel cell).
  int emPixels(const Face& face, int logicalHeight);

  struct Metrics {
    int ascent = 0;
    int descent = 0;
    int averageWidth = 0;
    int maxWidth = 0;
  };
  Metrics metrics(const Face& face, int em);

  bool hasGlyph(const Face& face, char32_t codepoint);
  // The glyph of a character in the face, from the cache; valid until the next call. Never null: a missing
  // character gives the face's missing-glyph box.
  const Glyph* glyph(const Face& face, int em, char32_t codepoint);

 private:
  FontEngine();
  void* faceFromFile(const std::string& path, int index);
  bool selectSize(void* face, int em);

  std::mutex m_mutex;
  void* m_library = nullptr;  // FT_Library
  std::map<std::pair<std::string, int>, void*> m_faces;
  std::map<std::tuple<std::string, bool, bool>, Face> m_matches;
  std::map<void*, int> m_sizes;
  using GlyphKey = std::tuple<void*, int, uint32_t, bool, bool>;
  std::map<GlyphKey, Glyph> m_glyphs;
};

}  // namespace platform::gdi
