/*
 * Turns the tab-separated id list into Picture records, line by line. Blank and '#' lines are
 * skipped, and the first malformed line empties the list and fails the load with its line number.
 */
#include "PictureList.h"

#include <fstream>
#include <sstream>

namespace {

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

// Six digits at most keep the result at 999999 or less, so it cannot overflow. Signs and spaces
// are refused.
bool parseNumber(const std::string& text, uint32_t* value) {
  if (text.empty() || text.size() > 6) return false;
  uint32_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + uint32_t(c - '0');
  }
  *value = result;
  return true;
}

}  // namespace

bool PictureList::load(const std::string& path, std::string* error) {
  m_pictures.clear();
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counts skipped lines too, so that the message matches the file.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = splitTabs(line);
    Picture picture;
    const size_t cross = fields.size() >= 3 ? fields[2].find('x') : std::string::npos;
    // The field count is tested first because the later conditions index into fields. "288x288"
    // splits at position 3. A sixth field is allowed but not read.
    if (fields.size() < 5 || !parseNumber(fields[0], &picture.id) || cross == std::string::npos ||
        !parseNumber(fields[2].substr(0, cross), &picture.width) ||
        !parseNumber(fields[2].substr(cross + 1), &picture.height) || (fields[3] != "png" && fields[3] != "raw")) {
      *error = path + ":" + std::to_string(number) + ": malformed line";
      m_pictures.clear();
      return false;
    }
    picture.stem = fields[1];
    picture.raw = fields[3] == "raw";
    picture.shows = fields[4];
    m_pictures.push_back(picture);
  }
  return true;
}
