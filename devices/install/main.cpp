// tavelo-install: the phone's package installer for the camera package.
//   tavelo-install install     registers the picture browser's extension, lets the setup library seed the camera
//                              folders, adds the installer's record and the Start-menu shortcut
//   tavelo-install uninstall   removes what installing added
//   tavelo-install status      "installed" or "not installed"
//   tavelo-install recover     puts back the state before an interrupted install or uninstall
// Every verb first recovers from an interrupted operation. Exit status: 0 done, 1 failed, 2 bad usage,
// 3 the package's libraries are missing.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "Installation.h"

namespace {

int report(install::Result result, const char* done) {
  switch (result) {
    case install::Result::Done: std::printf("%s\n", done); return 0;
    case install::Result::NothingToDo: std::printf("not installed\n"); return 0;
    case install::Result::PackageIncomplete: std::fprintf(stderr, "tavelo-install: the package is incomplete\n"); return 3;
    case install::Result::Failed: break;
  }
  std::fprintf(stderr, "tavelo-install: failed; the device keeps its earlier state\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavelo-install install|uninstall|status|recover\n");
    return 2;
  }
  const char* verb = argv[1];
  if (std::strcmp(verb, "install") == 0) return report(install::installPackage(), "installed");
  if (std::strcmp(verb, "uninstall") == 0) return report(install::uninstallPackage(), "uninstalled");
  if (std::strcmp(verb, "recover") == 0) {
    std::printf("%s\n", install::recoverInstallation() ? "recovered" : "nothing to recover");
    return 0;
  }
  if (std::strcmp(verb, "status") == 0) {
    install::recoverInstallation();
    std::printf("%s\n", install::isInstalled() ? "installed" : "not installed");
    return 0;
  }
  std::fprintf(stderr, "usage: tavelo-install install|uninstall|status|recover\n");
  return 2;
}
