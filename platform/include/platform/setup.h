// The package installer's setup-library convention: a package may carry a library that exports these four
// functions by name; the installer loads it and calls them around installing and removing the package.
#pragma once

#include "platform/types.h"

// Answers of the four functions.
#define codeINSTALL_INIT_CONTINUE 0
#define codeINSTALL_INIT_CANCEL 1
#define codeINSTALL_EXIT_DONE 0
#define codeINSTALL_EXIT_UNINSTALL 1
#define codeUNINSTALL_INIT_CONTINUE 0
#define codeUNINSTALL_INIT_CANCEL 1
#define codeUNINSTALL_EXIT_DONE 0

// Before the package's files and registry entries are put in place.
using InstallInitFunction = int (*)(HWND parent, BOOL firstCall, BOOL previouslyInstalled, LPCWSTR installDir);
// After they are in place, with the number of each kind that could not be made.
using InstallExitFunction = int (*)(HWND parent, LPCWSTR installDir, WORD failedDirs, WORD failedFiles,
                                    WORD failedRegKeys, WORD failedRegValues, WORD failedShortcuts);
// Before the package is removed.
using UninstallInitFunction = int (*)(HWND parent, LPCWSTR installDir);
// After it is removed.
using UninstallExitFunction = int (*)(HWND parent);
