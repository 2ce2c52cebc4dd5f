// The main of every test program: each program runs in a fresh folder of its own under the temporary folder,
// with the device folder (DEVICE_ROOT) and the temporary folder (TMPDIR) inside it, and removes it at the end.
// Programs and scripts the tests start inherit both, so nothing a test does reaches the user's home, the default
// device or the shared temporary folder, and nothing is left behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace {

std::filesystem::path makeOwnFolder() {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  std::string pattern = (base / "tavelo-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const std::filesystem::path own = makeOwnFolder();
  if (own.empty()) {
    std::fprintf(stderr, "cannot create the test program's own folder\n");
    return 1;
  }
  std::error_code error;
  std::filesystem::create_directory(own / "tmp", error);
  setenv("TMPDIR", (own / "tmp").c_str(), 1);
  setenv("DEVICE_ROOT", (own / "device").c_str(), 1);
  const int result = RUN_ALL_TESTS();
  std::filesystem::remove_all(own, error);
  return result;
}
