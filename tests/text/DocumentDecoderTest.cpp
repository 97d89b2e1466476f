// The piecewise decoder against the separate steps written out plainly.
#include "text/DocumentDecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/DocumentCases.h"
#include "text/Encoding.h"

using namespace pictorel;
using namespace pictorel::testing;
using namespace std::string_literals;

namespace {

// Feeds every piece as its own exact-size heap copy, so that a read past a
// piece's end is a read past its allocation.
std::u16string fedInPieces(const std::string& bytes, std::size_t piece)
{
    DocumentDecoder decoder(bytes.size());
    for (std::size_t start = 0; start < bytes.size() && decoder.wantsMore(); start += piece) {
        const std::size_t size = std::min(piece, bytes.size() - start);
        const std::unique_ptr<char[]> copy = std::make_unique<char[]>(size);
        std::memcpy(copy.get(), bytes.data() + start, size);
        decoder.feed(std::string_view(copy.get(), size));
    }
    return decoder.finish();
}

TEST(DocumentDecoder, OnePassEqualsTheSeparateSteps)
{
    // Every piece size up to beyond the widest vector step, so that pieces end
    // inside and right after every mark, sequence and pair.
    std::vector<std::size_t> pieces(130);
    std::iota(pieces.begin(), pieces.end(), 1);
    pieces.push_back(1 << 20);
    for (const BytesCase& c : trickyInputs()) {
        const std::u16string units = referenceUnits(c.bytes);
        for (const std::size_t piece : pieces) {
            EXPECT_EQ(fedInPieces(c.bytes, piece), units) << c.name << ", pieces of " << piece;
        }
        EXPECT_EQ(hasByteOrderMark(c.bytes), referenceHasMark(c.bytes)) << c.name;
    }
}

TEST(DocumentDecoder, DecodesByTheMark)
{
    const struct {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"a\rb\nc\r\nd", u"a\rb\nc\r\nd"},
        {"", u""},
        {std::string("a\0b\nc", 5), u"a"},
        {"\x80\x81\x9F", u"\u20AC\u0081\u0178"},
        {"\xEF\xBB\xBF\xE2\x82\xAC", u"\u20AC"},
        {"\xEF\xBB\xBF\xE2\x82", u""},
        {"\xFF\xFE"
         "a\x00\x3D\xD8\x00\xDE"s,
         u"a\U0001F600"},
        {"\xFE\xFF\x00"
         "a\xD8\x3D\xDE\x00"s,
         u"a\U0001F600"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fedInPieces(c.bytes, 1 << 20), c.text) << utf16ToUtf8(c.text);
    }
}

}  // namespace
