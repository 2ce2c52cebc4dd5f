// OutputDebugStringW: what a program says for its developer goes into the device's journal.
#include <string>

#include "platform/journal.h"
#include "platform/kernel.h"
#include "platform/wstring.h"

PLATFORM_API void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  std::string line = platform::utf16ToUtf8(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  platform::journal("debug", {{"text", line}});
}
