/*
 * Drives the registry command-line tool in process and checks its exit codes and printed text.
 * Each test sends commands through the fixture's run(), which hands them to regtoolMain with
 * temporary files as output and error streams. Commands of one test share the device at m_root, so
 * what one sets the next can read, as can direct registry calls. Only the latest command's output
 * is kept, so it has to be checked before the next run.
 */
#include "Regtool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RegistryFixture.h"
#include "platform/registry.h"

namespace {

class Regtool : public RegistryFixture {
 protected:
  // Runs one command against this test's device; answers the exit code and keeps the output.
  int run(std::vector<std::string> args) {
    // Inserted before the pointers are taken below, since inserting may move the strings and leave
    // earlier pointers dangling.
    args.insert(args.begin(), {"regtool", "--device", m_root.string()});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    int code = platform::regtoolMain(static_cast<int>(argv.size()), argv.data(), out, err);
    m_out = readAll(out);
    m_err = readAll(err);
    return code;
  }

  // Rewinds first, because writing left the position behind the last byte. Closing a tmpfile also
  // deletes it, so each stream can be read only once.
  static std::string readAll(FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return text;
  }

  std::string m_out, m_err;
};

TEST_F(Regtool, SetThenGetDwordAndString) {
  ASSERT_EQ(run({"set", "HKLM\\System\\GDI\\Rotation", "SlideKey", "dword", "1"}), 0) << m_err;
  ASSERT_EQ(run({"set", "HKLM\\System\\StorageManager\\Profiles\\SDMemory", "Folder", "sz", "Storage Card"}), 0);
  // Lookup ignores case here, and further down accepts the long root name and forward slashes.
  ASSERT_EQ(run({"get", "hklm\\system\\gdi\\rotation", "slidekey"}), 0);
  EXPECT_EQ(m_out, "1\n");
  ASSERT_EQ(run({"get", "HKEY_LOCAL_MACHINE/System/StorageManager/Profiles/SDMemory", "Folder"}), 0);
  EXPECT_EQ(m_out, "Storage Card\n");
  DWORD value = 0;
  EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", u"SlideKey", &value), S_OK);
  EXPECT_EQ(value, 1u);
}

// Exit code 1 stands for a value that is not there, 2 for a command that cannot be carried out as
// written: a dword that is no number, or an unknown root.
TEST_F(Regtool, MissingValueExitsWithOne) {
  EXPECT_EQ(run({"get", "HKCU\\ControlPanel\\Volume", "Volume"}), 1);
  EXPECT_EQ(run({"set", "HKCU\\ControlPanel\\Volume", "Volume", "dword", "banana"}), 2);
  EXPECT_EQ(run({"get", "HKXX\\Key", "Value"}), 2);
}

TEST_F(Regtool, DeleteValueThenKey) {
  ASSERT_EQ(run({"set", "HKCU\\ControlPanel\\BackLight", "Brightness", "dword", "0x10"}), 0);
  ASSERT_EQ(run({"set", "HKCU\\ControlPanel\\BackLight", "ACBrightness", "dword", "3"}), 0);
  EXPECT_EQ(run({"delete", "HKCU\\ControlPanel\\BackLight", "Brightness"}), 0);
  EXPECT_EQ(run({"get", "HKCU\\ControlPanel\\BackLight", "Brightness"}), 1);
  EXPECT_EQ(run({"get", "HKCU\\ControlPanel\\BackLight", "ACBrightness"}), 0);
  // Without a value name the key goes together with its subkeys, so ACBrightness under BackLight
  // disappears too.
  EXPECT_EQ(run({"delete", "HKCU\\ControlPanel"}), 0);
  EXPECT_EQ(run({"get", "HKCU\\ControlPanel\\BackLight", "ACBrightness"}), 1);
}

TEST_F(Regtool, ExportWritesRegText) {
  ASSERT_EQ(run({"set", "HKLM\\Software\\Pelmora\\Camera", "RegistryVersion", "dword", "2"}), 0);
  ASSERT_EQ(run({"set", "HKLM\\Software\\Pelmora\\Camera", "@", "sz", "a \"quoted\" \\ text"}), 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Pelmora\\Camera", 0, 0, &key), ERROR_SUCCESS);
  const char16_t dir[] = u"DCIM";
  // Eight bytes are the four UTF-16 units of DCIM without the terminating zero; the export must
  // still print the whole text.
  ASSERT_EQ(RegSetValueExW(key, u"Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir), 8), ERROR_SUCCESS);
  const BYTE blob[] = {1, 0xab};
  ASSERT_EQ(RegSetValueExW(key, u"Blob", 0, REG_BINARY, blob, 2), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(run({"export", "HKLM\\Software\\Pelmora"}), 0) << m_err;
  // Values come out ordered by name with the default value, @, first, although RegistryVersion was
  // written before the others.
  EXPECT_EQ(m_out,
            "REGEDIT4\n"
            "\n[HKEY_LOCAL_MACHINE\\Software\\Pelmora]\n"
            "\n[HKEY_LOCAL_MACHINE\\Software\\Pelmora\\Camera]\n"
            "@=\"a \\\"quoted\\\" \\\\ text\"\n"
            "\"Blob\"=hex:01,ab\n"
            "\"Dir\"=\"DCIM\"\n"
            "\"RegistryVersion\"=dword:00000002\n");
}

TEST_F(Regtool, SeedWritesTheFactoryValuesOnlyWhereMissing) {
  // Set before seeding, so the 3 read back at the end proves that seeding left an existing value
  // alone.
  ASSERT_EQ(run({"set", "HKCU\\ControlPanel\\BackLight", "Brightness", "dword", "3"}), 0);
  ASSERT_EQ(run({"seed"}), 0) << m_err;
  ASSERT_EQ(run({"get", "HKLM\\System\\StorageManager\\Profiles\\SDMemory", "Folder"}), 0);
  EXPECT_EQ(m_out, "Storage Card\n");
  ASSERT_EQ(run({"get", "HKLM\\System\\Pictures\\Camera\\OEM\\DisablingConditions", "CSPValue"}), 0);
  EXPECT_EQ(m_out, "0\n");
  ASSERT_EQ(run({"get", "HKCU\\ControlPanel\\BackLight", "Brightness"}), 0);
  EXPECT_EQ(m_out, "3\n");
  DWORD volume = 0;
  EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, u"ControlPanel\\Volume", u"Volume", &volume), S_OK);
}

}  // namespace
