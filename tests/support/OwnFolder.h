// A fresh folder of the running test program's own under the temporary folder, with the program's device folder
// (DEVICE_ROOT) and temporary folder (TMPDIR) inside it; removed when the object goes. Programs and scripts the
// test starts inherit both, so nothing reaches the user's home, the default device or the shared temporary folder.
#pragma once

#include <filesystem>

class OwnFolder {
 public:
  OwnFolder();
  ~OwnFolder();
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;

  // False when the folder could not be made; nothing was changed then.
  bool made() const { return !m_path.empty(); }

 private:
  std::filesystem::path m_path;
};
