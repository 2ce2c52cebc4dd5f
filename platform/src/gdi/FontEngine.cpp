/*
 * Finds font files through fontconfig, opens and renders them with FreeType, and caches family
 * matches, open faces, the size set on a face, character coverage and glyphs. A request goes from
 * face through faceFromFile to a handle, then through selectSize to rendering in glyph. These
 * methods share the caches and each FT_Face's current size without locking, so callers must hold
 * the engine's mutex. A face that cannot be had is a null handle, which the measuring and glyph
 * methods accept.
 */
#include "gdi/FontEngine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <cmath>
#include <cstring>

#include "gdi/Trace.h"

namespace platform::gdi {

namespace {

constexpr const char* kDefaultFamily = "DejaVu Sans";
constexpr const char* kFallbackFamily = "WenQuanYi Micro Hei";
// The cache is emptied when it grows past this many glyphs.
constexpr size_t kMaxCachedGlyphs = 4096;
constexpr int kMaxEm = 1024;

FT_Face ft(void* handle) { return static_cast<FT_Face>(handle); }

}  // namespace

FontEngine& FontEngine::instance() {
  static FontEngine* engine = new FontEngine;  // faces stay for the life of the process
  return *engine;
}

FontEngine::FontEngine() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    trace("FreeType did not start: no text will be drawn");
    library = nullptr;
  }
  m_library = library;
  // A configuration of our own that knows only where the fonts and their caches are: the faces are chosen
  // by family here, so the desktop's aliases and rules are not needed (and their parser keeps memory it
  // never frees).
  static const char kConfig[] =
      "<?xml version=\"1.0\"?><fontconfig>"
      "<dir>/usr/share/fonts</dir><dir>/usr/local/share/fonts</dir>"
      "<cachedir>/var/cache/fontconfig</cachedir></fontconfig>";
  FcConfig* config = FcConfigCreate();
  if (config && FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kConfig), FcTrue) &&
      FcConfigBuildFonts(config)) {
    m_config = config;
  } else {
    trace("the font configuration could not be built");
    if (config) FcConfigDestroy(config);
  }
}

// A file that fails to open is remembered as null and not tried again. Face pointers key the size,
// coverage and glyph caches, so a face must not be closed while those hold entries for it.
void* FontEngine::faceFromFile(const std::string& path, int index) {
  auto key = std::make_pair(path, index);
  auto it = m_faces.find(key);
  if (it != m_faces.end()) return it->second;
  FT_Face face = nullptr;
  if (!m_library || FT_New_Face(static_cast<FT_Library>(m_library), path.c_str(), index, &face) != 0) {
    trace("cannot open font file %s", path.c_str());
    face = nullptr;
  }
  m_faces.emplace(key, face);
  return face;
}

