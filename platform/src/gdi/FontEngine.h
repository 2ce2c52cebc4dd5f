// Internal: the faces and the glyph cache behind every font. Faces are found through fontconfig (the sans face
// for Latin, Greek and Cyrillic, a face covering Chinese for what the first lacks) and rendered by FreeType
// in grey levels. One mutex guards FreeType and the cache; callers hold it across measuring and drawing.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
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
  void* m_config = nullptr;   // FcConfig
  std::map<std::pair<std::string, int>, void*> m_faces;
  std::map<std::tuple<std::string, bool, bool>, Face> m_matches;
  std::map<void*, int> m_sizes;
  // Glyphs by face, size, character and synthesis, so a cached glyph costs one look-up.
  struct GlyphKey {
    void* face;
    int em;
    char32_t codepoint;
    bool emboldened;
    bool slanted;
    bool operator==(const GlyphKey&) const = default;
  };
  struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const {
      size_t h = std::hash<void*>()(k.face);
      h ^= (static_cast<size_t>(k.codepoint) * 0x9E3779B97F4A7C15ull) + (static_cast<size_t>(k.em) << 1) +
           (k.emboldened ? 0x100000000ull : 0) + (k.slanted ? 0x200000000ull : 0);
      return h;
    }
  };
  std::unordered_map<GlyphKey, Glyph, GlyphKeyHash> m_glyphs;
  // Whether a face has a character, by face and character.
  std::unordered_map<void*, std::unordered_map<char32_t, bool>> m_coverage;
};

}  // namespace platform::gdi
