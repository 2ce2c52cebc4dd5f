// A module for the loader tests. Built several times with different switches:
//   MODULE_NAME       the name it reports to the test program
//   MODULE_REFUSE     its entry point refuses the process attach
//   MODULE_QUIET      it turns thread notifications off at process attach
#include <windows.h>

// Provided by the test program (exported from it); weak so the module also loads elsewhere.
extern "C" void ModuleTestRecord(const char* module, HINSTANCE instance, DWORD reason) __attribute__((weak));

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (ModuleTestRecord) ModuleTestRecord(MODULE_NAME, instance, reason);
#ifdef MODULE_QUIET
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
#endif
#ifdef MODULE_REFUSE
  if (reason == DLL_PROCESS_ATTACH) return FALSE;
#endif
  return TRUE;
}

extern "C" __attribute__((visibility("default"))) int ModuleAnswer() { return 42; }

// Not exported: GetProcAddress must not find it.
extern "C" int ModuleHidden() { return 7; }
