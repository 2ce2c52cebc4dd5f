// A fresh device folder and installed tree for the resource tests, with helpers that write files into them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ResourceImages.h"

namespace resourcetest {

// The device folder (phone memory is root/) and the installed tree ("\Program Files\TaveloCamera").
const std::filesystem::path& deviceFolder();
const std::filesystem::path& installedTree();

void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace resourcetest
