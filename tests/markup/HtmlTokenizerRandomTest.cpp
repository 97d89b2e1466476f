// The tokenizer against a plain reading of its rules (every search a fresh
// std::u16string::find, every attribute scan at once) on random markup.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "markup/HtmlTokenizer.h"
#include "tests/support/Scratch.h"
#include "text/CharacterReferences.h"
#include "text/Encoding.h"

using namespace pictorel;

namespace {

class PlainTokenizer {
public:
    explicit PlainTokenizer(std::u16string_view document)
        : normalizedText(normalize(document) + u" ")
    {
        // Where each unit of the normalised text stands in the document: the
        // first unit of every whitespace run that stays.
        bool ordinary = false;
        for (std::size_t j = 0; j < document.size(); ++j) {
            const bool whitespace = document[j] == u'\t' || document[j] == u'\n' ||
                                    document[j] == u'\r' || document[j] == u' ';
            if (!whitespace || ordinary) {
                documentIndex.push_back(j);
            }
            ordinary = !whitespace;
        }
    }

    static std::u16string normalize(std::u16string_view text)
    {
        std::u16string out;
        bool ordinary = false;
        for (const char16_t unit : text) {
            if (unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u' ') {
                if (ordinary) {
                    out += u' ';
                }
                ordinary = false;
            } else {
                out += unit;
                ordinary = true;
            }
        }
        return out;
    }

    bool goToNextTag()
    {
        if (done) {
            return false;
        }
        for (;;) {
            position = find(u"<", position + 1);
            if (position == 0) {
                done = true;
                return false;
            }
            if (cut(position + 1, 3) != u"!--") {
                break;
            }
            const std::size_t end = find(u"-->", position);
            if (end == 0) {
                return false;
            }
            position = end;
        }
        const std::size_t greater = find(u">", position + 1);
        const std::size_t space = find(u" ", position + 1);
        fullTag = lower(
            cut(position + 1, static_cast<long>(std::min(greater, space)) - long(position) - 1));
        currentTag = cutName(fullTag);
        loadAttributes();
        return true;
    }

    std::u16string getInnerText()
    {
        std::u16string result;
        if (selfClosing) {
            return result;
        }
        const std::u16string endName = u"/" + fullTag;
        for (;;) {
            const std::size_t greater = find(u">", position);
            const bool emptyPiece = greater == 0 && position != 0;
            const std::size_t pieceStart = greater + 1;
            if (!goToNextTag()) {
                break;
            }
            if (!emptyPiece) {
                result +=
                    decodeCharacterReferences(cut(pieceStart, long(position) - long(pieceStart)));
            }
            if (fullTag == endName) {
                break;
            }
        }
        return normalize(result);
    }

    // The tokenizer's index of the current "<" in the document, npos for none.
    std::size_t tokenizerPosition() const
    {
        return position == 0 ? HtmlTokenizer::npos : documentIndex[position - 1];
    }

    std::u16string normalizedText;
    // 1-based, 0 for none.
    std::size_t position = 0;
    bool done = false;
    std::u16string currentTag;
    std::u16string fullTag;
    bool selfClosing = false;
    std::map<std::u16string, std::u16string> attributes;
    std::vector<std::size_t> documentIndex;

private:
    // Long names are kept cut, with a ">" no name holds.
    static std::u16string cutName(std::u16string name)
    {
        if (name.size() > HtmlTokenizer::longestName) {
            name.resize(HtmlTokenizer::longestName);
            name += u'>';
        }
        return name;
    }

    static std::u16string lower(std::u16string text)
    {
        for (char16_t& unit : text) {
            if (unit >= u'A' && unit <= u'Z') {
                unit += 32;
            }
        }
        return text;
    }

    std::size_t find(std::u16string_view what, std::size_t from) const
    {
        if (from < 1) {
            return 0;
        }
        const std::size_t hit = normalizedText.find(what, from - 1);
        return hit == std::u16string::npos ? 0 : hit + 1;
    }

    std::u16string cut(std::size_t start, long count) const
    {
        if (count <= 0 || start < 1 || start > normalizedText.size()) {
            return {};
        }
        return normalizedText.substr(start - 1, static_cast<std::size_t>(count));
    }

