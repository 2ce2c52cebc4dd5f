// The picture ids that images.blob must hold, read from ids.txt: id, file stem, size and payload kind per line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PictureList {
 public:
  struct Picture {
    uint32_t id = 0;
    std::string stem;
    uint32_t width = 0;
    uint32_t height = 0;
    bool raw = false;  // a raw 0xAARRGGBB block rather than an encoded picture
    std::string shows;
  };

  // Lines "id<TAB>stem<TAB>WxH<TAB>png|raw<TAB>what it shows<TAB>used by"; '#' lines are comments.
  bool load(const std::string& path, std::string* error);
  const std::vector<Picture>& pictures() const { return m_pictures; }

 private:
  std::vector<Picture> m_pictures;
};
