// The camera's texts: the English table built into the program, and every language library beside it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <ostream>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

#include "BuiltinTexts.h"
#include "ResourceManager.h"
#include "gdi/FontEngine.h"
#include "internal/Device.h"

namespace {

class FreshDevice : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "texts-device-XXXXXX").string();
    // mkdtemp replaces the six X's in place, which is why pattern is a writable string. The result
    // points into pattern, so m_root has to copy the name before pattern goes out of scope.
    char* made = mkdtemp(pattern.data());
    ASSERT_NE(made, nullptr);
    m_root = made;
    platform::setDeviceRootForTesting(m_root);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }

 private:
  std::filesystem::path m_root;
};
// Registered during static initialization, ahead of RUN_ALL_TESTS. gtest owns the environment and
// deletes it, so nothing here does.
const auto* const s_device = ::testing::AddGlobalTestEnvironment(new FreshDevice);

// Loads one text whole (a buffer larger than the one the camera uses, so that over-long texts show).
std::u16string loadText(HMODULE module, UINT id) {
  WCHAR buffer[1024] = {};
  // The returned length leaves out the terminating null and is 0 for an id that is not found, so
  // callers see a missing text as an empty string.
  int length = LoadStringW(module, id, buffer, 1024);
  return length > 0 ? std::u16string(buffer, static_cast<size_t>(length)) : std::u16string();
}

// What must stay the same in a translation: every printf conversion and every line break, in order.
std::u16string invariants(const std::u16string& text) {
  // Ordinary characters are dropped and the rest is kept in sequence: "%5.1f MB\n" gives
  // "%5.1f\n", and "%d of %d" gives "%d%d".
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n') {
      out += u'\n';
    } else if (text[i] == u'%') {
      out += u'%';
      // j runs over flags, width, precision and length letters up to the conversion letter. For
      // "%%" the second sign is taken as that letter, so it does not start another conversion; for
      // a lone % at the end, j equals the size and nothing more is added.
      size_t j = i + 1;
      while (j < text.size() && std::u16string_view(u"-+ #0123456789.hlL").find(text[j]) != std::u16string::npos)
        out += text[j++];
      if (j < text.size()) out += text[j];
      i = j;
    }
  }
  return out;
}

struct ExactText {
  const char* name;
  UINT id;
  const char16_t* text;
};
// gtest finds this overload by the argument's type and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ExactText& row, std::ostream* out) { *out << row.name; }

class BuiltinEnglish : public ::testing::TestWithParam<ExactText> {};

TEST_P(BuiltinEnglish, TextIsTheProgramsOwn) {
  EXPECT_EQ(loadText(nullptr, GetParam().id), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BuiltinEnglish,
    ::testing::Values(
        ExactText{"LongestHelp", 60,
                  u"Use for pictures at twilight or in poorly lit environments. Due to long exposure time, the camera "
                  u"must be held still or placed on a stable surface."},
        ExactText{"AppName", 2, u"Camera"}, ExactText{"Ampersand", 268, u"B&W"},
        ExactText{"Placeholder", 92, u"<INPUT DESCRIPTION>"},
        ExactText{"SameWordOwnId", 179, u"Disabled by the current shoot mode."},
        ExactText{"Last", 372, u"Working"}),
    [](const ::testing::TestParamInfo<ExactText>& row) { return std::string(row.param.name); });

// A plain TEST may share the fixture's name, because the parameterized suite is registered as
// Texts/BuiltinEnglish and the two kinds of fixture do not meet in one suite.
TEST(BuiltinEnglish, HoldsEveryIdAndNoOther) {
  for (UINT id = kFirstTextId; id <= kLastTextId; ++id) {
    std::u16string text = loadText(nullptr, id);
    EXPECT_FALSE(text.empty()) << "id " << id;
    // The comparison is strict because the terminating null needs a place too: the longest text
    // that passes has kTextBufferLength - 1 characters.
    EXPECT_LT(text.size(), static_cast<size_t>(kTextBufferLength)) << "id " << id;
  }
  WCHAR buffer[8] = {u'x'};
  EXPECT_EQ(LoadStringW(nullptr, 0, buffer, 8), 0);
  EXPECT_EQ(LoadStringW(nullptr, kLastTextId + 1, buffer, 8), 0);
}

struct Language {
  const char* name;
  const char16_t* stem;
};

void PrintTo(const Language& language, std::ostream* out) { *out << language.name; }

// Opens the language's library anew for each test. A failed ASSERT in SetUp skips the test body,
// but gtest still runs TearDown, hence the null check there.
class LanguageLibrary : public ::testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    std::u16string path = std::u16string(u"\\Program Files\\TaveloCamera\\Languages\\") + GetParam().stem + u".dll";
    // Loaded as a data file, the library runs no code of its own; its string resources can still
    // be read through the handle.
    m_module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(m_module, nullptr) << "last error " << GetLastError();
  }
  void TearDown() override {
    if (m_module) FreeLibrary(m_module);
  }
  HMODULE m_module = nullptr;
};

TEST_P(LanguageLibrary, HoldsEveryIdWithAWholeText) {
  for (UINT id = kFirstTextId; id <= kLastTextId; ++id) {
    std::u16string text = loadText(m_module, id);
    EXPECT_FALSE(text.empty()) << "id " << id;
    EXPECT_LT(text.size(), static_cast<size_t>(kTextBufferLength)) << "id " << id;
  }
  WCHAR buffer[8] = {u'x'};
  EXPECT_EQ(LoadStringW(m_module, 0, buffer, 8), 0);
  EXPECT_EQ(LoadStringW(m_module, kLastTextId + 1, buffer, 8), 0);
}

