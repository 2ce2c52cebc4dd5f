// The camera package's installation on the device: what installing adds (the extension's registration, the
// setup library's folder values, the installer's record and the Start-menu shortcut), what removing takes away,
// and the log that makes each of the two all or nothing.
//
// Before it changes anything, an operation writes "\Windows\Install\TaveloCamera.pending": what every place it
// may touch held before. Once done it writes the manifest ("TaveloCamera.manifest", what the installation
// added) and removes the log. A program that finds a log left behind (the installer was killed) puts back what
// the log holds, so the device has the installation it had before, never part of one: every program that reads
// the installation calls recoverInstallation() first.
#pragma once

#include <string>

namespace install {

enum class Result { Done, NothingToDo, PackageIncomplete, Failed };

// Installs (or installs again over an earlier installation, which ends the same as one installation).
Result installPackage();
// Removes what installing added; values and folders that were there before the first installation stay.
Result uninstallPackage();
// Puts back the state before an operation that was interrupted. True when there was one.
bool recoverInstallation();
bool isInstalled();

// Fault injection for tests: with the device value "install.kill-after" = N, the installer kills itself
// (SIGKILL) after the N-th step of an operation, as a power cut or a killed process would stop it.

}  // namespace install
