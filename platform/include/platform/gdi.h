// Drawing: device contexts, bitmaps and DIB sections, raster operations, pens, brushes, fonts, text, clipping,
// device capabilities and the display escapes for the overlay plane.
//
// Every drawing surface is 32 bits a pixel (0xAARRGGBB words); GDI writes opaque pixels (alpha 0xFF). A call
// with a null or stale DC, bitmap, brush, pen or font draws nothing, answers its failure value and sets
// ERROR_INVALID_HANDLE. Every call clips to its surface and to the DC's clip rectangle, so nothing is ever
// written outside a bitmap whatever the coordinates.
#pragma once

#include "platform/types.h"

// ---- Records ----
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

#define LF_FACESIZE 32
struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW is 92 bytes");

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
};

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};

// ---- Raster operations ----
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// ---- Stretch modes ----
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// ---- Stock objects ----
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

// ---- Object types (GetObjectType, GetCurrentObject) ----
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10

// ---- Pens and brushes ----
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_PATTERN 3
#define BS_DIBPATTERN 5

// ---- Background modes ----
#define TRANSPARENT 1
#define OPAQUE 2

// ---- Bitmaps ----
#define BI_RGB 0
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

// ---- Fonts ----
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30

// ---- Text ----
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_END_ELLIPSIS 0x00008000

// ---- Clipping ----
// Differs from Win32: the failure value of the region calls is only spelt RGN_ERROR; a macro named ERROR would
// clash with ordinary names in C++ code.
#define RGN_ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_COPY 5

// ---- Device capabilities ----
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define DT_RASDISPLAY 1
#define RC_BITBLT 0x0001
#define RC_STRETCHBLT 0x0800

#define CLR_INVALID 0xFFFFFFFFu
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1)))

// ---- Device contexts ----
// Differs from Win32: a memory DC's bitmap is always 32 bits a pixel, whatever the DC it is compatible with.
PLATFORM_API HDC CreateCompatibleDC(HDC dc);
// Window DCs are released with ReleaseDC, not deleted.
PLATFORM_API BOOL DeleteDC(HDC dc);
// Answers the previously selected object of the same kind, or null on failure. For a region the answer is the
// region's type (SIMPLEREGION, NULLREGION) as in Win32.
// Differs from Win32: a bitmap may only be selected into a memory DC, one DC at a time.
PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Stock objects are never deleted (TRUE, nothing happens).
// Differs from Win32: an object still selected into a DC may be deleted; the DC keeps drawing with it until
// another object is selected, and its handle is gone at once.
PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
PLATFORM_API HGDIOBJ GetStockObject(int object);
// BITMAP for bitmaps (bmBits is the DIB section's memory, null otherwise), LOGPEN, LOGBRUSH, LOGFONTW. With a
// null buffer, answers the size needed.
PLATFORM_API int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
PLATFORM_API DWORD GetObjectType(HGDIOBJ object);
PLATFORM_API HGDIOBJ GetCurrentObject(HDC dc, UINT type);
PLATFORM_API int GetDeviceCaps(HDC dc, int index);

// ---- Bitmaps ----
// Planes must be 1 and bits a pixel 1 (monochrome: rows padded to 16 bits, most significant bit leftmost,
// 1 = white) or 32 (0xAARRGGBB words). `bits` may be null (black).
// Differs from Win32: other depths answer null with ERROR_NOT_SUPPORTED.
PLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// A 32-bit bitmap, black.
PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// 24 or 32 bits a pixel, BI_RGB (or BI_BITFIELDS with the masks 0xFF0000, 0xFF00, 0xFF), DIB_RGB_COLORS;
// a negative height is top-down. The bits are zeroed and stay valid until the bitmap is deleted; code may write
// them directly at any time. Rows are padded to 4 bytes.
// Differs from Win32: file mappings (section not null) and other depths answer null with ERROR_NOT_SUPPORTED.
PLATFORM_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                      DWORD offset);

// ---- Raster operations ----
// Any ternary raster operation; those that use no source accept a null source DC.
PLATFORM_API BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                         int sourceY, DWORD rop);
// Nearest-pixel sampling, or bilinear in HALFTONE mode. Negative extents mirror.
PLATFORM_API BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                             int sourceY, int sourceWidth, int sourceHeight, DWORD rop);
PLATFORM_API int SetStretchBltMode(HDC dc, int mode);
PLATFORM_API int GetStretchBltMode(HDC dc);
PLATFORM_API BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
PLATFORM_API COLORREF GetPixel(HDC dc, int x, int y);
PLATFORM_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);

