/*
 * Runs one registry command per call and turns its outcome into an exit code. The command line is
 * reduced in steps: an optional device folder is applied and removed, the key path is split into a
 * root and a sub-key, and then the command is chosen by its name and argument count, with the
 * usage text as the fallback. Reading and exporting share the byte-to-text helpers, but printing
 * is for people while export lines follow the registry file syntax. Strings are UTF-8 on the
 * command line and UTF-16 in the registry.
 */
#include "Regtool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal/Device.h"
#include "platform/registry.h"
#include "platform/wstring.h"
#include "registry/Registry.h"

namespace platform {
namespace {

struct Root {
  const char* shortName;
  const char* longName;
  HKEY key;
};

const Root* roots() {
  static const Root s_roots[] = {{"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                                 {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                                 {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT}};
  return s_roots;
}
// Has to equal the number of rows in roots(), since the loops over that table rely on it.
constexpr int kRootCount = 3;

bool sameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Splits "ROOT\Key\Sub" (forward slashes also accepted) into the root and the sub-key path.
bool parseKeyPath(const std::string& text, const Root** root, std::u16string* subKey) {
  std::string path = text;
  for (char& c : path)
    if (c == '/') c = '\\';
  // "HKCU/Software/Test" has become "HKCU\Software\Test" here and splits into "HKCU" and
  // "Software\Test". Without a separator the whole text is the root name and the sub-key is empty,
  // which means the root itself.
  size_t slash = path.find('\\');
  std::string rootName = path.substr(0, slash);
  for (int i = 0; i < kRootCount; ++i) {
    if (sameText(rootName, roots()[i].shortName) || sameText(rootName, roots()[i].longName)) {
      *root = &roots()[i];
      *subKey = slash == std::string::npos ? std::u16string() : utf8ToUtf16(path.substr(slash + 1));
      return true;
    }
  }
  return false;
}

// The registry keeps a key's default value under the empty name, so "@" cannot be used to reach a
// value really called "@".
std::u16string valueName(const std::string& name) { return name == "@" ? std::u16string() : utf8ToUtf16(name); }

std::string stringOf(const std::vector<uint8_t>& data) {
  // An odd last byte is dropped by the division. The bytes are copied rather than cast, as a byte
  // buffer promises no alignment for 16-bit units.
  std::u16string text(data.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
  while (!text.empty() && text.back() == 0) text.pop_back();
  return utf16ToUtf8(text);
}

// Bytes 1, 0 and 255 become "01,00,ff"; empty data gives an empty string.
std::string hexBytes(const std::vector<uint8_t>& data) {
  std::string out;
  char byte[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(byte, sizeof byte, "%02x", data[i]);
    if (i) out += ',';
    out += byte;
  }
  return out;
}

// Backslashes and quotes are escaped, as a registry file requires: C:\a comes out as "C:\\a".
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void printValue(FILE* out, DWORD type, const std::vector<uint8_t>& data) {
  // A REG_DWORD whose data is not four bytes long falls through to the hex dump at the end, so its
  // real content is still shown.
  if (type == REG_DWORD && data.size() == 4) {
    DWORD number = 0;
    std::memcpy(&number, data.data(), 4);
    std::fprintf(out, "%u\n", number);
  } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::fprintf(out, "%s\n", stringOf(data).c_str());
  } else if (type == REG_MULTI_SZ) {
    std::u16string all(data.size() / 2, u'\0');
    if (!all.empty()) std::memcpy(all.data(), data.data(), all.size() * 2);
    size_t start = 0;
    // Each string ends with a zero and an empty string ends the list. For "a", 0, "bc", 0, 0 the
    // start moves from 0 to 2 to 5, where the zero stops the loop.
    while (start < all.size() && all[start] != 0) {
      size_t end = all.find(u'\0', start);
      // A last string without a terminator runs to the end of the data; start then passes the size
      // and the loop ends.
      if (end == std::u16string::npos) end = all.size();
      std::fprintf(out, "%s\n", utf16ToUtf8(all.substr(start, end - start)).c_str());
      start = end + 1;
    }
  } else {
    std::fprintf(out, "%s\n", hexBytes(data).c_str());
  }
}

std::string exportLine(const std::u16string& name, DWORD type, const std::vector<uint8_t>& data) {
  std::string line = name.empty() ? "@" : quoted(utf16ToUtf8(name));
  line += '=';
  char number[16];
  bool terminatedOrBare = true;
  if (type == REG_SZ) {
    // A string stored without its terminator is exported the same way: the terminator is not data.
    std::u16string text(data.size() / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
    if (!text.empty() && text.back() == 0) text.pop_back();
    // Text with a zero inside it or with an odd byte count cannot be written as a quoted string
    // without loss. It goes to the hex form below instead: the bytes 61 00 62 give
    // "hex(1):61,00,62".
    terminatedOrBare = text.find(u'\0') == std::u16string::npos && data.size() % 2 == 0;
    if (terminatedOrBare) return line + quoted(utf16ToUtf8(text));
  }
  if (type == REG_DWORD && data.size() == 4) {
    DWORD value = 0;
    std::memcpy(&value, data.data(), 4);
    std::snprintf(number, sizeof number, "%08x", value);
    return line + "dword:" + number;
  }
  if (type == REG_BINARY) return line + "hex:" + hexBytes(data);
  // Other types carry their number in hex, so a REG_MULTI_SZ, type 7, starts with "hex(7):". A
  // REG_DWORD of the wrong size also ends up here.
  std::snprintf(number, sizeof number, "%x", type);
  return line + "hex(" + number + "):" + hexBytes(data);
}

// Writes one key and, below it, every sub-key, in name order.
bool exportKey(FILE* out, HKEY key, const std::string& path) {
  std::fprintf(out, "\n[%s]\n", path.c_str());
  for (DWORD index = 0;; ++index) {
    // A value name has at most 16383 characters, plus the terminator.
    WCHAR name[16384];
    DWORD nameLength = 16384;
    DWORD type = 0, size = 0;
    // The first call passes no data buffer and only learns the type and the data size.
    LONG rc = RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return false;
    std::vector<uint8_t> data(size);
    // The first call replaced the capacity with the length of the name, so it must be restored
    // before the same buffer is used again.
    nameLength = 16384;
    rc = RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data.empty() ? nullptr : data.data(), &size);
    if (rc != ERROR_SUCCESS) return false;
    data.resize(size);
    std::fprintf(out, "%s\n", exportLine(std::u16string(name, nameLength), type, data).c_str());
  }
  for (DWORD index = 0;; ++index) {
    WCHAR name[256];
    // Key names are limited to 255 characters, plus the terminator.
    DWORD nameLength = 256;
    LONG rc = RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return false;
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) return false;
    bool ok = exportKey(out, child, path + "\\" + utf16ToUtf8(std::u16string(name, nameLength)));
    // Closed before the result is looked at, so a failure deep in the tree leaves no handle open
    // on the way back up.
    RegCloseKey(child);
    if (!ok) return false;
  }
  return true;
}

int fail(FILE* err, const char* what, LONG rc) {
  std::fprintf(err, "regtool: %s (error %ld)\n", what, static_cast<long>(rc));
  return rc == ERROR_FILE_NOT_FOUND ? 1 : 2;
}

int usage(FILE* err) {
  std::fprintf(err,
               "usage: regtool [--device DIR] get ROOT\\KEY NAME\n"
               "       regtool [--device DIR] set ROOT\\KEY NAME dword|sz VALUE\n"
               "       regtool [--device DIR] delete ROOT\\KEY [NAME]\n"
               "       regtool [--device DIR] export [ROOT\\KEY]\n"
               "       regtool [--device DIR] seed\n");
  return 2;
}

}  // namespace

int regtoolMain(int argc, char** argv, FILE* out, FILE* err) {
  // With argc 0 there is no program name to skip, and the range is empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() >= 2 && args[0] == "--device") {
    setDeviceRootForTesting(args[1]);
    // Removing both words puts the command at args[0] and its key path at args[1], with or without
    // the option.
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return usage(err);
  const std::string& command = args[0];
  const Root* root = nullptr;
  std::u16string subKey;
  // The root stays null only when there is no second argument. The get, set and delete branches
  // use it unchecked because their argument counts guarantee one.
  if (args.size() >= 2 && !parseKeyPath(args[1], &root, &subKey)) {
    std::fprintf(err, "regtool: unknown root in %s\n", args[1].c_str());
    return 2;
  }

  if (command == "get" && args.size() == 3) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(root->key, subKey.c_str(), 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) return fail(err, "cannot open the key", rc);
    std::u16string name = valueName(args[2]);
    DWORD type = 0, size = 0;
    // Asks for the size first. An empty value skips the second read and is printed from an empty
    // buffer.
    rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<uint8_t> data(size);
    if (rc == ERROR_SUCCESS && size)
      rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return fail(err, "cannot read the value", rc);
    data.resize(size);
    printValue(out, type, data);
    return 0;
  }

