#include "platform/TextFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "markup/HtmlTokenizer.h"
#include "platform/Errors.h"
#include "tests/support/Scratch.h"
#include "text/Encoding.h"

using namespace pictorel;
using namespace std::string_literals;

namespace {

using pictorel::testing::utf16Bytes;

// --- the separate steps, written out plainly ---

std::u16string referenceDecode(const std::string& bytes)
{
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::u16string text;
    if (bytes.size() >= 2 &&
        (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
        const bool big = byte(0) == 0xFE;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text +=
                big ? char16_t(byte(i) << 8 | byte(i + 1)) : char16_t(byte(i + 1) << 8 | byte(i));
        }
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        // Valid UTF-8 survives the round trip; anything invalid turns into U+FFFD.
        const std::string rest = bytes.substr(3);
        text = utf8ToUtf16(rest);
        if (utf16ToUtf8(text) != rest) {
            text.clear();
        }
    } else {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            text += windows1252ToUnit(byte(i));
        }
    }
    return text;
}

std::u16string referenceLines(std::u16string text)
{
    text = text.substr(0, text.find(u'\0'));
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
    }
    std::u16string joined;
    for (const std::u16string& line : lines) {
        joined += line + u"\r\n";
    }
    return joined;
}

std::u16string referenceDocumentText(const std::string& bytes)
{
    return referenceLines(referenceDecode(bytes));
}

std::u16string referenceTokenizerText(const std::string& bytes)
{
    return HtmlTokenizer::normalizeWhitespace(referenceDocumentText(bytes)) + u" ";
}

std::string repeat(const std::string& piece, int count)
{
    std::string text;
    for (int k = 0; k < count; ++k) {
        text += piece;
    }
    return text;
}

struct BytesCase {
    const char* name;
    std::string bytes;
};

std::vector<BytesCase> trickyInputs()
{
    const std::u16string wide = u"<a href='x'>\r\nA\u00E9\U0001F600 \t b\rc\n\n" +
                                std::u16string(40, u'w') + u" \u00A0\u0085 ";
    return {
        {"empty", ""},
        {"one letter", "a"},
        {"line breaks", "a\r\nb\rc\nd\r\r\ne\n\rf"},
        {"break at the end", "a\r"},
        {"only breaks", "\n\n\r\n"},
        {"U+0000 ends the text", std::string("x \0y\r\nz", 7)},
        {"U+0000 first", std::string("\0abc", 4)},
        {"whitespace runs", "  a  \t b \r\n \t"},
        {"long runs across blocks", repeat("0123456789abcdefghijklmno ", 5) + "\r\n" +
                                        repeat("x", 33) + "\r" + repeat(" ", 20)},
        {"long plain runs",
         repeat("iVBORw0KGgo+/=", 12) + "\r\n" + repeat("y", 70) + "\x80" + repeat("z", 64) + "\t"},
        {"a plain run of 64 ends the input", "\xCD\xCD\xCD" + repeat("A", 64)},
        {"long plain runs in UTF-8", "\xEF\xBB\xBF" + repeat("A", 100) + "\xC3\xA9" +
                                         repeat("B", 70) + "\xE2\x82" + repeat("C", 70)},
        {"Windows-1252 bytes", "\x80\x81\x8D\x9F\xA0\xE9\xFF abc \x85"},
        {"no mark: UTF-8 read as Windows-1252", "\xC3\xA9\xE2\x82\xAC"},
        {"two bytes of a UTF-8 mark", "\xEF\xBB"},
        {"UTF-8 mark only", "\xEF\xBB\xBF"},
        {"UTF-8", "\xEF\xBB\xBF<p>\xC3\xA9 \xE2\x82\xAC\r\n\xF0\x9F\x98\x80" + repeat("q", 20) +
                      "\xF4\x8F\xBF\xBF end"},
        {"UTF-8 U+0000 then valid", std::string("\xEF\xBB\xBF"
                                                "ab\0\xC3\xA9",
                                                8)},
        {"UTF-8 overlong",
         "\xEF\xBB\xBF"
         "a\xC0\x80"},
        {"UTF-8 overlong three bytes",
         "\xEF\xBB\xBF"
         "a\xE0\x9F\xBF"},
        {"UTF-8 surrogate",
         "\xEF\xBB\xBF"
         "a\xED\xA0\x80"},
        {"UTF-8 above U+10FFFF",
         "\xEF\xBB\xBF"
         "a\xF4\x90\x80\x80"},
        {"UTF-8 F5",
         "\xEF\xBB\xBF"
         "a\xF5\x80\x80\x80"},
        {"UTF-8 stray continuation",
         "\xEF\xBB\xBF"
         "a\x80"},
        {"UTF-8 truncated at the end",
         "\xEF\xBB\xBF"
         "a\xE2\x82"},
        {"UTF-8 truncated inside",
         "\xEF\xBB\xBF"
         "a\xE2\x82x" +
             repeat("y", 20)},
        {"UTF-8 invalid after U+0000", std::string("\xEF\xBB\xBF"
                                                   "ab\0\xFF",
                                                   7)},
        {"UTF-16 LE", utf16Bytes(wide, false)},
        {"UTF-16 BE", utf16Bytes(wide, true)},
        {"UTF-16 LE odd byte", utf16Bytes(u"ab", false) + "c"},
        {"UTF-16 BE odd byte", utf16Bytes(u"ab", true) + "c"},
        {"UTF-16 LE mark only", "\xFF\xFE"},
        {"UTF-16 BE lone surrogates", utf16Bytes(u"a", true) + "\xD8\x00\x00"
                                                               "b\xDC\x00"s},
        {"UTF-16 LE U+0000", utf16Bytes(std::u16string(u"ab\0cd", 5), false)},
        {"UTF-16 LE breaks", utf16Bytes(u"a\rb\r\nc\n", false)},
        {"lone FE", "\xFE"},
    };
}

