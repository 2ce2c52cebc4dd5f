// Internal: ternary raster operations (pattern, source, destination), evaluated bit by bit on the colour.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform::gdi {

// The operation index of a raster-operation code (its third byte).
inline unsigned ropIndex(DWORD rop) { return (rop >> 16) & 0xFFu; }
inline bool ropUsesSource(unsigned index) { return (((index >> 2) ^ index) & 0x33u) != 0; }
inline bool ropUsesPattern(unsigned index) { return (((index >> 4) ^ index) & 0x0Fu) != 0; }

// Bit i of the index is the result for pattern bit (i >> 2), source bit ((i >> 1) & 1) and destination bit
// (i & 1). The result is opaque.
inline uint32_t evaluateRop(unsigned index, uint32_t pattern, uint32_t source, uint32_t destination) {
  switch (index) {
    case 0x00: return 0xFF000000u;
    case 0xFF: return 0xFFFFFFFFu;
    case 0xCC: return source | 0xFF000000u;
    case 0xF0: return pattern | 0xFF000000u;
    case 0x88: return (source & destination) | 0xFF000000u;
    case 0xEE: return (source | destination) | 0xFF000000u;
    case 0x66: return (source ^ destination) | 0xFF000000u;
    case 0x55: return ~destination | 0xFF000000u;
    case 0x5A: return (pattern ^ destination) | 0xFF000000u;
    default: break;
  }
  uint32_t result = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!((index >> i) & 1u)) continue;
    uint32_t p = (i & 4u) ? pattern : ~pattern;
    uint32_t s = (i & 2u) ? source : ~source;
    uint32_t d = (i & 1u) ? destination : ~destination;
    result |= p & s & d;
  }
  return result | 0xFF000000u;
}

}  // namespace platform::gdi
