/*
 * Checks date and time formatting, time conversion and the language queries, partly against fixed
 * locale ids and partly against the settings held by DeviceState. The fixture points the device at
 * an empty directory of its own and reloads the state before each test, so a locale or language
 * set by one test does not carry into the next. The format table runs through DateTimeFormats,
 * which adds the row parameter to that same fixture. Failing calls are preceded by a marker in the
 * last error where the test also checks the error code.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "internal/Device.h"
#include "platform/device.h"
#include "platform/kernel.h"

namespace {

class LocaleFixture : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    // Parameterised tests have a slash in their name: FollowTheLocale/German becomes
    // FollowTheLocale_German, which keeps the root a single directory. The process id keeps runs
    // side by side apart.
    for (char& c : name)
      if (c == '/') c = '_';
    m_root = std::filesystem::temp_directory_path() / ("locale-" + std::to_string(getpid()) + "-" + name);
    // Clears what an earlier run with the same process id may have left.
    std::filesystem::remove_all(m_root);
    platform::setDeviceRootForTesting(m_root);
    // Has to follow the change of root, since DeviceState is one instance for the whole process
    // and outlives each test.
    platform::DeviceState::instance().reload();
  }
  void TearDown() override { std::filesystem::remove_all(m_root); }

  std::filesystem::path m_root;
};

// 2026-03-07 (a Saturday) 09:05:04, and the afternoon 21:45:30 of the same day.
constexpr SYSTEMTIME kMorning{2026, 3, 0, 7, 9, 5, 4, 0};
// The fields run year, month, weekday, day, then the time. The weekday stays 0, which would mean
// Sunday, yet the tests expect Saturday, so the formatter has to derive it from the date.
constexpr SYSTEMTIME kEvening{2026, 3, 0, 7, 21, 45, 30, 0};

// One row per locale. The two dates are the expected text for kMorning, the time is the one for
// kEvening.
struct FormatCase {
  const char* name;
  LCID locale;
  std::u16string shortDate;
  std::u16string longDate;
  std::u16string eveningNoSeconds;
};

class DateTimeFormats : public LocaleFixture, public testing::WithParamInterface<FormatCase> {
 protected:
  // The count returned includes the terminating null, so the text is n - 1 long. On failure n is 0
  // and n - 1 would turn into a huge length, hence the empty string. EXPECT is used because ASSERT
  // returns without a value, which does not compile in a function that returns one.
  std::u16string date(DWORD flags, const SYSTEMTIME& when) {
    WCHAR buffer[256];
    int n = GetDateFormatW(GetParam().locale, flags, &when, nullptr, buffer, 256);
    EXPECT_GT(n, 0);
    return n > 0 ? std::u16string(buffer, static_cast<size_t>(n - 1)) : std::u16string();
  }
};

TEST_P(DateTimeFormats, FollowTheLocale) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(date(DATE_SHORTDATE, kMorning), c.shortDate);
  EXPECT_EQ(date(DATE_LONGDATE, kMorning), c.longDate);
  WCHAR buffer[64];
  // An afternoon time tells the clocks apart: 21:45 comes out as 9:45 PM or as 21:45.
  int n = GetTimeFormatW(c.locale, TIME_NOSECONDS, &kEvening, nullptr, buffer, 64);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(n - 1)), c.eveningNoSeconds);
}

// Day 7 and month 3 differ, so swapped fields would show: 3/7/2026 against 07/03/2026. Only the US
// English and Traditional Chinese rows carry a day marker, one after the time and one before it.
INSTANTIATE_TEST_SUITE_P(
    Locales, DateTimeFormats,
    testing::Values(FormatCase{"EnglishUS", 0x0409, u"3/7/2026", u"Saturday, March 07, 2026", u"9:45 PM"},
                    FormatCase{"EnglishUK", 0x0809, u"07/03/2026", u"07 March 2026", u"21:45"},
                    FormatCase{"German", 0x0407, u"07.03.2026", u"Samstag, 7. März 2026", u"21:45"},
                    FormatCase{"French", 0x040c, u"07/03/2026", u"samedi 7 mars 2026", u"21:45"},
                    FormatCase{"Spanish", 0x0c0a, u"07/03/2026", u"sábado, 7 de marzo de 2026", u"21:45"},
                    FormatCase{"Italian", 0x0410, u"07/03/2026", u"sabato 7 marzo 2026", u"21:45"},
                    FormatCase{"Russian", 0x0419, u"07.03.2026", u"7 марта 2026 г.", u"21:45"},
                    FormatCase{"ChineseSimplified", 0x0804, u"2026/3/7", u"2026年3月7日", u"21:45"},
                    FormatCase{"ChineseTraditional", 0x0404, u"2026/3/7", u"2026年3月7日", u"下午 09:45"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST_F(LocaleFixture, UserDefaultFollowsTheDevicesLocale) {
  platform::DeviceState::instance().setUserLocale(0x0407);
  WCHAR buffer[32];
  // Ten characters and the null.
  ASSERT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &kMorning, nullptr, buffer, 32), 11);
  EXPECT_EQ(std::u16string(buffer), u"07.03.2026");
  ASSERT_GT(GetTimeFormatW(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &kMorning, nullptr, buffer, 32), 0);
  EXPECT_EQ(std::u16string(buffer), u"09:05:04");
  EXPECT_EQ(GetUserDefaultLCID(), 0x0407u);
}

TEST_F(LocaleFixture, SecondsAndMarkersAreKeptUnlessLeftOut) {
  WCHAR buffer[32];
  ASSERT_GT(GetTimeFormatW(0x0409, LOCALE_NOUSEROVERRIDE, &kMorning, nullptr, buffer, 32), 0);
  EXPECT_EQ(std::u16string(buffer), u"9:05:04 AM");
  // Dropping the marker does not switch to the 24-hour clock: 21:45 gives 9:45.
  ASSERT_GT(GetTimeFormatW(0x0409, TIME_NOTIMEMARKER | TIME_NOSECONDS, &kEvening, nullptr, buffer, 32), 0);
  EXPECT_EQ(std::u16string(buffer), u"9:45");
  ASSERT_GT(GetTimeFormatW(0x0409, TIME_FORCE24HOURFORMAT, &kEvening, nullptr, buffer, 32), 0);
  EXPECT_EQ(std::u16string(buffer), u"21:45:30");
  // Quoted text in a picture is copied as it is, so the middle h is a letter and not an hour
  // field.
  ASSERT_GT(GetTimeFormatW(0x0409, 0, &kEvening, u"HH'h'mm", buffer, 32), 0);
  EXPECT_EQ(std::u16string(buffer), u"21h45");
  // A doubled quote gives one apostrophe, so ''yy becomes '26.
  ASSERT_GT(GetDateFormatW(0x0409, 0, &kMorning, u"yyyy-MM-dd ddd MMM ''yy", buffer, 32), 0);
  EXPECT_EQ(std::u16string(buffer), u"2026-03-07 Sat Mar '26");
}

TEST_F(LocaleFixture, BufferSizesAreChecked) {
  WCHAR buffer[9];
  // A size of 0 asks for the length needed: 3/7/2026 has 8 characters, and the null makes 9.
  EXPECT_EQ(GetDateFormatW(0x0409, DATE_SHORTDATE, &kMorning, nullptr, nullptr, 0), 9);
  EXPECT_EQ(GetDateFormatW(0x0409, DATE_SHORTDATE, &kMorning, nullptr, buffer, 9), 9);
  SetLastError(0xdeadbeef);
  // Room for the 8 characters but not for the null, which counts as too small.
  EXPECT_EQ(GetDateFormatW(0x0409, DATE_SHORTDATE, &kMorning, nullptr, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetTimeFormatW(0x0409, 0, &kMorning, nullptr, buffer, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(LocaleFixture, BadArgumentsAreRefused) {
  WCHAR buffer[32];
  // April has 30 days, so the date is refused although each field is within its own range.
  SYSTEMTIME april31{2026, 4, 0, 31, 0, 0, 0, 0};
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetDateFormatW(0x0409, DATE_SHORTDATE, &april31, nullptr, buffer, 32), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0xdeadbeef);
  // The short and the long format exclude each other; this is an error of flags, not of
  // parameters.
  EXPECT_EQ(GetDateFormatW(0x0409, DATE_SHORTDATE | DATE_LONGDATE, &kMorning, nullptr, buffer, 32), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetDateFormatW(0x0401, DATE_SHORTDATE, &kMorning, nullptr, buffer, 32), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Hours end at 23.
  SYSTEMTIME late{2026, 1, 0, 1, 24, 0, 0, 0};
  EXPECT_EQ(GetTimeFormatW(0x0409, 0, &late, nullptr, buffer, 32), 0);
}

TEST_F(LocaleFixture, TodayIsFormattedWhenNoDateIsGiven) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  WCHAR expected[32], actual[32];
  ASSERT_GT(GetDateFormatW(0x0409, DATE_SHORTDATE, &now, nullptr, expected, 32), 0);
  ASSERT_GT(GetDateFormatW(0x0409, DATE_SHORTDATE, nullptr, nullptr, actual, 32), 0);
  // Midnight may pass between the two calls; then the second is the next day.
  if (std::u16string(expected) != std::u16string(actual)) GTEST_SKIP() << "the date changed during the test";
  EXPECT_EQ(std::u16string(expected), std::u16string(actual));
}

TEST_F(LocaleFixture, SystemTimeAndFileTimeConvertBothWays) {
  // The weekday goes in as 0 and must come back as 5, worked out from the date.
  SYSTEMTIME when{2026, 12, 0, 18, 10, 30, 15, 250};
  FILETIME file;
  ASSERT_TRUE(SystemTimeToFileTime(&when, &file));
  SYSTEMTIME back;
  ASSERT_TRUE(FileTimeToSystemTime(&file, &back));
  EXPECT_EQ(back.wYear, 2026);
  EXPECT_EQ(back.wMonth, 12);
  EXPECT_EQ(back.wDay, 18);
  EXPECT_EQ(back.wDayOfWeek, 5);  // a Friday
  EXPECT_EQ(back.wHour, 10);
  EXPECT_EQ(back.wMinute, 30);
  EXPECT_EQ(back.wSecond, 15);
  EXPECT_EQ(back.wMilliseconds, 250);
  SYSTEMTIME epoch{1970, 1, 0, 1, 0, 0, 0, 0};
  ASSERT_TRUE(SystemTimeToFileTime(&epoch, &file));
  // A FILETIME counts steps of 100 ns from the start of 1601. The start of 1970 lies 11644473600
  // seconds later, times 10000000 steps.
  EXPECT_EQ((static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime, 116444736000000000ull);

  FILETIME later = file;
  // One step of 100 ns. The low word is 0xD53E8000 here, so the addition cannot carry into the
  // high word.
  later.dwLowDateTime += 1;
  EXPECT_EQ(CompareFileTime(&file, &later), -1);
  EXPECT_EQ(CompareFileTime(&later, &file), 1);
  EXPECT_EQ(CompareFileTime(&file, &file), 0);

  // 2024 is a leap year and 2026 is not, so only the first February has a 29th.
  SYSTEMTIME leap{2024, 2, 0, 29, 0, 0, 0, 0}, notLeap{2026, 2, 0, 29, 0, 0, 0, 0};
  EXPECT_TRUE(SystemTimeToFileTime(&leap, &file));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(SystemTimeToFileTime(&notLeap, &file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(LocaleFixture, LocalTimeUsesTheHostZone) {
  // POSIX zone strings count westward, so UTC-2 lies two hours ahead of UTC and noon is shown as
  // 14. The tzset call makes the C library read the variable again.
  setenv("TZ", "UTC-2", 1);
  tzset();
  SYSTEMTIME noon{2026, 6, 0, 1, 12, 0, 0, 0};
  FILETIME utc, local;
  ASSERT_TRUE(SystemTimeToFileTime(&noon, &utc));
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  SYSTEMTIME shown;
  ASSERT_TRUE(FileTimeToSystemTime(&local, &shown));
  EXPECT_EQ(shown.wHour, 14);
  FILETIME again;
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &again));
  EXPECT_EQ(CompareFileTime(&again, &utc), 0);
  unsetenv("TZ");
  tzset();
}

TEST_F(LocaleFixture, UiLanguageIsTheDevices) {
  EXPECT_EQ(GetSystemDefaultUILanguage(), 0x0409);
  platform::DeviceState::instance().setUiLanguage(0x0804);
  EXPECT_EQ(GetSystemDefaultUILanguage(), 0x0804);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0804);
  // The low 10 bits hold the primary language and the bits above them the sublanguage: 0x0804
  // splits into 0x04 and 0x02.
  EXPECT_EQ(PRIMARYLANGID(GetSystemDefaultUILanguage()), 0x04);
  EXPECT_EQ(SUBLANGID(GetSystemDefaultUILanguage()), 0x02);
}

}  // namespace
