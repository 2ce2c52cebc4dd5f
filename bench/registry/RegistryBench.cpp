// Registry throughput on a fresh device folder under the system's temporary folder. Each write is committed
// with full synchronisation, so the pair's figure is bounded by the file system's flush.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "internal/Device.h"
#include "platform/registry.h"

namespace {

// Measures a write with read-back, a read through a key that stays open, and a read with the key
// opened and closed around it. All three share one RegistryDevice, built at the first call of
// device(), which moves the device root to a folder named after the process id and opens the key
// there. In a full run QueryDword, registered earlier, stores the value that OpenQueryClose
// queries.
class RegistryDevice {
 public:
  RegistryDevice() {
    m_root = std::filesystem::temp_directory_path() / ("registry-bench-" + std::to_string(getpid()));
    // Process ids are reused, so a folder left by an earlier run could bring old values along.
    std::filesystem::remove_all(m_root);
    platform::setDeviceRootForTesting(m_root);
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Pelmora\\Camera", 0, nullptr, 0, 0, nullptr, &m_key, nullptr);
  }
  ~RegistryDevice() {
    // The key is closed before the folder that holds its data goes away.
    RegCloseKey(m_key);
    std::filesystem::remove_all(m_root);
  }
  HKEY key() const { return m_key; }

 private:
  std::filesystem::path m_root;
  HKEY m_key = nullptr;
};

RegistryDevice& device() {
  static RegistryDevice s_device;
  return s_device;
}

void SetThenQueryDword(benchmark::State& state) {
  HKEY key = device().key();
  DWORD value = 0;
  for (auto _ : state) {
    // A new number each pass lets the comparison tell this write from the one before.
    ++value;
    if (RegSetValueExW(key, u"PROPERTY_MODE", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) !=
        ERROR_SUCCESS) {
      state.SkipWithError("write failed");
      // SkipWithError only marks the run as failed; the loop has to be left by hand.
      break;
    }
    // The size goes in as the buffer's capacity and comes back as the length stored, so it is
    // reset for each query.
    DWORD back = 0, size = 4;
    if (RegQueryValueExW(key, u"PROPERTY_MODE", nullptr, nullptr, reinterpret_cast<BYTE*>(&back), &size) !=
            ERROR_SUCCESS ||
        back != value) {
      state.SkipWithError("read failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
// Waiting for a flush uses hardly any CPU time, so the figure has to come from the wall clock.
BENCHMARK(SetThenQueryDword)->Unit(benchmark::kMicrosecond)->UseRealTime();

void QueryDword(benchmark::State& state) {
  HKEY key = device().key();
  DWORD value = 7;
  RegSetValueExW(key, u"PROPERTY_GEN_SAVE_TO", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  for (auto _ : state) {
    DWORD back = 0, size = 4;
    RegQueryValueExW(key, u"PROPERTY_GEN_SAVE_TO", nullptr, nullptr, reinterpret_cast<BYTE*>(&back), &size);
    benchmark::DoNotOptimize(back);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(QueryDword)->Unit(benchmark::kMicrosecond);

// The settings store opens and closes its key around every access.
void OpenQueryClose(benchmark::State& state) {
  // Called for its side effect: the folder and key exist before timing starts, even when this
  // benchmark runs alone.
  device();
  for (auto _ : state) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Pelmora\\Camera", 0, nullptr, 0, 0, nullptr, &key, &disposition);
    DWORD back = 0, size = 4;
    RegQueryValueExW(key, u"PROPERTY_GEN_SAVE_TO", nullptr, nullptr, reinterpret_cast<BYTE*>(&back), &size);
    RegCloseKey(key);
    benchmark::DoNotOptimize(back);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OpenQueryClose)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
