// Builds the resource files of the tests and benchmarks in memory: containers and string tables.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace resourcetest {

void putU32(std::string& out, uint32_t value);
void putU16(std::string& out, uint16_t value);

// A well-formed container in the resource format.
std::string container(const std::vector<std::pair<uint32_t, std::string>>& entries);

// A string table image in the platform's data-file format, ids ascending.
std::string stringTable(const std::vector<std::pair<uint32_t, std::u16string>>& texts);

}  // namespace resourcetest
