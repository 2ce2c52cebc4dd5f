/*
 * Gives loader tests a temporary device and image to install modules into, and collects what the
 * modules' entry points report. The device folder is made once for the process, the image anew for
 * each test. Modules call ModuleTestRecord, which appends to one list under a mutex; the query
 * functions work on copies of that list. SetUp has to run before install, because the image
 * folders hang off m_image.
 */
#include "ModuleFixture.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "internal/Device.h"
#include "platform/device.h"

namespace fs = std::filesystem;

namespace {

std::mutex s_callsMutex;
std::vector<EntryCall> s_calls;

// The static is initialised on the first call, which SetUp makes before it touches DeviceState, so
// the device root already points at the temporary folder by then.
const fs::path& testDevice() {
  static const fs::path device = [] {
    std::string pattern = (fs::temp_directory_path() / "module-test-device-XXXXXX").string();
    fs::path made = mkdtemp(pattern.data());
    platform::setDeviceRootForTesting(made);
    return made;
  }();
  return device;
}

}  // namespace

// Default visibility lets loaded modules resolve this function in the program. It may run on any
// thread that attaches, hence the lock.
extern "C" __attribute__((visibility("default"))) void ModuleTestRecord(const char* module, HINSTANCE instance,
                                                                          DWORD reason) {
  std::lock_guard<std::mutex> guard(s_callsMutex);
  s_calls.push_back({module, instance, reason, GetCurrentThreadId()});
}

void ModuleFixture::SetUp() {
  fs::path device = testDevice();
  std::string pattern = (fs::temp_directory_path() / "module-test-image-XXXXXX").string();
  m_image = mkdtemp(pattern.data());
  setenv("TAVELO_IMAGE_ROOT", m_image.c_str(), 1);
  // The device outlives a single test, so modules left by the previous one are removed here, and
  // the hidden list is reset below for the same reason.
  fs::remove_all(device / "root" / "Windows");
  for (ModuleFolder which : {ModuleFolder::DeviceWindows, ModuleFolder::ImageWindows, ModuleFolder::AppFolder}) {
    fs::create_directories(folder(which));
  }
  platform::DeviceState::instance().setValue("modules.hidden", "");
  std::lock_guard<std::mutex> guard(s_callsMutex);
  s_calls.clear();
}

void ModuleFixture::TearDown() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the teardown.
  fs::remove_all(m_image, ignored);
}

fs::path ModuleFixture::folder(ModuleFolder which) const {
  switch (which) {
    case ModuleFolder::DeviceWindows: return testDevice() / "root" / "Windows";
    case ModuleFolder::ImageWindows: return m_image / "Windows";
    case ModuleFolder::AppFolder: break;
  }
  return m_image / "Program Files" / "TaveloCamera";
}

void ModuleFixture::install(const char* built, ModuleFolder which, const std::string& name) {
  // The built file is looked up by its built name and copied under the new one; a missing source
  // makes copy_file throw, which fails the test.
  fs::path source = fs::path(MODULE_TEST_DIR) / ("lib" + std::string(built) + ".so");
  fs::copy_file(source, folder(which) / ("lib" + name + ".so"), fs::copy_options::overwrite_existing);
}

fs::path ModuleFixture::writeImageFile(const std::string& relative, const std::vector<unsigned char>& bytes) {
  fs::path file = m_image / relative;
  fs::create_directories(file.parent_path());
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  return file;
}

std::vector<EntryCall> ModuleFixture::calls() {
  std::lock_guard<std::mutex> guard(s_callsMutex);
  return s_calls;
}

std::vector<EntryCall> ModuleFixture::callsOf(const std::string& module) {
  std::vector<EntryCall> out;
  for (const EntryCall& call : calls()) {
    if (call.module == module) out.push_back(call);
  }
  return out;
}

std::vector<DWORD> ModuleFixture::reasonsOf(const std::string& module) {
  std::vector<DWORD> out;
  for (const EntryCall& call : callsOf(module)) out.push_back(call.reason);
  return out;
}