// ---- Pens, brushes, shapes ----
// PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL; width 0 means 1. Wider pens are square and
// centred on the line (a 2-pixel pen covers the line's pixel and the one above or left of it).
// Differs from Win32: styled pens keep their style at any width.
PLATFORM_API HPEN CreatePen(int style, int width, COLORREF colour);
PLATFORM_API HBRUSH CreateSolidBrush(COLORREF colour);
// The pattern is copied from the bitmap (at most 8 x 8 pixels are used, from its top-left corner). A monochrome
// bitmap draws its 0 bits in the DC's text colour and its 1 bits in the DC's background colour.
PLATFORM_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
PLATFORM_API BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous);
PLATFORM_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Outlined with the pen, filled with the brush; right and bottom are exclusive. With a null pen the filled
// area is one pixel smaller on the right and at the bottom, as in Win32.
PLATFORM_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
// Differs from Win32: the outline of rounded shapes is always solid.
PLATFORM_API BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
PLATFORM_API BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
// Draws up to, not including, the end point, and moves the current position there.
PLATFORM_API BOOL LineTo(HDC dc, int x, int y);
PLATFORM_API BOOL Polyline(HDC dc, const POINT* points, int count);

// ---- Colours and modes ----
PLATFORM_API int SetBkMode(HDC dc, int mode);
PLATFORM_API int GetBkMode(HDC dc);
PLATFORM_API COLORREF SetBkColor(HDC dc, COLORREF colour);
PLATFORM_API COLORREF GetBkColor(HDC dc);
PLATFORM_API COLORREF SetTextColor(HDC dc, COLORREF colour);
PLATFORM_API COLORREF GetTextColor(HDC dc);

// ---- Fonts and text ----
// lfHeight < 0: character (em) height in pixels; > 0: cell height; 0: a 16-pixel cell. lfWeight >= FW_SEMIBOLD
// is bold, lfItalic slants. The face name is looked up (empty or unknown: the default sans face). Glyphs missing
// from the face come from a face that covers Chinese.
// Differs from Win32: text is always drawn with grey anti-aliasing, whatever lfQuality asks; lfWidth,
// lfEscapement, lfOrientation, lfUnderline and lfStrikeOut are ignored.
PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* font);
PLATFORM_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
PLATFORM_API BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
// The reference point is the top-left corner of the text (TA_TOP | TA_LEFT). In OPAQUE mode (or with
// ETO_OPAQUE) the text cell (or the rectangle) is filled with the background colour first.
PLATFORM_API BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                              const INT* dx);
// Answers the height of the text (with DT_VCENTER or DT_BOTTOM: the offset from rect.top to the text's
// bottom), 0 on failure. count -1 means a terminated text. Line breaks at CR/LF unless DT_SINGLELINE; with
// DT_WORDBREAK lines also break at blanks and between Chinese or Japanese characters. DT_END_ELLIPSIS cuts a
// line that does not fit and ends it with "...". Without DT_NOPREFIX a '&' is dropped ("&&" gives '&').
// Differs from Win32: DT_VCENTER and DT_BOTTOM also place multi-line text (the whole block); prefixed
// characters are not underlined; tabs are drawn as blanks.
PLATFORM_API int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);

// ---- Clipping ----
// Differs from Win32: regions are rectangles only.
PLATFORM_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
PLATFORM_API HRGN CreateRectRgnIndirect(const RECT* rect);
// Null resets the clip to the whole surface.
PLATFORM_API int SelectClipRgn(HDC dc, HRGN region);
PLATFORM_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API int GetClipBox(HDC dc, LPRECT rect);

// ---- Display escapes ----
#define QUERYESCSUPPORT 8
// The overlay plane: an 800 x 480 ARGB layer above the windows, alpha-blended. ENABLE switches it on showing
// the buffer as it is then, UPDATE shows what was drawn since, DISABLE switches it off.
#define OVERLAY_ESCAPE_ENABLE 100010
#define OVERLAY_ESCAPE_UPDATE 100011
#define OVERLAY_ESCAPE_DISABLE 100012
#define OVERLAY_ESCAPE_GETBUFFER 100018

// The answer of OVERLAY_ESCAPE_GETBUFFER. An output buffer of one pointer receives only `pixels`; a buffer of
// the whole record receives the geometry too. The pixels are 0xAARRGGBB (straight alpha), `stride` bytes a
// row, and stay valid for the life of the process.
struct OVERLAYBUFFERINFO {
  void* pixels;
  DWORD width;
  DWORD height;
  DWORD stride;
  DWORD bitsPerPixel;
};

// The parameter block of ENABLE, UPDATE and DISABLE: 23 words, 92 bytes, checked for its size only.
#define OVERLAY_PARAMS_SIZE 92

// QUERYESCSUPPORT (input: the DWORD code) and the overlay codes above; answers > 0 on success, 0 for a code
// that is not supported or a call that failed (with a trace).
// Differs from Win32: failures answer 0 rather than a negative value, and the overlay codes are this
// platform's own.
PLATFORM_API int ExtEscape(HDC dc, int code, int inputSize, LPCSTR input, int outputSize, LPSTR output);
