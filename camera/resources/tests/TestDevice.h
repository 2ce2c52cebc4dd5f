// A fresh device folder and installed tree for the resource tests, with helpers that write files into them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace resourcetest {

// The device folder (phone memory is root/) and the installed tree ("\Program Files\TaveloCamera").
const std::filesystem::path& deviceFolder();
const std::filesystem::path& installedTree();

void writeFile(const std::filesystem::path& path, const std::string& bytes);

// A well-formed container in the resource format.
std::string container(const std::vector<std::pair<uint32_t, std::string>>& entries);
void putU32(std::string& out, uint32_t value);
void putU16(std::string& out, uint16_t value);

// A string table image in the platform's data-file format, ids ascending.
std::string stringTable(const std::vector<std::pair<uint32_t, std::u16string>>& texts);

}  // namespace resourcetest
