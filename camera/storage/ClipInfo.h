// The width, height and duration of an MP4 or 3GP clip, read from its boxes (moov, mvhd, trak, tkhd).
#pragma once

#include <windows.h>

#include <cstdint>

class GalParserImpl;

// 1 when a track with a non-zero width and height was found, else 0. width and height are those of the last
// track header read (0 and 0 when there was none); seconds is the movie's duration in whole seconds and is left as
// the caller set it when the movie header cannot be read. Null outputs are skipped.
BOOL readClipInfo(const WCHAR* path, uint32_t* width, uint32_t* height, uint32_t* seconds);

// The same from an open byte source (a clip in memory, say).
BOOL readClipInfo(GalParserImpl& source, uint32_t* width, uint32_t* height, uint32_t* seconds);
