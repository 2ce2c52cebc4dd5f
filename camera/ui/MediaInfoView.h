// The properties page of one picture or clip: a paged table of name, path, location, creation time, length,
// size, resolution and, for pictures, the EXIF and GPS values, six rows a page with arrows between the pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DialogBox.h"
#include "storage/ExifSummary.h"

// What the screen found about the file (its file information and the readers' summary).
struct MediaInfo {
  int titleText;
  uint32_t unused;
  const WCHAR* fullPath;
  const WCHAR* timeText;
  const WCHAR* dateText;
  int32_t sizeKB;          // -1: not available
  int resolutionText;      // 0: none
  int locationText;        // 207 "Memory card" or 208 "Phone memory"; 0: none
  uint32_t exifPresent;
  int32_t lengthSeconds;   // -1: not available
  const ExifSummary* exif;
};

class MediaInfoView : public DialogBox {
 public:
  static constexpr int kRowsPerPage = 6;
  static constexpr UINT kCloseResult = 5;
  static constexpr RECT kLeftArrowArea{212, 400, 269, 465};
  static constexpr RECT kRightArrowArea{471, 400, 528, 465};
  static constexpr RECT kLeftTouchZone{197, 385, 284, 480};
  static constexpr RECT kRightTouchZone{456, 385, 543, 480};
  static constexpr int kNoInfoText = 211;

  enum RowKind : int {
    RowName = 0,
    RowPath,
    RowLocation,
    RowCreated,
    RowLength,
    RowSize,
    RowResolution,
    RowIso,
    RowFlash,
    RowExposure,
    RowCoordinates,
  };

  // The info (and what it points to) stays the caller's while the view lives.
  MediaInfoView(DialogListener* listener, const MediaInfo& info, int titleText);
  ~MediaInfoView() override;

  void paint(const PAINTSTRUCT& paint) override;
  void onAdd() override;

  UINT onKeyDown(UINT key) override;
  UINT onKeyUp(UINT key) override;
  UINT onTouchDown(int x, int y) override;
  UINT onTouchUp(int x, int y) override;

  int rowCount() const { return static_cast<int>(m_rows.size()); }
  int pageCount() const { return m_pageCount; }
  int currentPage() const { return m_page; }
  const std::vector<int>& rows() const { return m_rows; }
  // The value shown in a row of this view.
  std::u16string valueOf(int kind) const;

  // The value formats.
  static std::u16string formatLength(int32_t seconds);
  static std::u16string formatSize(int32_t kilobytes);
  // Latitude and longitude, or the "No info found" text when a degree numerator or any denominator is 0.
  static std::u16string formatCoordinates(const ExifSummary& exif);

 private:
  enum class Arrow { None, Left, Right };
  void flip(int direction);
  void pressArrow(Arrow arrow);
  // True when the value took a second line.
  bool drawValue(HDC dc, const std::u16string& value, RECT area, bool isPath);

  MediaInfo m_info;
  DialogListener* m_listener;
  int m_title;
  std::vector<int> m_rows;
  int m_pageCount = 1;
  int m_page = 0;
  int m_labelWidth = 0;
  Arrow m_pressed = Arrow::None;
  Arrow m_touched = Arrow::None;
  IImage* m_right;
  IImage* m_rightPressed;
  IImage* m_left;
  IImage* m_leftPressed;
  IImage* m_picture230;
};
