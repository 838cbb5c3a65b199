#pragma once

namespace metafile {

// The pictographic faces whose codes have Unicode characters of their own.
enum class DingbatFace { Wingdings, Wingdings2, Wingdings3, Webdings };

// The character a dingbat face draws for one of its one-byte codes; 0 for
// codes below 0x20 and for those the face leaves without a character.
char32_t dingbatChar(DingbatFace face, unsigned char code);

} // namespace metafile
