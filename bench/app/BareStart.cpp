// The reference for the boot figures: a program that starts and ends at once, linked to the shared libraries
// the camera's process has loaded by its first live frame, less the device's own modules that the boot loads by
// name (the camera library, the arbitration library, the camera driver). Its time is the dynamic loader's work
// and those libraries' initialisers, which no boot of the camera can avoid.
//   bench_bare_start          starts and ends
//   bench_bare_start --list   prints the shared libraries it has mapped, one a line
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--list") != 0) return 0;
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> libraries;
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.find('/');
    if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
      libraries.insert(line.substr(slash));
  }
  for (const std::string& library : libraries) std::printf("%s\n", library.c_str());
  return 0;
}
