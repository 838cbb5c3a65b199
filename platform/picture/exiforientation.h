#pragma once

#include <cstddef>

// The orientation (1..8) recorded in an EXIF block, the payload of a JPEG
// APP1 segment starting with "Exif\0\0"; 1 when there is none or the block
// is damaged.
int exifOrientation(const unsigned char* data, std::size_t length);
