// Reading a chart's bytes: the copying and the mapping reader, the piecewise
// decoder and the tokenizer's text, all against a direct reading of the rules
// (mark, strict UTF-8, cut at U+0000, whitespace collapsed).
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "markup/HtmlTokenizer.h"
#include "platform/TextFile.h"
#include "text/DocumentDecoder.h"
#include "text/Encoding.h"
#include "text/Unicode.h"
#include "text/Whitespace.h"

using namespace pictorel;
namespace fs = std::filesystem;

namespace {

// Set once in LLVMFuzzerInitialize; every input overwrites the same file.
fs::path file;

// Well-formed UTF-8 only (no overlong forms, surrogates or values above
// U+10FFFF); empty when any sequence is not.
std::u16string strictUtf8(std::string_view bytes, bool& valid)
{
    std::u16string text;
    valid = true;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
        const std::uint8_t lead = byte(i);
        int length = 0;
        char32_t c = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead < 0x80) {
            text += lead;
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
            // After E0 the second byte must be at least A0, which rules out overlong forms; after
            // ED it must be at most 9F, which rules out surrogates.
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
            // After F0 the second byte must be at least 90, ruling out overlong forms; after F4 it
            // must be at most 8F, so nothing goes past U+10FFFF.
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            valid = false;
            return {};
        }
        // A sequence cut off by the end of the input makes the whole text invalid.
        if (i + length > bytes.size()) {
            valid = false;
            return {};
        }
        for (int k = 1; k < length; ++k) {
            const std::uint8_t next = byte(i + k);
            // Only the second byte gets the narrowed range. For E2 82 AC, c goes from 2 to 0x82,
            // then to 0x20AC.
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
                valid = false;
                return {};
            }
            c = c << 6 | (next & 0x3F);
        }
        char16_t units[2];
        // encodeUtf16 reports how many of the two units it filled, and only those are appended.
        text.append(units, encodeUtf16(c, units));
        i += length;
    }
    return text;
}

// The decoded units, cut at the first U+0000.
std::u16string expectedUnits(std::string_view bytes)
{
    std::u16string decoded;
    const auto starts = [&](std::string_view mark) { return bytes.starts_with(mark); };
    if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
        const bool little = starts("\xFF\xFE");
        // The loop bound ignores a trailing odd byte. For example, FF FE 41 00 reads as U+0041.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto first = static_cast<std::uint8_t>(bytes[i]);
            const auto second = static_cast<std::uint8_t>(bytes[i + 1]);
            decoded += static_cast<char16_t>(little ? first | second << 8 : first << 8 | second);
        }
    } else if (starts("\xEF\xBB\xBF")) {
        bool valid = true;
        // Invalid UTF-8 after the mark leaves the decoded text empty.
        decoded = strictUtf8(bytes.substr(3), valid);
    } else {
        // Without a mark, each byte becomes exactly one unit through Windows-1252.
        for (char byte : bytes)
            decoded += windows1252ToUnit(static_cast<std::uint8_t>(byte));
    }
    // With no U+0000, find gives npos and substr keeps the whole text.
    return decoded.substr(0, decoded.find(u'\0'));
}

// The units with a line break after the last line.
std::u16string expectedText(const std::u16string& decoded)
{
    std::u16string text;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        // CR, LF and CRLF each become one CRLF, so "a\rb\n" gives "a\r\nb\r\nb"-style pairs:
        // "a\r\nb\r\n".
        if (decoded[i] == u'\r' || decoded[i] == u'\n') {
            if (decoded[i] == u'\r' && i + 1 < decoded.size() && decoded[i + 1] == u'\n')
                ++i;
            text += u"\r\n";
        } else {
            text += decoded[i];
        }
    }
    // Empty text stays empty; any other text gets a final break if it lacks one.
    if (!text.empty() && !text.ends_with(u"\r\n"))
        text += u"\r\n";
    return text;
}

std::u16string piecewise(std::string_view bytes, std::size_t piece)
{
    DocumentDecoder decoder(bytes.size());
    // Feeding stops once the decoder wants no more, and the last piece may be shorter than piece.
    for (std::size_t at = 0; at < bytes.size() && decoder.wantsMore(); at += piece) {
        decoder.feed(bytes.substr(at, piece));
    }
    return decoder.finish();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    file = fuzz::scratchPath("pictorel-fuzz-textfile-");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::uint8_t option = input.takeByte();
    const std::string_view bytes = input.rest();
    // Small pieces split marks and multi-byte sequences across feeds; 1 << 20 hands most inputs
    // over in one feed.
    constexpr std::array<std::size_t, 8> pieces = {1, 2, 3, 4, 5, 7, 64, 1 << 20};
    const std::size_t piece = pieces[option % pieces.size()];

    const std::u16string units = expectedUnits(bytes);
    // The tokenizer's text ends in one space more than the collapsed text, as fromDocumentBytes is
    // expected to give.
    const std::u16string expectedNormalized = collapseWhitespace(expectedText(units)) + u" ";
    FUZZ_CHECK(piecewise(bytes, piece) == units);

    // The temporary stream closes at the end of the statement, so the file is complete before
    // either reader opens it.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The tokenizer reads the same text from the bytes where they lie.
    for (const FileBytes& read : {readFileBytes(file), mapFileBytes(file)}) {
        FUZZ_CHECK(read.bytes == bytes);
        FUZZ_CHECK(HtmlTokenizer::fromDocumentBytes(read.bytes, read.owner).text() ==
                   expectedNormalized);
    }
    return 0;
}
