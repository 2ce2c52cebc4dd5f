// How long the device takes to load a module by name, in a process of its own (a module is loaded once per
// process): the dynamic loader's work for the module and every library it brings, their initialisers and the
// module's entry point.
//   bench_module_load NAME...   prints "NAME MS" for each module, loaded in that order, or "NAME failed ERROR"
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/kernel.h"
#include "platform/module.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    const std::u16string wide(name.begin(), name.end());
    const auto started = std::chrono::steady_clock::now();
    HMODULE module = LoadLibraryW(wide.c_str());
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    if (!module) {
      std::printf("%s failed %u\n", name.c_str(), static_cast<unsigned>(GetLastError()));
      continue;
    }
    std::printf("%s %.2f\n", name.c_str(), took.count());
  }
  return 0;
}
