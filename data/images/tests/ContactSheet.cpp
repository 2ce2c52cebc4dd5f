/*
 * Builds the sheet in three passes over one vector of cells. The first decodes the pictures and
 * works out cell sizes, the second places the cells in rows, and the third draws them. The sheet
 * can be created only between the last two, because its height comes from the finished rows.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <vector>

namespace {

// Colours are 0xRRGGBBAA, the order fillRect takes, not the 0xAARRGGBB of raw blocks.
constexpr uint32_t kSheetColour = 0x505050FF;
constexpr uint32_t kDarkColour = 0x101010FF;
constexpr uint32_t kLightColour = 0xE8E8E8FF;
constexpr uint32_t kFailedColour = 0xD02020FF;
constexpr uint32_t kLabelColour = 0xFFFFFFFF;
constexpr int kPad = 6;
constexpr int kScale = 3;
constexpr int kLabelHeight = 5 * kScale + 6;

// Digits 0 to 9 as 3 x 5 dots, one row a number with the leftmost dot in bit 2.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Digits advance by 4 dots, three for the glyph and one for the gap, which is 12 pixels at scale
// 3.
void drawNumber(PngPicture* sheet, int x, int y, uint32_t number) {
  const std::string digits = std::to_string(number);
  for (char c : digits) {
    const uint8_t* rows = kDigits[c - '0'];
    for (int row = 0; row < 5; ++row)
      for (int column = 0; column < 3; ++column)
        if (rows[row] & (4 >> column))
          sheet->fillRect(x + column * kScale, y + row * kScale, kScale, kScale, kLabelColour);
    x += 4 * kScale;
  }
}

// The entry pointer refers into the caller's list, which must outlive the cell.
struct Cell {
  const PictureList::Picture* entry;
  PngPicture picture;
  bool failed;
  int width, height, x, y;
};

}  // namespace

int ContactSheet::build(const PictureList& list, const BlobContents& blob, PngPicture* sheet) const {
  std::vector<Cell> cells;
  int failures = 0;
  for (const PictureList::Picture& entry : list.pictures()) {
    // Starts as failed, so an id that the container lacks needs no branch of its own.
    Cell cell{&entry, {}, true, 0, 0, 0, 0};
    if (const BlobContents::Entry* found = blob.find(entry.id)) {
      std::string error;
      cell.failed = entry.raw ? !cell.picture.fromArgbWords(found->payload, entry.width, entry.height)
                              : !cell.picture.decode(found->payload, &error);
    }
    const int pictureWidth = cell.failed ? 40 : int(cell.picture.width());
    const int pictureHeight = cell.failed ? 40 : int(cell.picture.height());
    // Room for two copies and three pads. A picture 20 wide gives 58, and the drawing pass splits
    // that into two halves of (58 - 6) / 2 = 26 with a pad between them.
    cell.width = 2 * pictureWidth + 3 * kPad;
    cell.height = pictureHeight + kLabelHeight + 2 * kPad;
    failures += cell.failed ? 1 : 0;
    cells.push_back(std::move(cell));
  }

  // Shelves: cells left to right until the row is full; each row is as high as its highest cell.
  int x = kPad, y = kPad, rowHeight = 0;
  for (Cell& cell : cells) {
    // The second condition keeps a cell wider than the sheet on its row instead of opening an
    // empty one above it; drawing clips what sticks out.
    if (x + cell.width > kSheetWidth - kPad && x > kPad) {
      x = kPad;
      y += rowHeight + kPad;
      rowHeight = 0;
    }
    cell.x = x;
    cell.y = y;
    x += cell.width + kPad;
    rowHeight = std::max(rowHeight, cell.height);
  }
  *sheet = PngPicture(kSheetWidth, uint32_t(y + rowHeight + kPad), kSheetColour);

  for (const Cell& cell : cells) {
    drawNumber(sheet, cell.x + kPad, cell.y + 3, cell.entry->id);
    const int top = cell.y + kLabelHeight;
    const int half = (cell.width - kPad) / 2;
    if (cell.failed) {
      sheet->fillRect(cell.x, top, cell.width, cell.height - kLabelHeight, kFailedColour);
      continue;
    }
    sheet->fillRect(cell.x, top, half, cell.height - kLabelHeight, kDarkColour);
    sheet->fillRect(cell.x + half + kPad, top, half, cell.height - kLabelHeight, kLightColour);
    sheet->drawOver(cell.picture, cell.x + kPad, top + kPad);
    // Half a pad centres the copy, as a half is just one pad wider than the picture.
    sheet->drawOver(cell.picture, cell.x + half + kPad + kPad / 2, top + kPad);
  }
  return failures;
}