std::u16string fedInPieces(const std::string& bytes, bool normalized, std::size_t piece)
{
    DocumentDecoder decoder(normalized, bytes.size());
    for (std::size_t start = 0; start < bytes.size() && decoder.wantsMore(); start += piece) {
        decoder.feed(std::string_view(bytes).substr(start, piece));
    }
    return decoder.finish();
}

TEST(TextFile, OnePassEqualsTheSeparateSteps)
{
    // Every piece size up to beyond the widest vector step, so that pieces end
    // inside and right after every mark, sequence, pair, CR LF and run.
    std::vector<std::size_t> pieces(130);
    std::iota(pieces.begin(), pieces.end(), 1);
    pieces.push_back(1 << 20);
    for (const BytesCase& c : trickyInputs()) {
        const std::u16string document = referenceDocumentText(c.bytes);
        const std::u16string tokenizerText = referenceTokenizerText(c.bytes);
        for (const std::size_t piece : pieces) {
            EXPECT_EQ(fedInPieces(c.bytes, false, piece), document)
                << c.name << ", pieces of " << piece;
            EXPECT_EQ(fedInPieces(c.bytes, true, piece), tokenizerText)
                << c.name << ", pieces of " << piece;
        }
    }
}

TEST(TextFile, ReadsFilesInChunks)
{
    const pictorel::testing::Scratch dir;
    for (const BytesCase& c : trickyInputs()) {
        const std::filesystem::path file = dir.write("document.html", c.bytes);
        EXPECT_EQ(readTextFile(file), referenceDocumentText(c.bytes)) << c.name;
        for (std::size_t chunk : {1, 3, 16, 1 << 20}) {
            EXPECT_EQ(readNormalizedTextFile(file, chunk), referenceTokenizerText(c.bytes))
                << c.name << ", " << chunk;
        }
    }
}

TEST(TextFile, DecodingAndLineRule)
{
    const struct {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"a\rb\nc\r\nd", u"a\r\nb\r\nc\r\nd\r\n"},
        {"a\n", u"a\r\n"},
        {"\n", u"\r\n"},
        {"", u""},
        {std::string("a\0b\nc", 5), u"a\r\n"},
        {"\x80\x81\x9F", u"\u20AC\u0081\u0178\r\n"},
        {"\xEF\xBB\xBF\xE2\x82\xAC", u"\u20AC\r\n"},
        {"\xEF\xBB\xBF\xE2\x82", u""},
        {"\xFF\xFE"
         "a\x00\x3D\xD8\x00\xDE"s,
         u"a\U0001F600\r\n"},
        {"\xFE\xFF\x00"
         "a\xD8\x3D\xDE\x00"s,
         u"a\U0001F600\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fedInPieces(c.bytes, false, 1 << 20), c.text) << utf16ToUtf8(c.text);
    }
}

