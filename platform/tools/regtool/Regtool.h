// The registry tool: reads, writes, deletes and exports values of a device's registry from the command line.
//
//   regtool [--device DIR] get ROOT\KEY NAME
//   regtool [--device DIR] set ROOT\KEY NAME dword|sz VALUE
//   regtool [--device DIR] delete ROOT\KEY [NAME]
//   regtool [--device DIR] export [ROOT\KEY]
//   regtool [--device DIR] seed          writes the phone's factory values where they are missing
//
// ROOT is HKLM, HKCU or HKCR (or the long names); NAME "@" is the key's default value. The program `regtool` and
// the device control command both run it.
#pragma once

#include <cstdio>

namespace platform {

// Runs one command; answers the process exit code (0 success, 1 missing key or value, 2 usage or other error).
int regtoolMain(int argc, char** argv, FILE* out = stdout, FILE* err = stderr);

}  // namespace platform
