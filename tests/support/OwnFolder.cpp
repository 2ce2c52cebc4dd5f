/*
 * Makes a uniquely named folder and points TMPDIR and DEVICE_ROOT into it; if mkdtemp fails, the
 * path stays empty and the destructor removes nothing.
 */
#include "OwnFolder.h"

#include <cstdlib>
#include <string>
#include <system_error>

OwnFolder::OwnFolder() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::string pattern = (base / "tavelo-test-XXXXXX").string();
  // mkdtemp writes the real name over the X's in place, hence the mutable string.
  if (!mkdtemp(pattern.data())) return;
  m_path = pattern;
  std::error_code error;
  std::filesystem::create_directory(m_path / "tmp", error);
  setenv("TMPDIR", (m_path / "tmp").c_str(), 1);
  setenv("DEVICE_ROOT", (m_path / "device").c_str(), 1);
}

OwnFolder::~OwnFolder() {
  if (m_path.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(m_path, error);
}