TEST(TextFile, FailsWhenTheFileCannotBeOpened)
{
    const pictorel::testing::Scratch dir;
    const std::filesystem::path missing = dir.root / "missing.html";
    const std::string expected =
        "Datei " + missing.string() + " kann nicht geöffnet werden. " + std::strerror(ENOENT);
    for (int reader = 0; reader < 2; ++reader) {
        try {
            reader == 0 ? readTextFile(missing) : readNormalizedTextFile(missing);
            ADD_FAILURE() << "no failure";
        } catch (const PictorelError& error) {
            EXPECT_EQ(error.what(), expected);
        }
    }
    try {
        readNormalizedTextFile(dir.root);
        ADD_FAILURE() << "no failure for a folder";
    } catch (const PictorelError& error) {
        EXPECT_EQ(error.what(), "Datei " + dir.root.string() + " kann nicht geöffnet werden. " +
                                    std::strerror(EISDIR));
    }
}

TEST(TextFile, FailsWhenReadingFails)
{
    // Opens, but reading its first page (never mapped) fails.
    const std::string expected =
        "Datei /proc/self/mem kann nicht gelesen werden. " + std::string(std::strerror(EIO));
    try {
        readNormalizedTextFile("/proc/self/mem");
        ADD_FAILURE() << "no failure";
    } catch (const PictorelError& error) {
        EXPECT_EQ(error.what(), expected);
    }
}

TEST(TextFile, NamedPipeWithoutWriterIsAnEmptyDocument)
{
    // Opening it must not wait for a writer that never comes.
    const pictorel::testing::Scratch dir;
    const std::filesystem::path pipe = dir.root / "full-emoji-list.html";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(readTextFile(pipe), u"");
    EXPECT_EQ(readNormalizedTextFile(pipe), u" ");
}

TEST(TextFile, StopsAtTheSizeLimit)
{
    const pictorel::testing::Scratch dir;
    const auto tooLarge = [](const std::filesystem::path& file) {
        return "Datei " + file.string() + " ist größer als 1 KiB und wird nicht gelesen.";
    };
    const auto fits = dir.write("fits.html", std::string(1024, 'a'));
    EXPECT_EQ(readTextFile(fits, 1024).size(), 1026u);
    EXPECT_EQ(readNormalizedTextFile(fits, 100, 1024).size(), 1026u);
    const auto over = dir.write("over.html", std::string(1025, 'a'));
    for (const std::size_t chunk : {100, 1 << 20}) {
        try {
            readNormalizedTextFile(over, chunk, 1024);
            ADD_FAILURE() << "read";
        } catch (const PictorelError& error) {
            EXPECT_EQ(error.what(), tooLarge(over));
        }
    }

    // Pipes that never end: growing text, and a UTF-8 mark followed by
    // U+0000 only, which grows nothing but would be read for ever.
    std::signal(SIGPIPE, SIG_IGN);
    for (const std::string& start : {"<p>abc"s, "\xEF\xBB\xBF"s + '\0'}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::thread writer([&start, in = ends[1]] {
            const std::string more = start.substr(0, 3) == "\xEF\xBB\xBF"
                                         ? std::string(4096, '\0')
                                         : std::string(4096 / 6 * 6, 'x');
            bool ok = ::write(in, start.data(), start.size()) > 0;
            while (ok) {
                ok = ::write(in, more.data(), more.size()) > 0;
            }
            ::close(in);
        });
        const std::filesystem::path pipe = "/proc/self/fd/" + std::to_string(ends[0]);
        try {
            readTextFile(pipe, 1 << 20);
            ADD_FAILURE() << "read";
        } catch (const PictorelError& error) {
            EXPECT_EQ(error.what(),
                      "Datei " + pipe.string() + " ist größer als 1 MiB und wird nicht gelesen.");
        }
        ::close(ends[0]);
        writer.join();
    }

    EXPECT_EQ(fileTooLargeError("/x.html", documentSizeLimit).what(),
              "Datei /x.html ist größer als 2 GiB und wird nicht gelesen."s);
    EXPECT_EQ(fileTooLargeError("/x.html", 1000).what(),
              "Datei /x.html ist größer als 1000 Byte und wird nicht gelesen."s);
}

}  // namespace
