// The numbering of the texts the camera shows.
//
// Ids 1 to 372 come from the language library of the phone's UI language or, when there is none, from the
// camera library's own string table (texts/english.txt, built into the library). Each text is loaded into a
// buffer of kTextBufferLength characters, terminator included.
#pragma once

#include <cstdint>

constexpr uint32_t kFirstTextId = 1;
constexpr uint32_t kLastTextId = 372;
constexpr int kTextBufferLength = 255;
