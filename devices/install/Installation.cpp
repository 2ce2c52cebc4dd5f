/*
 * Installs and removes the camera package as logged transactions over fixed tables of registry
 * values, keys and folders. Both operations first recover from a leftover log, load the package's
 * two libraries, save a snapshot of the places as the pending log, and only then make changes.
 * Deleting that log is the commit: until then, a failure or a kill leads to recoverInstallation(),
 * which decodes the log and restores the snapshot. The manifest outlives the install and tells a
 * later removal which places to clear. Log and manifest entries are matched to the tables by
 * position alone.
 */
#include "Installation.h"

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/journal.h"
#include "platform/setup.h"

namespace install {
namespace {

constexpr const WCHAR* kAppFolder = u"\\Program Files\\TaveloCamera";
constexpr const WCHAR* kLogFolder = u"\\Windows\\Install";
constexpr const WCHAR* kPendingFile = u"\\Windows\\Install\\TaveloCamera.pending";
constexpr const WCHAR* kManifestFile = u"\\Windows\\Install\\TaveloCamera.manifest";
// Parent before child: folders are created in this order and removed in the reverse one.
constexpr const WCHAR* kShortcutFolders[] = {u"\\Windows\\Start Menu", u"\\Windows\\Start Menu\\Programs"};
constexpr const WCHAR* kShortcut = u"\\Windows\\Start Menu\\Programs\\Camera.lnk";
constexpr const WCHAR* kRecordKey = u"Software\\Installed\\TaveloCamera";
constexpr const char* kVersion = "1.0";

// ---- Places the installation touches ----

struct ValuePlace {
  // True for HKEY_CLASSES_ROOT, false for HKEY_LOCAL_MACHINE.
  bool classesRoot;
  const WCHAR* key;
  const WCHAR* name;  // null: the default value
};

struct KeyPlace {
  bool classesRoot;
  const WCHAR* key;
};

// A macro and not a constant, because the compiler joins only adjacent string literals into one
// path.
#define HELPER_CLSID u"{0C1173F9-B1A9-483b-9F1C-EA5A1E1241E5}"
// The log and the manifest store one entry per row, without names. Reordering rows would apply old
// entries to the wrong values, and adding or removing one makes existing logs and manifests fail
// the count checks in decode() and decodeManifest(). The same holds for kKeys and
// kShortcutFolders.
constexpr ValuePlace kValues[] = {
    {true, u"CLSID\\" HELPER_CLSID, nullptr},
    {true, u"CLSID\\" HELPER_CLSID u"\\InprocServer32", nullptr},
    {true, u"CLSID\\" HELPER_CLSID u"\\InprocServer32", u"ThreadingModel"},
    {false, u"System\\Pictures\\Browser Helper Objects\\" HELPER_CLSID, u"Default"},
    {false, u"System\\ChoosePicture\\Browser Helper Objects\\" HELPER_CLSID, u"Default"},
    {false, u"Software\\Pelmora\\Camera", u"PROPERTY_INTERNAL_CAMERA_DIRECTORY"},
    {false, u"Software\\Pelmora\\Camera", u"PROPERTY_EXTERNAL_CAMERA_DIRECTORY"},
    {false, kRecordKey, u"InstallDir"},
    {false, kRecordKey, u"Version"},
};
// Deepest first, so that removing them in this order empties parents before they are looked at.
constexpr KeyPlace kKeys[] = {
    {true, u"CLSID\\" HELPER_CLSID u"\\InprocServer32"},
    {true, u"CLSID\\" HELPER_CLSID},
    {true, u"CLSID"},
    {false, u"System\\Pictures\\Browser Helper Objects\\" HELPER_CLSID},
    {false, u"System\\Pictures\\Browser Helper Objects"},
    {false, u"System\\Pictures"},
    {false, u"System\\ChoosePicture\\Browser Helper Objects\\" HELPER_CLSID},
    {false, u"System\\ChoosePicture\\Browser Helper Objects"},
    {false, u"System\\ChoosePicture"},
    {false, u"System"},
    {false, u"Software\\Pelmora\\Camera"},
    {false, u"Software\\Pelmora"},
    {false, kRecordKey},
    {false, u"Software\\Installed"},
    {false, u"Software"},
};
#undef HELPER_CLSID

HKEY rootOf(bool classesRoot) { return classesRoot ? HKEY_CLASSES_ROOT : HKEY_LOCAL_MACHINE; }

// Turns bytes into one word without spaces, so that decode() can read it with >>. Empty input
// becomes "-", since an empty word would make the reader take the next line's first word instead.
std::string hex(const void* data, size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out.empty() ? "-" : out;
}

// Reverses hex(), two digits to a byte: "4f00" gives the bytes 0x4F and 0x00. A last digit without
// a partner is ignored.
std::string unhex(const std::string& text) {
  std::string out;
  if (text == "-") return out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

// ---- Device files ----

std::optional<std::string> readFile(const WCHAR* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string out;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) out.append(buffer, read);
  CloseHandle(file);
  return out;
}

bool writeFile(const WCHAR* path, const std::string& bytes) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Success means every byte was accepted and flushed to storage. beginOperation() renames the
  // file only after this, so the log doesn't get its final name while its content is still
  // buffered.
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size() && FlushFileBuffers(file);
  CloseHandle(file);
  return ok;
}

// Writes a new file in full, then puts it in place of the old one.
bool replaceFile(const WCHAR* path, const std::string& bytes) {
  std::u16string fresh = std::u16string(path) + u".new";
  if (!writeFile(fresh.c_str(), bytes)) return false;
  // MoveFileW doesn't overwrite an existing target, so the old file has to go first. The result of
  // the delete is not checked because on a first write there is nothing to delete.
  DeleteFileW(path);
  return MoveFileW(fresh.c_str(), path) != FALSE;
}

bool exists(const WCHAR* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// ---- Registry ----

struct ValueState {
  bool present = false;
  DWORD type = 0;
  std::string data;
};

// Asks for the size first, then reads the data into a buffer of that size. A missing key, a
// missing value and a failed read all come back as not present.
ValueState readValue(const ValuePlace& place) {
  ValueState state;
  HKEY key = nullptr;
  if (RegOpenKeyExW(rootOf(place.classesRoot), place.key, 0, KEY_READ, &key) != ERROR_SUCCESS) return state;
  DWORD size = 0;
  if (RegQueryValueExW(key, place.name, nullptr, &state.type, nullptr, &size) == ERROR_SUCCESS) {
    state.data.resize(size);
    if (RegQueryValueExW(key, place.name, nullptr, &state.type, reinterpret_cast<BYTE*>(state.data.data()), &size) ==
        ERROR_SUCCESS) {
      // The second call reports the size it really delivered, which replaces the size asked for.
      state.data.resize(size);
      state.present = true;
    }
  }
  RegCloseKey(key);
  return state;
}

// Makes one place match a saved state: writes the value if it was present, deletes it if it was
// not. Uninstalling uses the second half by passing a default ValueState.
void restoreValue(const ValuePlace& place, const ValueState& state) {
  if (state.present) {
    HKEY key = nullptr;
    // Creates the key when it is gone, with any missing parents, so values can be restored without
    // restoring keys first.
    if (RegCreateKeyExW(rootOf(place.classesRoot), place.key, 0, nullptr, 0, 0, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return;
    RegSetValueExW(key, place.name, 0, state.type, reinterpret_cast<const BYTE*>(state.data.data()),
                   static_cast<DWORD>(state.data.size()));
    RegCloseKey(key);
  } else {
    HKEY key = nullptr;
    // Opens and doesn't create: when the key is missing the value is absent already, and creating
    // the key would add something the snapshot didn't have.
    if (RegOpenKeyExW(rootOf(place.classesRoot), place.key, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, place.name);
    RegCloseKey(key);
  }
}

bool keyExists(const KeyPlace& place) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(rootOf(place.classesRoot), place.key, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Removes a key only when nothing is left in it.
void removeKeyIfEmpty(const KeyPlace& place) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(rootOf(place.classesRoot), place.key, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  WCHAR name[MAX_PATH];
  DWORD length = MAX_PATH;
  // Asking for entry 0 is enough: success means that at least one subkey exists.
  bool hasKey = RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  // The call above may have changed length, which is both the buffer size going in and the name
  // length coming out.
  length = MAX_PATH;
  bool hasValue = RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  // RegDeleteKeyW removes a key together with its values, so the value check is what protects
  // entries that other programs keep in shared keys such as "Software".
  if (!hasKey && !hasValue) RegDeleteKeyW(rootOf(place.classesRoot), place.key);
}

// ---- What the places held ----

struct Snapshot {
  std::vector<ValueState> values;
  std::vector<bool> keys;
  std::vector<bool> folders;
  std::optional<std::string> shortcut;
  std::optional<std::string> manifest;
};

Snapshot takeSnapshot() {
  Snapshot snapshot;
  for (const ValuePlace& place : kValues) snapshot.values.push_back(readValue(place));
  for (const KeyPlace& place : kKeys) snapshot.keys.push_back(keyExists(place));
  for (const WCHAR* folder : kShortcutFolders) snapshot.folders.push_back(exists(folder));
  snapshot.shortcut = readFile(kShortcut);
  snapshot.manifest = readFile(kManifestFile);
  return snapshot;
}

// Writes the snapshot as lines of words, for example "value 1 1 4100" for a present value of type
// 1 holding two bytes. The "op" line is for people reading the log; decode() skips its word. "end"
// comes last to prove that the text is whole.
std::string encode(const std::string& op, const Snapshot& snapshot) {
  std::ostringstream out;
  out << "op " << op << "\n";
  for (const ValueState& value : snapshot.values)
    out << "value " << (value.present ? 1 : 0) << " " << value.type << " " << hex(value.data.data(), value.data.size())
        << "\n";
  for (bool key : snapshot.keys) out << "key " << (key ? 1 : 0) << "\n";
  for (bool folder : snapshot.folders) out << "folder " << (folder ? 1 : 0) << "\n";
  out << "shortcut " << (snapshot.shortcut ? 1 : 0) << " "
      << (snapshot.shortcut ? hex(snapshot.shortcut->data(), snapshot.shortcut->size()) : "-") << "\n";
  out << "manifest " << (snapshot.manifest ? 1 : 0) << " "
      << (snapshot.manifest ? hex(snapshot.manifest->data(), snapshot.manifest->size()) : "-") << "\n";
  out << "end\n";
  return out.str();
}

// A log cut short (it was being written when the installer died) is not used: nothing was changed yet.
std::optional<Snapshot> decode(const std::string& text) {
  std::istringstream in(text);
  Snapshot snapshot;
  std::string word;
  bool ended = false;
  while (in >> word) {
    if (word == "op") {
      in >> word;
    } else if (word == "value") {
      ValueState value;
      int present;
      std::string data;
      in >> present >> value.type >> data;
      value.present = present != 0;
      value.data = unhex(data);
      snapshot.values.push_back(value);
    } else if (word == "key" || word == "folder") {
      int present;
      in >> present;
      (word == "key" ? snapshot.keys : snapshot.folders).push_back(present != 0);
    } else if (word == "shortcut" || word == "manifest") {
      int present;
      std::string data;
      in >> present >> data;
      std::optional<std::string> content;
      if (present) content = unhex(data);
      (word == "shortcut" ? snapshot.shortcut : snapshot.manifest) = content;
    } else if (word == "end") {
      ended = true;
    }
  }
  // The counts must match the tables exactly, because restore() indexes the vectors by table
  // position without checking again.
  if (!ended || snapshot.values.size() != std::size(kValues) || snapshot.keys.size() != std::size(kKeys) ||
      snapshot.folders.size() != std::size(kShortcutFolders))
    return std::nullopt;
  return snapshot;
}

// Puts every place back, and can run again after being cut short, because the log is deleted only
// afterwards. The order matters: values go before keys so that keys to be removed are empty by
// then, folders are created before the shortcut is written into them, and the shortcut is deleted
// before its folders are removed.
void restore(const Snapshot& snapshot) {
  for (size_t i = 0; i < std::size(kValues); ++i) restoreValue(kValues[i], snapshot.values[i]);
  // Only keys that were missing before are candidates, and even these stay if something else has
  // since been stored in them.
  for (size_t i = 0; i < std::size(kKeys); ++i)
    if (!snapshot.keys[i]) removeKeyIfEmpty(kKeys[i]);
  for (size_t i = 0; i < std::size(kShortcutFolders); ++i)
    if (snapshot.folders[i]) CreateDirectoryW(kShortcutFolders[i], nullptr);
  if (snapshot.shortcut) {
    replaceFile(kShortcut, *snapshot.shortcut);
  } else {
    DeleteFileW(kShortcut);
  }
  // Counts down so that "Programs" goes before "Start Menu"; RemoveDirectoryW fails on a folder
  // that isn't empty, which leaves other programs' shortcuts alone.
  for (size_t i = std::size(kShortcutFolders); i-- > 0;)
    if (!snapshot.folders[i]) RemoveDirectoryW(kShortcutFolders[i]);
  if (snapshot.manifest) {
    replaceFile(kManifestFile, *snapshot.manifest);
  } else {
    DeleteFileW(kManifestFile);
  }
}

// ---- The manifest: what the installation added ----

struct Manifest {
  std::vector<bool> addedValues;
  std::vector<bool> addedKeys;
  std::vector<bool> addedFolders;
};

// Each line is a word and a number, the form decodeManifest() reads in pairs. The flags go out in
// table order.
std::string encodeManifest(const Manifest& manifest) {
  std::string out = "installed 1\n";
  for (bool added : manifest.addedValues) out += std::string("added-value ") + (added ? "1" : "0") + "\n";
  for (bool added : manifest.addedKeys) out += std::string("added-key ") + (added ? "1" : "0") + "\n";
  for (bool added : manifest.addedFolders) out += std::string("added-folder ") + (added ? "1" : "0") + "\n";
  return out;
}

std::optional<Manifest> decodeManifest(const std::string& text) {
  std::istringstream in(text);
  Manifest manifest;
  std::string word;
  int flag;
  // The heading "installed 1" is read as a pair too and matches none of the words below, so it is
  // passed over.
  while (in >> word >> flag) {
    if (word == "added-value") manifest.addedValues.push_back(flag != 0);
    if (word == "added-key") manifest.addedKeys.push_back(flag != 0);
    if (word == "added-folder") manifest.addedFolders.push_back(flag != 0);
  }
  // A manifest with the wrong number of flags counts as none: isInstalled() then says false and
  // uninstallPackage() returns NothingToDo.
  if (manifest.addedValues.size() != std::size(kValues) || manifest.addedKeys.size() != std::size(kKeys) ||
      manifest.addedFolders.size() != std::size(kShortcutFolders))
    return std::nullopt;
  return manifest;
}

// ---- Steps ----

int s_steps = 0;

// Marks a point where an operation can be stopped for a test. The count starts at 1 and is not
// reset within the process, so an unset or non-numeric limit never matches. In a fresh install, 4
// stops after "InstallDir" is written and before "Version" is.
void step(const char* what) {
  ++s_steps;
  std::string limit = platform::DeviceState::instance().value("install.kill-after");
  if (!limit.empty() && std::atoi(limit.c_str()) == s_steps) {
    std::printf("killed after step %d (%s)\n", s_steps, what);
    // SIGKILL ends the process without flushing its buffers, so the message would be lost without
    // this.
    std::fflush(stdout);
    std::raise(SIGKILL);
  }
}

// Must succeed before anything in the tables is changed. The log is written under another name and
// then renamed, so the pending name stands for a complete snapshot. The rename needs that name to
// be free, which is why callers run recoverInstallation() first.
bool beginOperation(const std::string& op) {
  CreateDirectoryW(kLogFolder, nullptr);
  std::u16string fresh = std::u16string(kPendingFile) + u".new";
  if (!writeFile(fresh.c_str(), encode(op, takeSnapshot()))) return false;
  if (!MoveFileW(fresh.c_str(), kPendingFile)) return false;
  step("log written");
  return true;
}

void endOperation() {
  // The commit point. A kill just before this undoes the whole operation at the next recovery,
  // even though all its changes were made.
  DeleteFileW(kPendingFile);
  step("log removed");
}

// Holds the two libraries and their entry points. The function pointers are valid only while this
// object lives, and it must not be copied, because each copy's destructor would free both
// libraries.
struct Package {
  HMODULE extension = nullptr;
  HMODULE setup = nullptr;
  HRESULT (*registerServer)() = nullptr;
  HRESULT (*unregisterServer)() = nullptr;
  InstallInitFunction installInit = nullptr;
  InstallExitFunction installExit = nullptr;
  UninstallInitFunction uninstallInit = nullptr;
  UninstallExitFunction uninstallExit = nullptr;

  bool load() {
    extension = LoadLibraryW(u"\\Program Files\\TaveloCamera\\Pixhook.dll");
    setup = LoadLibraryW(u"\\Program Files\\TaveloCamera\\Cabhook.dll");
    // A library that did load is still released when load() fails, because the destructor checks
    // each handle separately.
    if (!extension || !setup) return false;
    registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddressW(extension, u"DllRegisterServer"));
    unregisterServer = reinterpret_cast<HRESULT (*)()>(GetProcAddressW(extension, u"DllUnregisterServer"));
    installInit = reinterpret_cast<InstallInitFunction>(GetProcAddressW(setup, u"Install_Init"));
    installExit = reinterpret_cast<InstallExitFunction>(GetProcAddressW(setup, u"Install_Exit"));
    uninstallInit = reinterpret_cast<UninstallInitFunction>(GetProcAddressW(setup, u"Uninstall_Init"));
    uninstallExit = reinterpret_cast<UninstallExitFunction>(GetProcAddressW(setup, u"Uninstall_Exit"));
    return registerServer && unregisterServer && installInit && installExit && uninstallInit && uninstallExit &&
           exists(u"\\Program Files\\TaveloCamera\\Snapstart");
  }
  ~Package() {
    if (extension) FreeLibrary(extension);
    if (setup) FreeLibrary(setup);
  }
};

bool setString(HKEY key, const WCHAR* name, const WCHAR* text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>((w16len(text) + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

}  // namespace

// Serves both as start-up recovery and as the rollback when an operation fails. It returns true
// whenever a log was found, including one that doesn't decode, which is dropped without restoring
// anything.
bool recoverInstallation() {
  // A leftover ".new" log means the installer stopped before the rename, when no place had been
  // changed, so it can go unread.
  DeleteFileW((std::u16string(kPendingFile) + u".new").c_str());
  std::optional<std::string> log = readFile(kPendingFile);
  if (!log) return false;
  if (std::optional<Snapshot> before = decode(*log)) restore(*before);
  // Comes after the restore: if the process dies in between, the log is still there and the next
  // call restores again.
  DeleteFileW(kPendingFile);
  platform::journal("install", {{"action", "recovered"}});
  return true;
}

bool isInstalled() {
  // Looks only at the manifest, which can exist while a log is pending, so the answer is reliable
  // only after recoverInstallation().
  std::optional<std::string> manifest = readFile(kManifestFile);
  return manifest && decodeManifest(*manifest).has_value();
}

// Each early return after beginOperation() rolls back first. Failures in the middle are counted
// and not acted on at once, so that the setup library's exit function still gets its totals before
// the rollback.
Result installPackage() {
  recoverInstallation();
  Package package;
  // Loading comes before the log is written, so an incomplete package ends here with no operation
  // to undo.
  if (!package.load()) return Result::PackageIncomplete;
  // Taken before the setup library runs, because the manifest below needs to know what was missing
  // beforehand.
  Snapshot before = takeSnapshot();
  std::optional<Manifest> earlier = before.manifest ? decodeManifest(*before.manifest) : std::nullopt;
  if (!beginOperation("install")) return Result::Failed;

  bool again = earlier.has_value();
  if (package.installInit(nullptr, TRUE, again ? TRUE : FALSE, kAppFolder) != codeINSTALL_INIT_CONTINUE) {
    recoverInstallation();
    return Result::Failed;
  }
  step("setup library told");

  bool ok = true;
  int failedFolders = 0, failedFiles = 0, failedKeys = 0, failedValues = 0, failedShortcuts = 0;
  for (const WCHAR* folder : kShortcutFolders)
    if (!CreateDirectoryW(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) ++failedFolders;
  std::u16string target = std::u16string(kAppFolder) + u"\\Snapstart.exe";
  // A shortcut is the length of the command, "#" and the command in quotes. The target has 41
  // characters and the quotes add 2, so the text starts with 43#.
  std::string link = std::to_string(target.size() + 2) + "#\"" + platform::utf16ToUtf8(target) + "\"";
  if (!replaceFile(kShortcut, link)) ++failedShortcuts;
  step("shortcut");

  HKEY record = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRecordKey, 0, nullptr, 0, 0, nullptr, &record, nullptr) == ERROR_SUCCESS) {
    if (!setString(record, u"InstallDir", kAppFolder)) ++failedValues;
    step("record folder");
    if (!setString(record, u"Version", platform::utf8ToUtf16(kVersion).c_str())) ++failedValues;
    RegCloseKey(record);
  } else {
    ++failedKeys;
  }
  step("record");

  if (package.registerServer() != S_OK) ++failedKeys;
  step("extension registered");
  package.installExit(nullptr, kAppFolder, static_cast<WORD>(failedFolders), static_cast<WORD>(failedFiles),
                      static_cast<WORD>(failedKeys), static_cast<WORD>(failedValues), static_cast<WORD>(failedShortcuts));
  step("setup library done");
  ok = failedFolders + failedFiles + failedKeys + failedValues + failedShortcuts == 0;
  if (!ok) {
    recoverInstallation();
    return Result::Failed;
  }

  // What this installation added: what was missing before it, and what an earlier installation added.
  Manifest manifest;
  for (size_t i = 0; i < std::size(kValues); ++i)
    manifest.addedValues.push_back(!before.values[i].present || (earlier && earlier->addedValues[i]));
  for (size_t i = 0; i < std::size(kKeys); ++i)
    manifest.addedKeys.push_back(!before.keys[i] || (earlier && earlier->addedKeys[i]));
  for (size_t i = 0; i < std::size(kShortcutFolders); ++i)
    manifest.addedFolders.push_back(!before.folders[i] || (earlier && earlier->addedFolders[i]));
  if (!replaceFile(kManifestFile, encodeManifest(manifest))) {
    recoverInstallation();
    return Result::Failed;
  }
  step("manifest");
  endOperation();
  platform::journal("install", {{"action", again ? "reinstalled" : "installed"}});
  return Result::Done;
}

// Removes what the manifest marks as added, under the same log as an install, so a kill at any
// step brings the installation back. Without a readable manifest it changes none of the listed
// places.
Result uninstallPackage() {
  recoverInstallation();
  std::optional<std::string> text = readFile(kManifestFile);
  std::optional<Manifest> manifest = text ? decodeManifest(*text) : std::nullopt;
  if (!manifest) return Result::NothingToDo;
  Package package;
  if (!package.load()) return Result::PackageIncomplete;
  if (!beginOperation("uninstall")) return Result::Failed;
  if (package.uninstallInit(nullptr, kAppFolder) != codeUNINSTALL_INIT_CONTINUE) {
    recoverInstallation();
    return Result::Failed;
  }
  step("setup library told");
  package.unregisterServer();
  step("extension unregistered");
  for (size_t i = 0; i < std::size(kValues); ++i) {
    // Also clears marked values that are still there after the extension has unregistered itself;
    // deleting one that is already gone does nothing.
    if (manifest->addedValues[i]) restoreValue(kValues[i], ValueState{});
    // Runs for unmarked values too, so the step numbers don't depend on the manifest: with nine
    // values these are steps 4 to 12.
    step("value");
  }
  // Runs after the values are gone, since a key still holding one would be kept.
  for (size_t i = 0; i < std::size(kKeys); ++i)
    if (manifest->addedKeys[i]) removeKeyIfEmpty(kKeys[i]);
  step("keys");
  // Deleted before the folders, because a folder that still holds the shortcut can't be removed.
  DeleteFileW(kShortcut);
  for (size_t i = std::size(kShortcutFolders); i-- > 0;)
    if (manifest->addedFolders[i]) RemoveDirectoryW(kShortcutFolders[i]);
  step("shortcut");
  package.uninstallExit(nullptr);
  step("setup library done");
  // The log still holds the manifest's content, so a kill between this and endOperation() brings
  // it back with everything else.
  DeleteFileW(kManifestFile);
  step("manifest");
  endOperation();
  platform::journal("install", {{"action", "uninstalled"}});
  return Result::Done;
}

}  // namespace install
