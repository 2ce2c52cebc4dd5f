/*
 * Checks string tables from three sides: reading texts with LoadStringW, refusing damaged files at
 * load time, and refusing faulty sources in the strtab compiler. The language file is written into
 * the image of the fixture and opened as a data file; its bytes are either the compiled Texts.dll
 * or a small table built by hand. The malformed cases start from that small table and change one
 * thing each, so they depend on its exact layout.
 */
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "ModuleFixture.h"

namespace fs = std::filesystem;

namespace {

// The next two constants name the same file, once as the loader is asked for it and once relative
// to the image on the host, so they have to change together.
constexpr const char16_t* kLanguageFile = u"\\Program Files\\TaveloCamera\\Languages\\Camera0409.dll";
constexpr const char* kLanguagePath = "Program Files/TaveloCamera/Languages/Camera0409.dll";

std::vector<unsigned char> readBytes(const fs::path& file) {
  // file_size throws when the file is missing, so a test without its input fails here and does not
  // go on with an empty table.
  std::vector<unsigned char> bytes(fs::file_size(file));
  FILE* in = std::fopen(file.c_str(), "rb");
  if (in) {
    size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
    bytes.resize(got);
    std::fclose(in);
  }
  return bytes;
}

// Writes the lowest byte first: 36 becomes 24 00 00 00 in hex. The vector is not grown, so at + 4
// must lie within it.
void putU32(std::vector<unsigned char>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A table written by hand: two texts, "Hi" (id 1) and "You" (id 2).
std::vector<unsigned char> smallTable() {
  // A header of 12 bytes, two entries of 12, then 4 and 6 bytes of text make 46. The header holds
  // magic, version and count; an entry holds id, byte offset and length in characters. The texts
  // start at 36 and 40, and the second ends exactly at 46.
  std::vector<unsigned char> bytes(12 + 2 * 12 + 2 * 2 + 3 * 2, 0);
  std::memcpy(bytes.data(), "STRT", 4);
  putU32(bytes, 4, 1);
  putU32(bytes, 8, 2);
  putU32(bytes, 12, 1);
  putU32(bytes, 16, 36);
  putU32(bytes, 20, 2);
  putU32(bytes, 24, 2);
  putU32(bytes, 28, 40);
  putU32(bytes, 32, 3);
  const char* text = "HiYou";
  // Only the low byte of each character is written; the high byte keeps the zero from the initial
  // fill, which gives little-endian UTF-16.
  for (int i = 0; i < 5; ++i) bytes[36 + 2 * i] = static_cast<unsigned char>(text[i]);
  return bytes;
}

class StringTables : public ModuleFixture {
 protected:
  // Puts the compiled texts into the image and opens them as data. The result is null on failure,
  // and the caller has to free the handle.
  HMODULE openLanguage() {
    writeImageFile(kLanguagePath, readBytes(fs::path(MODULE_TEST_DIR) / "Texts.dll"));
    return LoadLibraryExW(kLanguageFile, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  }
};

struct TextCase {
  const char* label;
  UINT id;
  const char16_t* text;
};
void PrintTo(const TextCase& value, std::ostream* out) { *out << value.label; }

class CompiledTexts : public StringTables, public ::testing::WithParamInterface<TextCase> {};

TEST_P(CompiledTexts, ReadBackAsWritten) {
  HMODULE language = openLanguage();
  ASSERT_NE(language, nullptr) << GetLastError();
  WCHAR buffer[255];
  int length = LoadStringW(language, GetParam().id, buffer, 255);
  EXPECT_EQ(std::u16string(buffer), GetParam().text);
  // The returned length counts UTF-16 units without the terminator.
  EXPECT_EQ(length, static_cast<int>(std::u16string(GetParam().text).size()));
  EXPECT_TRUE(FreeLibrary(language));
}

INSTANTIATE_TEST_SUITE_P(Texts, CompiledTexts,
                         ::testing::Values(TextCase{"Plain", 1, u"Camera"}, TextCase{"NewLine", 2, u"Line one\nLine two"},
                                           TextCase{"TabAndBackslash", 3, u"Tab\there and a backslash \\ too"},
                                           TextCase{"NotAscii", 7, u"Kamera – Блокировка – 相机"},
                                           TextCase{"LastId", 372, u"The last id"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(StringTables, MissingIdAnswersZeroAndAnEmptyText) {
  HMODULE language = openLanguage();
  ASSERT_NE(language, nullptr);
  // These ids lie below the first text, in the gap between the ids 3 and 7 read above, and just
  // past the last id 372.
  for (UINT id : {0u, 4u, 373u}) {
    // The buffer starts with old text, so an empty string afterwards proves that the call wrote a
    // terminator even though it found nothing.
    WCHAR buffer[8] = {u'o', u'l', u'd', 0};
    SetLastError(0xdeadbeef);
    EXPECT_EQ(LoadStringW(language, id, buffer, 8), 0) << id;
    EXPECT_EQ(buffer[0], 0) << id;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND)) << id;
  }
  FreeLibrary(language);
}

TEST_F(StringTables, LongTextIsCutToTheBuffer) {
  HMODULE language = openLanguage();
  ASSERT_NE(language, nullptr);
  WCHAR buffer[4];
  // Four places hold three characters and the terminator, so "Camera" becomes "Cam" and the result
  // is the shortened length.
  EXPECT_EQ(LoadStringW(language, 1, buffer, 4), 3);
  EXPECT_EQ(std::u16string(buffer), u"Cam");
  FreeLibrary(language);
}

TEST_F(StringTables, DataFileIsNeverCode) {
  HMODULE language = openLanguage();
  ASSERT_NE(language, nullptr);
  SetLastError(0xdeadbeef);
  // A data handle is not accepted where a code module is needed, and the file is not listed among
  // the loaded modules either.
  EXPECT_EQ(GetProcAddress(language, "DllMain"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(DisableThreadLibraryCalls(language));
  EXPECT_EQ(GetModuleHandleW(u"Camera0409"), nullptr);
  EXPECT_TRUE(FreeLibrary(language));
  // The single load gave one reference, so the handle is no longer valid after the first free.
  EXPECT_FALSE(FreeLibrary(language));
}

TEST_F(StringTables, HandWrittenTableIsRead) {
  writeImageFile(kLanguagePath, smallTable());
  HMODULE language = LoadLibraryExW(kLanguageFile, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(language, nullptr);
  WCHAR buffer[16];
  EXPECT_EQ(LoadStringW(language, 2, buffer, 16), 3);
  EXPECT_EQ(std::u16string(buffer), u"You");
  FreeLibrary(language);
}

TEST_F(StringTables, CodeModuleReadsItsOwnTable) {
  install("ModuleCounter", ModuleFolder::AppFolder, "TaveloCamera");
  HMODULE module = LoadLibraryW(u"TaveloCamera");
  ASSERT_NE(module, nullptr);
  WCHAR buffer[32];
  EXPECT_EQ(LoadStringW(module, 11, buffer, 32), 15);
  EXPECT_EQ(std::u16string(buffer), u"Built-in eleven");
  // Id 1 exists in the language file but not in this module's table. The buffer still holds the
  // previous text, so the check below shows that a miss clears it.
  EXPECT_EQ(LoadStringW(module, 1, buffer, 32), 0);
  EXPECT_EQ(buffer[0], 0);
  FreeLibrary(module);
}

TEST_F(StringTables, UnsupportedLoadFlagsAreRefused) {
  // The table is a sound one, so only the flag can be the reason for the refusal.
  writeImageFile(kLanguagePath, smallTable());
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadLibraryExW(kLanguageFile, nullptr, DONT_RESOLVE_DLL_REFERENCES), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

// A named edit applied in place to a copy of the small table; it may also change the size.
struct Corruption {
  const char* label;
  void (*apply)(std::vector<unsigned char>&);
};
void PrintTo(const Corruption& value, std::ostream* out) { *out << value.label; }

class MalformedTables : public StringTables, public ::testing::WithParamInterface<Corruption> {};

TEST_P(MalformedTables, AreRefusedWithoutReadingOutside) {
  std::vector<unsigned char> bytes = smallTable();
  GetParam().apply(bytes);
  writeImageFile(kLanguagePath, bytes);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadLibraryExW(kLanguageFile, nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
}

// The file has 46 bytes and its entries end at 36. Three entries would need 12 + 36 = 48, and a
// length of 4 at offset 40 also ends at 48. The huge values aim at 32-bit arithmetic: 12 +
// 0xFFFFFFFF * 12 wraps to 0, and 0x80000001 * 2 wraps to 2, so both would seem to fit if the sums
// were not done wider.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedTables,
    ::testing::Values(
        Corruption{"BadMagic", [](std::vector<unsigned char>& b) { b[0] = 'X'; }},
        Corruption{"OtherVersion", [](std::vector<unsigned char>& b) { putU32(b, 4, 2); }},
        Corruption{"CountPastEnd", [](std::vector<unsigned char>& b) { putU32(b, 8, 3); }},
        Corruption{"CountThatWouldWrap", [](std::vector<unsigned char>& b) { putU32(b, 8, 0xFFFFFFFFu); }},
        Corruption{"OffsetPastEnd", [](std::vector<unsigned char>& b) { putU32(b, 28, 0x7FFFFFF0u); }},
        Corruption{"LengthPastEnd", [](std::vector<unsigned char>& b) { putU32(b, 32, 4); }},
        Corruption{"HugeLength", [](std::vector<unsigned char>& b) { putU32(b, 32, 0x80000001u); }},
        Corruption{"OffsetIntoEntries", [](std::vector<unsigned char>& b) { putU32(b, 16, 12); }},
        Corruption{"IdsNotAscending", [](std::vector<unsigned char>& b) { putU32(b, 24, 1); }},
        Corruption{"CutHeader", [](std::vector<unsigned char>& b) { b.resize(7); }},
        Corruption{"Empty", [](std::vector<unsigned char>& b) { b.clear(); }}),
    [](const auto& info) { return std::string(info.param.label); });

struct BadSource {
  const char* label;
  const char* text;
};
void PrintTo(const BadSource& value, std::ostream* out) { *out << value.label; }

class StrtabRejects : public ::testing::TestWithParam<BadSource> {};

TEST_P(StrtabRejects, SourcesWithFaults) {
  // The process id in the name keeps test programs that run at the same time out of each other's
  // folder.
  fs::path dir = fs::temp_directory_path() / ("strtab-test-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path source = dir / "bad.txt";
  fs::path output = dir / "bad.dll";
  FILE* out = std::fopen(source.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs(GetParam().text, out);
  std::fclose(out);
  // The quotes allow for spaces in the paths, and the error text is dropped because a failure is
  // expected here.
  std::string command = std::string("\"") + STRTAB_PATH + "\" compile \"" + source.string() + "\" \"" +
                        output.string() + "\" 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
  // A rejected source must not leave an output file behind that could be taken for a finished
  // table.
  EXPECT_FALSE(fs::exists(output));
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Sources, StrtabRejects,
                         ::testing::Values(BadSource{"RepeatedId", "1\tOne\n2\tTwo\n1\tAgain\n"},
                                           BadSource{"NoTab", "1 One\n"}, BadSource{"IdNotANumber", "one\tOne\n"},
                                           BadSource{"UnknownEscape", "1\tOne\\q\n"},
                                           BadSource{"TrailingBackslash", "1\tOne\\\n"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
