#include "pack/PackExport.h"

#include <cerrno>
#include <new>
#include <string>
#include <string_view>

#include "platform/Errors.h"
#include "platform/OutputFile.h"
#include "platform/ProgramPath.h"
#include "text/Base64.h"
#include "text/CharacterReferences.h"
#include "text/Encoding.h"
#include "text/ItemSplitter.h"
#include "text/Unicode.h"
#include "text/Utf16Scan.h"

namespace pictorel {

namespace {

// "data:image/png;base64," in front of every picture's Base64 text.
constexpr std::size_t dataUriPrefixLength = 22;
constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

// One or more hexadecimal digits, leading zeros free, at most FFFFFFFF.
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

// UTF-8 for a file name, refusing a lone surrogate rather than changing the name.
bool appendFileNameUtf8(std::string& out, std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isSurrogatePairAt(text, i)) {
            ++i;
        } else if (isSurrogate(text[i])) {
            return false;
        }
    }
    appendUtf8(out, text);
    return true;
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
        start += isSurrogatePairAt(src, start) ? 2 : 1;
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
                if (isSurrogatePairAt(rest, i)) {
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
        : m_parser(parser),
          m_settings(settings),
          m_folder(settings.outputFolder,
                   settings.refuseFolderLink ? FolderLink::Refuse : FolderLink::Follow)
    {
        m_mapping = utf8ByteOrderMark;
    }

    // Out of memory names the picture being made, or else the chart.
    std::size_t run()
    {
        try {
            return walk();
        } catch (const std::bad_alloc&) {
            release();
            if (!m_inPicture) {
                throw fileReadMemoryError(m_settings.chartFile);
            }
            std::string name;
            appendUtf8(name, m_anchorName);
            throw fileCreateMemoryError(m_folder.pathOf(name + ".png"));
        }
    }

private:
    std::size_t walk()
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

    void release()
    {
        m_src = std::u16string();
        m_base64 = ByteStream();
        m_picture = ByteStream();
        m_mapping = std::string();
    }

    void anchorStep()
    {
        m_anchorName = m_parser.getAttribute(u"name");
        std::u16string spaced = m_anchorName;
        for (char16_t& c : spaced) {
            if (c == u'_') {
                c = u' ';
            }
        }
        m_emojiText.clear();
        for (const std::u16string& item : splitItems(spaced, true)) {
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
        m_inPicture = true;
        m_src.clear();
        m_parser.tryGetAttribute(u"src", m_src);
        loadBase64Text(m_src, m_base64);
        m_picture.clear();
        decodeBase64(m_base64, m_picture);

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
        m_inPicture = false;
    }

    HtmlTokenizer& m_parser;
    const ExportSettings& m_settings;
    OutputFolder m_folder;

    // Wide enough that no number of cells can overflow it.
    std::int64_t m_columnCounter = 0;
    bool m_valid = false;
    std::u16string m_anchorName;
    std::u16string m_emojiText;

    // Reused for every picture so that their memory is allocated once.
    std::u16string m_src;
    ByteStream m_base64;
    ByteStream m_picture;
    std::string m_fileName;

    std::string m_mapping;
    std::size_t m_written = 0;
    bool m_inPicture = false;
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