// The code that formats a text passes the same arguments whatever the language, so a changed
// conversion would misread them. Order counts as well: a translation that swaps %s and %d fails
// here even though it has both.
TEST_P(LanguageLibrary, KeepsFormatsAndLineBreaksOfEnglish) {
  for (UINT id = kFirstTextId; id <= kLastTextId; ++id) {
    EXPECT_EQ(invariants(loadText(m_module, id)), invariants(loadText(nullptr, id))) << "id " << id;
  }
}

TEST_P(LanguageLibrary, IsATranslation) {
  // Words that stay the same in every language (GPS, VGA, "Ok") are fine; a table mostly equal to English is not.
  int same = 0;
  for (UINT id = kFirstTextId; id <= kLastTextId; ++id)
    if (loadText(m_module, id) == loadText(nullptr, id)) ++same;
  // Up to 59 texts may equal the English ones.
  EXPECT_LT(same, 60);
}

// Every character of the language draws as itself: the sans face or the face the platform falls back to has it,
// so no text of the camera shows as missing-glyph boxes.
TEST_P(LanguageLibrary, EveryCharacterHasAGlyph) {
  platform::gdi::FontEngine& engine = platform::gdi::FontEngine::instance();
  std::lock_guard lock(engine.mutex());
  platform::gdi::FontEngine::Face sans = engine.face("", false, false);
  platform::gdi::FontEngine::Face fallback = engine.fallbackFace(false, false);
  ASSERT_NE(sans.handle, nullptr);
  ASSERT_NE(fallback.handle, nullptr);
  for (UINT id = kFirstTextId; id <= kLastTextId; ++id) {
    std::u16string text = loadText(m_module, id);
    for (size_t i = 0; i < text.size(); ++i) {
      char32_t codepoint = text[i];
      // Joins a surrogate pair into one code point, and ++i steps over the second half. For D83D
      // DCF7: 0x3D << 10 is 0xF400, the low half adds 0xF7, and with 0x10000 the result is
      // U+1F4F7. A high half at the very end of the text is looked up as it stands.
      if (codepoint >= 0xD800 && codepoint < 0xDC00 && i + 1 < text.size())
        codepoint = 0x10000 + ((codepoint - 0xD800) << 10) + (text[++i] - 0xDC00);
      EXPECT_TRUE(engine.hasGlyph(sans, codepoint) || engine.hasGlyph(fallback, codepoint))
          << "id " << id << ": no face has U+" << std::hex << static_cast<uint32_t>(codepoint);
    }
  }
}

// Nineteen libraries. Camera0409 is left out because it repeats the built-in table, which
// IsATranslation would refuse; UsEnglishLibrary checks it instead. A new language needs a row here
// and a higher count in LanguageChoice.
INSTANTIATE_TEST_SUITE_P(Stems, LanguageLibrary,
                         ::testing::Values(Language{"German", u"Camera0407"}, Language{"French", u"Camera040c"},
                                           Language{"Spanish", u"Camera0c0a"}, Language{"Italian", u"Camera0410"},
                                           Language{"Russian", u"Camera0419"},
                                           Language{"ChineseSimplified", u"Camera0804"},
                                           Language{"ChineseTraditional", u"Camera0404"},
                                           Language{"Dutch", u"Camera0413"}, Language{"Swedish", u"Camera041d"},
                                           Language{"Danish", u"Camera0406"}, Language{"Norwegian", u"Camera0414"},
                                           Language{"Finnish", u"Camera040b"}, Language{"Czech", u"Camera0405"},
                                           Language{"Hungarian", u"Camera040e"},
                                           Language{"PortugueseBrazil", u"Camera0416"},
                                           Language{"PortuguesePortugal", u"Camera0816"},
                                           Language{"Greek", u"Camera0408"}, Language{"Korean", u"Camera0412"},
                                           Language{"ChineseHongKong", u"Camera0C04"}),
                         [](const ::testing::TestParamInfo<Language>& row) { return std::string(row.param.name); });

// Whatever the phone's UI language, the library the resource manager chooses is installed: twenty of them.
TEST(LanguageChoice, EveryChosenStemHasALibrary) {
  std::set<std::u16string> stems;
  // The counter is wider than a LANGID on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
  // the loop would not end.
  for (uint32_t language = 0; language <= 0xFFFF; ++language)
    stems.insert(ResourceManager::languageStem(static_cast<LANGID>(language)));
  EXPECT_EQ(stems.size(), 20u);
  for (const std::u16string& stem : stems) {
    // No separator follows Languages here, so the stem from languageStem has to begin with one,
    // unlike the bare stems listed for LanguageLibrary.
    std::u16string path = u"\\Program Files\\TaveloCamera\\Languages" + stem + u".dll";
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(module, nullptr) << "no library for " << std::string(stem.begin(), stem.end());
    // EXPECT_NE records the failure and goes on, so one run names every library that does not
    // load.
    if (!module) continue;
    EXPECT_FALSE(loadText(module, kFirstTextId).empty());
    FreeLibrary(module);
  }
}

// US English is the library of every language without one of its own: the built-in table, text for text.
TEST(UsEnglishLibrary, IsTheBuiltInTable) {
  HMODULE module =
      LoadLibraryExW(u"\\Program Files\\TaveloCamera\\Languages\\Camera0409.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << "last error " << GetLastError();
  for (UINT id = kFirstTextId; id <= kLastTextId; ++id) {
    // Checked apart from the comparison below, since an id absent from both tables would give two
    // equal empty strings.
    EXPECT_FALSE(loadText(module, id).empty()) << "id " << id;
    EXPECT_EQ(loadText(module, id), loadText(nullptr, id)) << "id " << id;
  }
  WCHAR buffer[8] = {u'x'};
  EXPECT_EQ(LoadStringW(module, kLastTextId + 1, buffer, 8), 0);
  FreeLibrary(module);
}

}  // namespace
