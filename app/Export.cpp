#include "app/Export.h"

#include <cerrno>
#include <string>
#include <string_view>

#include <emmintrin.h>

#include "platform/Encoding.h"
#include "platform/Errors.h"
#include "platform/OutputFile.h"
#include "platform/ProgramPath.h"
#include "text/CorvidEntities.h"
#include "text/CorvidSVGHelpers.h"
#include "text/Helpers.h"

namespace pictorel {

namespace {

// "data:image/png;base64," in front of every picture's Base64 text.
constexpr std::size_t DataUriPrefixLength = 22;
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool IsPairAt(std::u16string_view text, std::size_t i)
{
    return IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
}

// One or more hexadecimal digits, leading zeros free, at most FFFFFFFF.
bool ParseHexCodePoint(std::u16string_view item, std::uint32_t& value)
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
bool AppendFileNameUtf8(std::string& out, std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsPairAt(text, i)) {
            ++i;
        } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
            return false;
        }
    }
    AppendUtf8(out, text);
    return true;
}

// Narrows units to bytes while all of them are ASCII, 16 at a time; returns
// how many were narrowed.
std::size_t NarrowAscii(const char16_t* in, std::size_t size, std::uint8_t* out)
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
// Base64 buffer. A surrogate pair is one byte, as in Utf16ToAnsi. Non-ASCII
// units become '?': like every byte the ANSI conversion gives for them, it
// lies outside the Base64 alphabet, so the decoded bytes are the same.
void LoadBase64Text(std::u16string_view src, TByteStream& base64)
{
    std::size_t start = 0;
    std::size_t dropped = 0;
    while (dropped < DataUriPrefixLength && start < src.size()) {
        start += IsPairAt(src, start) ? 2 : 1;
        ++dropped;
    }
    if (dropped < DataUriPrefixLength) {
        throw StreamWriteError();
    }
    const std::u16string_view rest = src.substr(start);
    // Every byte is overwritten, so the old content need not be cleared first.
    base64.SetSize(rest.size());
    std::uint8_t* out = base64.Data();
    std::size_t n = NarrowAscii(rest.data(), rest.size(), out);
    if (n < rest.size()) {
        for (std::size_t i = n; i < rest.size(); ++i) {
            if (rest[i] < 0x80) {
                out[n++] = static_cast<std::uint8_t>(rest[i]);
            } else {
                out[n++] = '?';
                if (IsPairAt(rest, i)) {
                    ++i;
                }
            }
        }
        base64.SetSize(n);
    }
    base64.SetPosition(0);
}

class TPackExport {
public:
    TPackExport(TCorvidXML& parser, const TExportSettings& settings)
        : Parser(parser), Settings(settings), Folder(settings.OutputFolder)
    {
        Mapping = Utf8ByteOrderMark;
    }

    std::size_t Run()
    {
        while (Parser.GoToNextTag()) {
            const std::u16string& tag = Parser.CurrentTag();
            if (tag == u"tr") {
                ColumnCounter = -4;
                Valid = false;
            } else if (tag == u"td") {
                ++ColumnCounter;
            } else if (tag == u"a") {
                AnchorStep();
            } else if (tag == u"img") {
                if (Valid && ColumnCounter == Settings.ColumnIndex) {
                    PictureStep();
                }
            } else if (tag == u"/table") {
                break;
            }
        }
        Folder.WriteFile(MappingFileName, Mapping.data(), Mapping.size());
        return Written;
    }

private:
    void AnchorStep()
    {
        AnchorName = Parser.GetAttribute(u"name");
        std::u16string spaced = AnchorName;
        for (char16_t& c : spaced) {
            if (c == u'_') {
                c = u' ';
            }
        }
        const TStyleSplitter splitter(spaced, true);
        EmojiText.clear();
        for (const std::u16string& item : splitter.Values) {
            std::uint32_t codePoint = 0;
            if ((item.size() > 4 && !Settings.Ucs4) || !ParseHexCodePoint(item, codePoint)) {
                Valid = false;
                return;
            }
            AppendCodePoint(EmojiText, codePoint);
            Valid = true;
        }
    }

    void PictureStep()
    {
        Src.clear();
        Parser.TryGetAttribute(u"src", Src);
        LoadBase64Text(Src, Base64);
        Picture.Clear();
        DecodeBase64Stream(Base64, Picture);

        FileName.clear();
        if (!AppendFileNameUtf8(FileName, AnchorName)) {
            FileName.clear();
            AppendUtf8(FileName, AnchorName);
            FileName += ".png";
            throw FileCreateError(Folder.PathOf(FileName), EILSEQ);
        }
        FileName += ".png";
        Folder.WriteFile(FileName, Picture.Data(), Picture.Size());
        ++Written;

        Mapping += FileName;
        Mapping += " = \"";
        AppendUtf8(Mapping, EmojiText);
        Mapping += "\"\r\n";
    }

    TCorvidXML& Parser;
    const TExportSettings& Settings;
    TOutputFolder Folder;

    // Wide enough that no number of cells can overflow it.
    std::int64_t ColumnCounter = 0;
    bool Valid = false;
    std::u16string AnchorName;
    std::u16string EmojiText;

    // Reused for every picture so that their memory is allocated once.
    std::u16string Src;
    TByteStream Base64;
    TByteStream Picture;
    std::string FileName;

    std::string Mapping;
    std::size_t Written = 0;
};

}  // namespace

std::size_t ExportEmojiPack(TCorvidXML* parser, const TCorvidXML::TBookmark& rowsStart,
                            const TExportSettings& settings)
{
    if (parser == nullptr) {
        throw EPictorelError("Keine Emoji-Tabelle geladen: Datei " +
                             FullPathText(settings.ChartFile) + " konnte nicht gelesen werden.");
    }
    if (settings.ColumnIndex < 0) {
        throw EPictorelError("Bitte zuerst einen Satz auswählen.");
    }
    // Every export walks the same rows, however the one before it ended.
    parser->Restore(rowsStart);
    TPackExport pack(*parser, settings);
    return pack.Run();
}

std::filesystem::path DefaultOutputFolder()
{
    return ProgramPath().parent_path() / OutputFolderName;
}

}  // namespace pictorel