// Misses are cached like hits, so a family that is not installed costs one search.
FontEngine::Face FontEngine::face(const std::string& requested, bool bold, bool italic) {
  std::string family = requested.empty() ? kDefaultFamily : requested;
  auto key = std::make_tuple(family, bold, italic);
  auto cached = m_matches.find(key);
  if (cached != m_matches.end()) return cached->second;

  Face result;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfig* config = static_cast<FcConfig*>(m_config);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult status = FcResultNoMatch;
  FcPattern* match = config ? FcFontMatch(config, pattern, &status) : nullptr;
  if (match) {
    // Without the desktop's aliases a family that is not installed matches some other face: only a face of
    // the family asked for counts.
    bool sameFamily = false;
    FcChar8* matchedFamily = nullptr;
    // A font can list several family names, so they are compared in turn before the match is
    // rejected.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &matchedFamily) == FcResultMatch; ++i) {
      if (FcStrCmpIgnoreCase(matchedFamily, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) {
        sameFamily = true;
        result.family = reinterpret_cast<const char*>(matchedFamily);
        break;
      }
    }
    FcChar8* file = nullptr;
    int index = 0;
    if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      result.handle = faceFromFile(reinterpret_cast<const char*>(file), index);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  if (result.handle) {
    FT_Face f = ft(result.handle);
    // Styles are synthesized only where the face lacks them: a bold request that matched a regular
    // file sets emboldened, and glyph then thickens the outline.
    result.emboldened = bold && !(f->style_flags & FT_STYLE_FLAG_BOLD);
    result.slanted = italic && !(f->style_flags & FT_STYLE_FLAG_ITALIC);
  } else {
    trace("no font face for family \"%s\"", family.c_str());
  }
  m_matches.emplace(key, result);
  return result;
}

FontEngine::Face FontEngine::fallbackFace(bool bold, bool italic) { return face(kFallbackFamily, bold, italic); }

// A negative height is the em itself (-12 gives 12); a positive one is a cell to convert. For a
// cell of 16 and a face with ascender 1900, descender -500 and 2048 units an em, 16 * 2048 / 2400
// = 13.65 rounds to 14. INT32_MIN is handled apart because its negation overflows.
int FontEngine::emPixels(const Face& face, int logicalHeight) {
  int em = 0;
  if (logicalHeight < 0) {
    em = logicalHeight == INT32_MIN ? kMaxEm : -logicalHeight;
  } else {
    int cell = logicalHeight == 0 ? 16 : logicalHeight;
    FT_Face f = ft(face.handle);
    long span = f ? static_cast<long>(f->ascender) - f->descender : 0;
    em = (f && span > 0) ? static_cast<int>(std::lround(static_cast<double>(cell) * f->units_per_EM / span)) : cell;
  }
  if (em < 1) em = 1;
  if (em > kMaxEm) em = kMaxEm;
  return em;
}

// An FT_Face has one current size, shared by the fonts that use it, so this must come before a
// size-dependent read or glyph load. The record changes only when FreeType accepts the size.
bool FontEngine::selectSize(void* face, int em) {
  if (!face) return false;
  auto it = m_sizes.find(face);
  if (it != m_sizes.end() && it->second == em) return true;
  if (FT_Set_Pixel_Sizes(ft(face), 0, static_cast<FT_UInt>(em)) != 0) return false;
  m_sizes[face] = em;
  return true;
}

FontEngine::Metrics FontEngine::metrics(const Face& face, int em) {
  Metrics m;
  if (!selectSize(face.handle, em)) return m;
  const FT_Size_Metrics& sm = ft(face.handle)->size->metrics;
  // FreeType gives these in 1/64 pixel, the descender negative below the baseline; adding 63
  // rounds up, so 831 (12.98) becomes 13.
  m.ascent = static_cast<int>((sm.ascender + 63) >> 6);
  m.descent = static_cast<int>((-sm.descender + 63) >> 6);
  m.maxWidth = static_cast<int>((sm.max_advance + 63) >> 6);
  const Glyph* x = glyph(face, em, U'x');
  m.averageWidth = x ? x->advance : em / 2;
  return m;
}

bool FontEngine::hasGlyph(const Face& face, char32_t codepoint) {
  if (!face.handle) return false;
  auto& known = m_coverage[face.handle];
  auto it = known.find(codepoint);
  if (it != known.end()) return it->second;
  bool has = FT_Get_Char_Index(ft(face.handle), codepoint) != 0;
  // Once a face has 16384 stored answers, further characters are looked up each time and not
  // stored.
  if (known.size() < kMaxCachedGlyphs * 4) known.emplace(codepoint, has);
  return has;
}

// Never returns null: without a face the answer is an empty glyph. The pointer lasts until a later
// call finds the cache full and clears it, so use it before asking for another.
const Glyph* FontEngine::glyph(const Face& face, int em, char32_t codepoint) {
  static const Glyph empty;
  if (!face.handle) return &empty;
  GlyphKey key{face.handle, em, codepoint, face.emboldened, face.slanted};
  auto it = m_glyphs.find(key);
  if (it != m_glyphs.end()) return &it->second;
  if (m_glyphs.size() >= kMaxCachedGlyphs) m_glyphs.clear();
  FT_Face f = ft(face.handle);
  uint32_t index = FT_Get_Char_Index(f, codepoint);

  Glyph g;
  if (selectSize(face.handle, em) && FT_Load_Glyph(f, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
    // Slant and weight change the outline, so they come before rendering; the advance is read
    // afterwards and includes the emboldening.
    if (face.slanted) FT_GlyphSlot_Oblique(f->glyph);
    if (face.emboldened) FT_GlyphSlot_Embolden(f->glyph);
    if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& bitmap = f->glyph->bitmap;
      g.left = f->glyph->bitmap_left;
      g.top = f->glyph->bitmap_top;
      g.width = static_cast<int>(bitmap.width);
      g.height = static_cast<int>(bitmap.rows);
      g.coverage.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
      // Rows are copied one by one because the bitmap's pitch can differ from its width, while
      // coverage is packed.
      for (int y = 0; y < g.height; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        std::memcpy(g.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(g.width), row,
                    static_cast<size_t>(g.width));
      }
    }
    g.advance = static_cast<int>((f->glyph->advance.x + 32) >> 6);
  }
  // A glyph that failed to load is stored too, empty and with advance 0, so it is not retried
  // until the cache is cleared.
  return &m_glyphs.emplace(key, std::move(g)).first->second;
}

}  // namespace platform::gdi
