#include "pack/detail/RowCells.h"

#include "pack/Messages.h"
#include "platform/Errors.h"
#include "text/Base64.h"
#include "text/Encoding.h"
#include "text/Unicode.h"
#include "text/Utf16Scan.h"
#include "text/Utf8.h"

namespace pictorel {

namespace {

// "data:image/png;base64," in front of every picture's Base64 text (any
// 22 units are taken for it).
constexpr std::string_view pngDataUriPrefix = "data:image/png;base64,";
constexpr std::size_t dataUriPrefixLength = pngDataUriPrefix.size();

// The mark of emoji added in the latest version, before their short name.
constexpr std::string_view newRecentMarker = "\u229B";

// The "src" value as ANSI byte text without its first 22 bytes, into the
// Base64 buffer. A surrogate pair is one byte, as in utf16ToAnsi. Non-ASCII
// units become '?': like every byte the ANSI conversion gives for them, it
// lies outside the Base64 alphabet, so the decoded bytes are the same.
void loadBase64Text(std::u16string_view src, ByteStream& base64)
{
    std::size_t start = 0;
    std::size_t dropped = 0;
    while (dropped < dataUriPrefixLength && start < src.size()) {
        start += isSurrogatePairAt(src, start) ? 2 : 1;
        ++dropped;
    }
    if (dropped < dataUriPrefixLength) {
        throw PictorelError(noDataUriText);
    }
    const std::u16string_view rest = src.substr(start);
    // Every byte is overwritten, so the old content need not be cleared first.
    base64.setSize(rest.size());
    std::uint8_t* out = base64.data();
    std::size_t n = narrowAscii(rest.data(), rest.size(), out);
    if (n < rest.size()) {
        for (std::size_t i = n; i < rest.size(); ++i) {
            if (rest[i] < 0x80) {
                out[n++] = static_cast<std::uint8_t>(rest[i]);
            } else {
                out[n++] = '?';
                if (isSurrogatePairAt(rest, i)) {
                    ++i;
                }
            }
        }
        base64.setSize(n);
    }
    base64.setPosition(0);
}

// A cell's text as UTF-8. A chart without a byte order mark is read as
// Windows-1252, while the real charts are UTF-8: text whose every character
// is such a byte and whose bytes make UTF-8 is taken as that UTF-8.
std::string chartTextUtf8(std::u16string_view text)
{
    const std::string bytes = utf16ToAnsi(text);
    bool sameUnits = bytes.size() == text.size();
    for (std::size_t i = 0; sameUnits && i < bytes.size(); ++i) {
        sameUnits = windows1252ToUnit(static_cast<std::uint8_t>(bytes[i])) == text[i];
    }
    return sameUnits && isValidUtf8(bytes) ? bytes : utf16ToUtf8(text);
}

}  // namespace

bool parseHexCodePoint(std::u16string_view item, std::uint32_t& value)
{
    if (item.empty()) {
        return false;
    }
    std::uint64_t number = 0;
    for (const char16_t c : item) {
        const int digit = hexDigitValue(c);
        if (digit < 0) {
            return false;
        }
        number = number * 16 + static_cast<unsigned>(digit);
        if (number > 0xFFFFFFFFu) {
            return false;
        }
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

bool appendFileNameUtf8(std::string& out, std::u16string_view name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (isSurrogatePairAt(name, i)) {
            ++i;
        } else if (isSurrogate(name[i])) {
            return false;
        }
    }
    appendUtf8(out, name);
    return true;
}

namespace {

// Decodes a "src" value of the prefix and nothing but symbols and '=' where
// it stands, up to its closing quote: the only byte it stops at is the first
// that is none of those, and the value's end is not looked for apart.
class PictureValueReader final : public HtmlTokenizer::ValueReader {
public:
    explicit PictureValueReader(ByteStream& picture) : m_picture(picture) {}

    std::size_t read(const char* bytes, std::size_t count) override
    {
        if (!std::string_view(bytes, count).starts_with(pngDataUriPrefix)) {
            return 0;
        }
        m_decoded = true;
        return dataUriPrefixLength +
               decodeBase64Run(reinterpret_cast<const std::uint8_t*>(bytes) + dataUriPrefixLength,
                               count - dataUriPrefixLength, m_picture);
    }
    bool decoded() const { return m_decoded; }

private:
    ByteStream& m_picture;
    bool m_decoded = false;
};

}  // namespace

void readPictureBytes(const HtmlTokenizer& parser, PictureBuffers& buffers)
{
    buffers.picture.clear();
    PictureValueReader reader(buffers.picture);
    if (parser.readAttributeInPlace(u"src", reader) && reader.decoded()) {
        return;
    }
    buffers.picture.clear();
    std::string_view bytes;
    // Otherwise the usual picture is still read once: its symbols are decoded
    // and checked for plain text in the same pass; anything else takes the
    // long way.
    if (parser.tryGetAttributeRawBytes(u"src", bytes) && bytes.starts_with(pngDataUriPrefix) &&
        decodeBase64Symbols(
            reinterpret_cast<const std::uint8_t*>(bytes.data()) + pngDataUriPrefix.size(),
            bytes.size() - pngDataUriPrefix.size(), buffers.picture)) {
        return;
    }
    buffers.picture.clear();
    if (parser.tryGetAttributeBytes(u"src", bytes)) {
        // The chart's own bytes, one unit each: no widening and narrowing.
        if (bytes.size() < dataUriPrefixLength) {
            throw PictorelError(noDataUriText);
        }
        decodeBase64(reinterpret_cast<const std::uint8_t*>(bytes.data()) + dataUriPrefixLength,
                     bytes.size() - dataUriPrefixLength, buffers.picture);
        return;
    }
    buffers.src.clear();
    parser.tryGetAttribute(u"src", buffers.src);
    loadBase64Text(buffers.src, buffers.base64);
    decodeBase64(buffers.base64, buffers.picture);
}

std::string cleanShortName(std::u16string_view cell)
{
    std::string name = chartTextUtf8(cell);
    std::size_t begin = 0;
    while (true) {
        while (begin < name.size() && isChartWhitespace(static_cast<unsigned char>(name[begin]))) {
            ++begin;
        }
        if (name.compare(begin, newRecentMarker.size(), newRecentMarker) != 0) {
            break;
        }
        begin += newRecentMarker.size();
    }
    std::size_t end = name.size();
    while (end > begin && isChartWhitespace(static_cast<unsigned char>(name[end - 1]))) {
        --end;
    }
    return name.substr(begin, end - begin);
}

}  // namespace pictorel
