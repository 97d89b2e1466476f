#include "pack/PackExport.h"

#include <cerrno>
#include <string>
#include <string_view>

#include <emmintrin.h>

#include "platform/Errors.h"
#include "platform/OutputFile.h"
#include "platform/ProgramPath.h"
#include "text/Base64.h"
#include "text/CharacterReferences.h"
#include "text/Encoding.h"
#include "text/ItemSplitter.h"

namespace pictorel {

namespace {

// "data:image/png;base64," in front of every picture's Base64 text.
constexpr std::size_t dataUriPrefixLength = 22;
constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool isPairAt(std::u16string_view text, std::size_t i)
{
    return isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]);
}

// One or more hexadecimal digits, leading zeros free, at most FFFFFFFF.
bool parseHexCodePoint(std::u16string_view item, std::uint32_t& value)
{
    if (item.empty()) {
        return false;
    }
    std::uint64_t number = 0;
    for (const char16_t c : item) {
        unsigned digit;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            return false;
        }
        number = number * 16 + digit;
        if (number > 0xFFFFFFFFu) {
            return false;
        }
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

// UTF-8 for a file name, refusing a lone surrogate rather than changing the name.
bool appendFileNameUtf8(std::string& out, std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isPairAt(text, i)) {
            ++i;
        } else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i])) {
            return false;
        }
    }
    appendUtf8(out, text);
    return true;
}

// Narrows units to bytes while all of them are ASCII, 16 at a time; returns
// how many were narrowed.
std::size_t narrowAscii(const char16_t* in, std::size_t size, std::uint8_t* out)
{
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
        const __m128i high = _mm_and_si128(_mm_or_si128(a, b), nonAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) {
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
    for (; i < size && in[i] < 0x80; ++i) {
        out[i] = static_cast<std::uint8_t>(in[i]);
    }
    return i;
}

// The "src" value as ANSI byte text without its first 22 bytes, into the
// Base64 buffer. A surrogate pair is one byte, as in utf16ToAnsi. Non-ASCII
// units become '?': like every byte the ANSI conversion gives for them, it
// lies outside the Base64 alphabet, so the decoded bytes are the same.
void loadBase64Text(std::u16string_view src, ByteStream& base64)
{
    std::size_t start = 0;
    std::size_t dropped = 0;
    while (dropped < dataUriPrefixLength && start < src.size()) {
        start += isPairAt(src, start) ? 2 : 1;
        ++dropped;
    }
    if (dropped < dataUriPrefixLength) {
        throw streamWriteError();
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
                if (isPairAt(rest, i)) {
                    ++i;
                }
            }
        }
        base64.setSize(n);
    }
    base64.setPosition(0);
}

class PackExport {
public:
    PackExport(HtmlTokenizer& parser, const ExportSettings& settings)
        : m_parser(parser), m_settings(settings), m_folder(settings.outputFolder)
    {
        m_mapping = utf8ByteOrderMark;
    }

    std::size_t run()
    {
        while (m_parser.goToNextTag()) {
            const std::u16string& tag = m_parser.currentTag();
            if (tag == u"tr") {
                m_columnCounter = -4;
                m_valid = false;
            } else if (tag == u"td") {
                ++m_columnCounter;
            } else if (tag == u"a") {
                anchorStep();
            } else if (tag == u"img") {
                if (m_valid && m_columnCounter == m_settings.columnIndex) {
                    pictureStep();
                }
            } else if (tag == u"/table") {
                break;
            }
        }
        m_folder.writeFile(mappingFileName, m_mapping.data(), m_mapping.size());
        return m_written;
    }

private:
    void anchorStep()
    {
        m_anchorName = m_parser.getAttribute(u"name");
        std::u16string spaced = m_anchorName;
        for (char16_t& c : spaced) {
            if (c == u'_') {
                c = u' ';
            }
        }
        const ItemSplitter splitter(spaced, true);
        m_emojiText.clear();
        for (const std::u16string& item : splitter.values) {
            std::uint32_t codePoint = 0;
            if ((item.size() > 4 && !m_settings.ucs4) || !parseHexCodePoint(item, codePoint)) {
                m_valid = false;
                return;
            }
            appendCodePoint(m_emojiText, codePoint);
            m_valid = true;
        }
    }

    void pictureStep()
    {
        m_picture.clear();
        std::string_view bytes;
        if (m_parser.tryGetAttributeBytes(u"src", bytes)) {
            // The chart's own bytes, one unit each: no widening and narrowing.
            if (bytes.size() < dataUriPrefixLength) {
                throw streamWriteError();
            }
            decodeBase64(reinterpret_cast<const std::uint8_t*>(bytes.data()) + dataUriPrefixLength,
                         bytes.size() - dataUriPrefixLength, m_picture);
        } else {
            m_src.clear();
            m_parser.tryGetAttribute(u"src", m_src);
            loadBase64Text(m_src, m_base64);
            decodeBase64(m_base64, m_picture);
        }

        m_fileName.clear();
        if (!appendFileNameUtf8(m_fileName, m_anchorName)) {
            m_fileName.clear();
            appendUtf8(m_fileName, m_anchorName);
            m_fileName += ".png";
            throw fileCreateError(m_folder.pathOf(m_fileName), EILSEQ);
        }
        m_fileName += ".png";
        m_folder.writeFile(m_fileName, m_picture.data(), m_picture.size());
        ++m_written;

        m_mapping += m_fileName;
        m_mapping += " = \"";
        appendUtf8(m_mapping, m_emojiText);
        m_mapping += "\"\r\n";
    }

    HtmlTokenizer& m_parser;
    const ExportSettings& m_settings;
    OutputFolder m_folder;

    // Wide enough that no number of cells can overflow it.
    std::int64_t m_columnCounter = 0;
    bool m_valid = false;
    std::u16string m_anchorName;
    std::u16string m_emojiText;

    // Reused for every m_picture so that their memory is allocated once.
    std::u16string m_src;
    ByteStream m_base64;
    ByteStream m_picture;
    std::string m_fileName;

    std::string m_mapping;
    std::size_t m_written = 0;
};

}  // namespace

std::size_t exportEmojiPack(HtmlTokenizer* parser, const HtmlTokenizer::Bookmark& rowsStart,
                            const ExportSettings& settings)
{
    if (parser == nullptr) {
        throw PictorelError("Keine Emoji-Tabelle geladen: Datei " +
                            fullPathText(settings.chartFile) + " konnte nicht gelesen werden.");
    }
    if (settings.columnIndex < 0) {
        throw PictorelError("Bitte zuerst einen Satz auswählen.");
    }
    // Every export walks the same rows, however the one before it ended.
    parser->restore(rowsStart);
    PackExport pack(*parser, settings);
    return pack.run();
}

std::filesystem::path defaultOutputFolder()
{
    return programPath().parent_path() / outputFolderName;
}

}  // namespace pictorel