    std::size_t findTagStop(char16_t c, std::size_t i) const
    {
        const std::size_t greater = find(u">", i + 1);
        const std::size_t other = find(std::u16string(1, c), i + 1);
        if (greater == 0 || other == 0) {
            return std::max(greater, other);
        }
        return std::min(greater, other);
    }

    void add(const std::u16string& name, std::size_t start, long count)
    {
        attributes.emplace(cutName(name), decodeCharacterReferences(cut(start, count)));
    }

    void loadAttributes()
    {
        attributes.clear();
        const std::size_t greater = find(u">", position + 1);
        selfClosing = greater != 0 && normalizedText[greater - 2] == u'/';
        std::size_t i = position + 1 + fullTag.size();
        std::u16string pending;
        while (i <= normalizedText.size()) {
            const char16_t c = normalizedText[i - 1];
            if (c == u'>') {
                if (!pending.empty() && attributes.count(cutName(pending)) == 0) {
                    attributes.emplace(cutName(pending), u"");
                }
                return;
            } else if (c == u'=') {
                const char16_t d = i < normalizedText.size() ? normalizedText[i] : 0;
                std::size_t e = 0;
                if (d == u'"' || d == u'\'') {
                    e = find(std::u16string(1, d), i + 2);
                    add(pending, i + 2, long(e) - long(i) - 2);
                    if (e == 0) {
                        return;
                    }
                    i = e + 1;
                } else {
                    e = findTagStop(u' ', i);
                    add(pending, i + 1, long(e) - long(i) - 1);
                    if (e == 0) {
                        return;
                    }
                    i = e;
                }
            } else if (c == u' ') {
                const std::size_t e = findTagStop(u'=', i);
                if (e == 0) {
                    return;
                }
                pending = lower(cut(i + 1, long(e) - long(i) - 1));
                i = e;
            } else {
                if (c == u'/') {
                    selfClosing = true;
                }
                ++i;
            }
        }
    }
};

std::map<std::u16string, std::u16string> attributesOf(const HtmlTokenizer& parser)
{
    std::map<std::u16string, std::u16string> attributes;
    for (const std::u16string& name : parser.attributeNames()) {
        attributes[name] = parser.getAttribute(name);
    }
    return attributes;
}

std::u16string randomDocument(std::mt19937& random)
{
    static const std::u16string_view pieces[] = {
        u"<",      u"<",
        u"<",      u">",
        u">",      u"=",
        u"=",      u"'",
        u"\"",     u" ",
        u" ",      u"/",
        u"a",      u"B",
        u"td",     u"\n",
        u"\t",     u"-",
        u"!",      u"<!--",
        u"-->",    u"&amp;",
        u"&#x41;", u"src",
        u"x",      u"<a href='x'>",
        u"</a>",   u"\u00E9",
        u"\u20AC", u"\r\n",
    };
    // Long runs of attributes with few ">", so that scans run through many tags.
    static const std::u16string_view attributePieces[] = {
        u"<a", u"<a", u" b='", u"'",     u" c=", u"x",    u" ", u" ",
        u"=",  u"/",  u"\"",   u" d=\"", u" B",  u"&lt;", u">",
    };
    // Shapes whose searches share far stops: runs of "<", tags sharing one
    // far ">", long names, cells that are never or only far closed.
    static const std::u16string_view farPieces[] = {
        u"<",
        u"<<<<<<<<",
        u"<a x",
        u"<a x",
        u"<td class='name'>",
        u"<td class='name'>",
        u"<TH class=bighead>",
        u"</td>",
        u"text ",
        u"&amp;",
        u"<!-- c -->",
        u"<!--",
        u"<Abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklm",
        u"Nopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz",
        u" n234567890123456789012345678901234567890123456789012345678901234 \n =",
        u"=v ",
        u">",
    };
    std::u16string document;
    if (random() % 3 == 0) {
        const std::size_t count = random() % 500;
        for (std::size_t k = 0; k < count; ++k) {
            const std::u16string_view piece = farPieces[random() % std::size(farPieces)];
            // Closing tags, comment starts and ">" only now and then.
            if ((piece != u"</td>" && piece != u"<!--" && piece != u">") || random() % 16 == 0) {
                document += piece;
            }
        }
    } else if (random() % 2 == 0) {
        const std::size_t count = random() % 60;
        for (std::size_t k = 0; k < count; ++k) {
            document += pieces[random() % std::size(pieces)];
        }
    } else {
        const std::size_t count = random() % 400;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t piece = random() % std::size(attributePieces);
            // ">" only now and then.
            if (attributePieces[piece] != u">" || random() % 8 == 0) {
                document += attributePieces[piece];
            }
        }
    }
    return document;
}

