// Lays every picture of a container out on one sheet, each shown over a dark and over a light background with its
// id written above it, so the whole set can be looked over at once.
#pragma once

#include <string>

#include "BlobContents.h"
#include "PictureList.h"
#include "PngPicture.h"

class ContactSheet {
 public:
  // Pictures in list order; an id missing from the container or one that does not decode gets a red cell.
  // Returns the number of such failed cells.
  int build(const PictureList& list, const BlobContents& blob, PngPicture* sheet) const;

  static constexpr int kSheetWidth = 1640;
};
