// The string table of a language library on outside bytes: a table that parses answers every id with a text
// inside the image.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "module/StringTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::StringTable table;
  if (!platform::StringTable::parse(data, size, table)) return 0;
  // The ids that tables hold and some that they do not.
  for (uint32_t id : {0u, 1u, 2u, 100u, 371u, 1000u, 65535u, 0xFFFFFFFFu}) {
    const unsigned char* text = nullptr;
    uint32_t length = 0;
    if (!table.find(id, text, length)) continue;
    if (text < data || text + static_cast<size_t>(length) * 2 > data + size) __builtin_trap();
    volatile unsigned char sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(length) * 2; ++i) sum = static_cast<unsigned char>(sum + text[i]);
  }
  return 0;
}
