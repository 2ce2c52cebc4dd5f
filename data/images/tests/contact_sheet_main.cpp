// camera_contact_sheet IMAGES.BLOB IDS.TXT OUT.PNG: writes the contact sheet of the picture container.
#include <cstdio>

#include "BlobContents.h"
#include "ContactSheet.h"
#include "PictureList.h"
#include "PngPicture.h"

// Exit code 2 means wrong usage; 1 means that a file could not be read or written, or that
// pictures failed.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: camera_contact_sheet IMAGES.BLOB IDS.TXT OUT.PNG\n");
    return 2;
  }
  std::string error;
  BlobContents blob;
  if (!blob.load(argv[1], &error)) {
    std::fprintf(stderr, "camera_contact_sheet: %s\n", error.c_str());
    return 1;
  }
  PictureList list;
  if (!list.load(argv[2], &error)) {
    std::fprintf(stderr, "camera_contact_sheet: %s\n", error.c_str());
    return 1;
  }
  PngPicture sheet;
  const int failures = ContactSheet().build(list, blob, &sheet);
  // The sheet is written before failures are reported, so that its red cells can be looked at even
  // when the exit code is 1.
  if (!sheet.writeFile(argv[3], &error)) {
    std::fprintf(stderr, "camera_contact_sheet: cannot write %s: %s\n", argv[3], error.c_str());
    return 1;
  }
  if (failures > 0) std::fprintf(stderr, "camera_contact_sheet: %d pictures missing or unreadable\n", failures);
  return failures > 0 ? 1 : 0;
}
