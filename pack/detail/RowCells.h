// What the walk reads out of a chart row's cells: the anchor's code points,
// the picture's bytes and the name and section texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "markup/HtmlTokenizer.h"
#include "text/ByteStream.h"

namespace pictorel {

// One item of an anchor name as a code point: one or more hexadecimal digits,
// leading zeros free, at most FFFFFFFF. False for anything else.
bool parseHexCodePoint(std::u16string_view item, std::uint32_t& value);

// Appends the anchor name as UTF-8 for a file name; false, appending nothing,
// when it holds a lone surrogate (rather than a changed name).
bool appendFileNameUtf8(std::string& out, std::u16string_view name);

// Everything one picture needs in memory, reused from picture to picture so
// that it is allocated once.
struct PictureBuffers {
    std::u16string src;
    ByteStream base64;
    ByteStream picture;
};

// Decodes the picture of the current "img" into buffers.picture: its "src"
// value as ANSI byte text without the data URI prefix (22 bytes), from
// Base64. Throws PictorelError(noDataUriText) when the value is missing or
// shorter than the prefix.
void readPictureBytes(const HtmlTokenizer& parser, PictureBuffers& buffers);

// A short name or section cell's text as UTF-8, without the mark of recently
// added emoji and the whitespace around it.
std::string cleanShortName(std::u16string_view cell);

}  // namespace pictorel