  if (command == "set" && args.size() == 5) {
    std::u16string name = valueName(args[2]);
    std::vector<uint8_t> data;
    DWORD type = 0;
    if (sameText(args[3], "dword")) {
      char* end = nullptr;
      errno = 0;
      unsigned long long number = std::strtoull(args[4].c_str(), &end, 0);
      // The four tests reject a number too big for 64 bits, text without digits, trailing
      // characters as in "12ab", and values beyond 32 bits. Base 0 accepts "0x1F" as 31, but also
      // reads "010" as octal 8.
      if (errno || end == args[4].c_str() || *end || number > 0xFFFFFFFFull) {
        std::fprintf(err, "regtool: not a DWORD: %s\n", args[4].c_str());
        return 2;
      }
      DWORD value = static_cast<DWORD>(number);
      type = REG_DWORD;
      data.resize(4);
      std::memcpy(data.data(), &value, 4);
    } else if (sameText(args[3], "sz")) {
      std::u16string text = utf8ToUtf16(args[4]);
      type = REG_SZ;
      // The stored string includes its terminator: "ab" takes (2 + 1) * 2 = 6 bytes.
      data.resize((text.size() + 1) * 2, 0);
      std::memcpy(data.data(), text.c_str(), data.size());
    } else {
      return usage(err);
    }
    HKEY key = nullptr;
    // Opens the key if it exists and creates it otherwise, so set needs no separate step to make a
    // key.
    LONG rc = RegCreateKeyExW(root->key, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return fail(err, "cannot create the key", rc);
    rc = RegSetValueExW(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return fail(err, "cannot write the value", rc);
    return 0;
  }

  if (command == "delete" && (args.size() == 2 || args.size() == 3)) {
    LONG rc = ERROR_SUCCESS;
    if (args.size() == 2) {
      rc = RegDeleteKeyW(root->key, subKey.c_str());
    } else {
      HKEY key = nullptr;
      rc = RegOpenKeyExW(root->key, subKey.c_str(), 0, KEY_WRITE, &key);
      if (rc == ERROR_SUCCESS) {
        std::u16string name = valueName(args[2]);
        rc = RegDeleteValueW(key, name.c_str());
        RegCloseKey(key);
      }
    }
    if (rc != ERROR_SUCCESS) return fail(err, "cannot delete", rc);
    return 0;
  }

  if (command == "seed" && args.size() == 1) {
    LONG rc = seedPhoneRegistry();
    if (rc != ERROR_SUCCESS) return fail(err, "cannot write the phone's values", rc);
    return 0;
  }

  if (command == "export" && args.size() <= 2) {
    std::fprintf(out, "REGEDIT4\n");
    for (int i = 0; i < kRootCount; ++i) {
      const Root& each = roots()[i];
      // Comparing addresses is enough, because parseKeyPath answers a pointer into this same
      // static table. Without a root all of them are exported.
      if (root && &each != root) continue;
      HKEY key = nullptr;
      LONG rc = RegOpenKeyExW(each.key, root ? subKey.c_str() : u"", 0, KEY_READ, &key);
      if (rc != ERROR_SUCCESS) return fail(err, "cannot open the key", rc);
      // The header uses the long root name even if the short one was typed: HKCU\Software is
      // written as [HKEY_CURRENT_USER\Software].
      std::string path = each.longName;
      if (root && !subKey.empty()) path += "\\" + utf16ToUtf8(subKey);
      bool ok = exportKey(out, key, path);
      RegCloseKey(key);
      // exportKey answers only true or false, so a general error code stands for whatever failed.
      // Lines already written stay in the output.
      if (!ok) return fail(err, "cannot read the registry", ERROR_BADDB);
    }
    return 0;
  }

  return usage(err);
}

}  // namespace platform
