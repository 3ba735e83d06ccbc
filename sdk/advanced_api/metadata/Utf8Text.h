// UTF-8 walking and validation of metadata texts (NRT item values, XML text
// and attribute values), built on utf8-cpp.
#pragma once

#include <string_view>

// The code point that starts at `it` (it < end), advancing `it` past it. An
// invalid sequence yields U+FFFD and `it` moves on:
//  - a sequence cut off by `end`: to `end`;
//  - an invalid lead byte (0x80..0xBF, 0xF8..0xFF): by one byte;
//  - an incomplete, overlong or out-of-range sequence (surrogates and values
//    above U+10FFFF included): past its lead byte and the continuation bytes
//    (0x80..0xBF) that follow it.
// Never reads at or past `end`; `it == end` yields U+FFFD and does not move.
char32_t decodeUtf8Replacing(const char*& it, const char* end);

// True when the bytes are valid UTF-8: code points up to U+10FFFF, no
// surrogates, no overlong forms, no cut-off sequence. The empty text is valid.
bool isValidUtf8(std::string_view text);