// Walks both with the same random steps and compares what they show.
void walkAlike(HtmlTokenizer& parser, PlainTokenizer& plain, std::mt19937 random,
               const std::string& context)
{
    ASSERT_EQ(parser.text(), plain.normalizedText) << context;
    for (int step = 0; step < 200; ++step) {
        const unsigned action = random() % 10;
        if (action == 0) {
            ASSERT_EQ(parser.getInnerText(), plain.getInnerText()) << context;
        } else if (action == 9) {
            // A cell's text read and the walk taken up again where it was,
            // so that later cells read text an earlier one has read.
            const HtmlTokenizer::Bookmark here = parser.mark();
            const PlainTokenizer before = plain;
            ASSERT_EQ(parser.getInnerText(), plain.getInnerText()) << context;
            ASSERT_EQ(parser.currentTag(), plain.currentTag) << context;
            ASSERT_EQ(parser.position(), plain.tokenizerPosition()) << context;
            ASSERT_EQ(parser.done(), plain.done) << context;
            parser.restore(here);
            plain = before;
        } else if (action == 1) {
            // A bookmark taken and restored at once changes nothing.
            parser.restore(parser.mark());
        } else {
            ASSERT_EQ(parser.goToNextTag(), plain.goToNextTag()) << context;
        }
        ASSERT_EQ(parser.position(), plain.tokenizerPosition()) << context;
        ASSERT_EQ(parser.done(), plain.done) << context;
        ASSERT_EQ(parser.currentTag(), plain.currentTag) << context;
        // Look at the tag only now and then, so that unlooked tags are skipped.
        if (random() % 2 == 0) {
            ASSERT_EQ(parser.selfClosing(), plain.selfClosing) << context;
            ASSERT_EQ(attributesOf(parser), plain.attributes) << context;
        }
    }
}

// The document as a file would hold it in each encoding the reader knows:
// Windows-1252 (the test's units all have a byte), UTF-8 and UTF-16 with
// their marks.
std::vector<std::pair<const char*, std::string>> encodings(std::u16string_view document)
{
    std::string single;
    for (const char16_t unit : document) {
        single += unit == u'\u20AC' ? '\x80' : static_cast<char>(unit);
    }
    return {
        {"Windows-1252", single},
        {"UTF-8", "\xEF\xBB\xBF" + utf16ToUtf8(document)},
        {"UTF-16 LE", pictorel::testing::utf16Bytes(document, false)},
        {"UTF-16 BE", pictorel::testing::utf16Bytes(document, true)},
    };
}

// The rounds are walked in four parts, which the test runner may run side
// by side; each part draws the documents before its own, so that together
// they walk the same documents as one run through all rounds.
class RandomMarkup : public ::testing::TestWithParam<int> {};

TEST_P(RandomMarkup, AgreesWithAPlainReading)
{
    constexpr int rounds = 4000;
    constexpr int parts = 4;
    const int first = GetParam() * rounds / parts;
    const int end = (GetParam() + 1) * rounds / parts;
    std::mt19937 random(2024);
    for (int round = 0; round < end; ++round) {
        const std::u16string document = randomDocument(random);
        const std::mt19937 steps(random());
        if (round < first) {
            continue;
        }
        const std::string context = utf16ToUtf8(document);
        {
            HtmlTokenizer parser(document);
            PlainTokenizer plain(document);
            walkAlike(parser, plain, steps, context);
        }
        // Read from a file's bytes, held in an exact-size heap copy so that a
        // read past the end is a read past the allocation. Reading ends the
        // last line.
        for (const auto& [name, bytes] : encodings(document)) {
            const std::shared_ptr<char[]> copy(new char[bytes.size()]);
            std::memcpy(copy.get(), bytes.data(), bytes.size());
            HtmlTokenizer parser =
                HtmlTokenizer::fromDocumentBytes(std::string_view(copy.get(), bytes.size()), copy);
            PlainTokenizer plain(document + u"\n");
            walkAlike(parser, plain, steps, name + (", " + context));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(HtmlTokenizer, RandomMarkup, ::testing::Range(0, 4));

}  // namespace
