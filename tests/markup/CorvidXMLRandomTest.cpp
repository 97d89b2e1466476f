// The tokenizer against a plain reading of its rules (every search a fresh
// std::u16string::find, every attribute scan at once) on random markup.
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "markup/CorvidXML.h"
#include "platform/Encoding.h"
#include "text/CorvidEntities.h"

using namespace pictorel;

namespace {

// A slow reference tokenizer that counts positions from 1, with 0 meaning no position; Find
// answers 0 for no hit. Its public fields are compared with TCorvidXML's getters after every step.
class TPlainTokenizer {
public:
    // The text is normalized and given one trailing space, and the parser's Text() must match it
    // exactly.
    explicit TPlainTokenizer(std::u16string_view document) : Text(Normalize(document) + u" ") {}

    // Each run of tab, newline, carriage return or space that follows other text becomes one
    // space, and runs at the start vanish: "\n a  b " becomes "a b ".
    static std::u16string Normalize(std::u16string_view text)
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

    bool GoToNextTag()
    {
        if (Done) {
            return false;
        }
        for (;;) {
            // Searching from Position + 1 starts at the first unit while Position is 0, and
            // otherwise just after the last tag's "<". Finding no further "<" sets Done, after
            // which every call returns false.
            Position = Find(u"<", Position + 1);
            if (Position == 0) {
                Done = true;
                return false;
            }
            // A comment is skipped by jumping to its "-->" and searching again. An unclosed
            // comment returns false, leaves Position at its "<" and leaves Done false.
            if (Cut(Position + 1, 3) != u"!--") {
                break;
            }
            const std::size_t end = Find(u"-->", Position);
            if (end == 0) {
                return false;
            }
            Position = end;
        }
        const std::size_t greater = Find(u">", Position + 1);
        const std::size_t space = Find(u" ", Position + 1);
        // The tag name runs to the nearer of ">" and a space. The trailing space guarantees a
        // space is found, but with no ">" left std::min picks 0 and the name is empty. The name is
        // lowered in ASCII.
        CurrentTag = Lower(
            Cut(Position + 1, static_cast<long>(std::min(greater, space)) - long(Position) - 1));
        LoadAttributes();
        return true;
    }

    std::u16string GetInnerText()
    {
        std::u16string result;
        // A self-closing tag has no inner text.
        if (SelfClosing) {
            return result;
        }
        const std::u16string endName = u"/" + CurrentTag;
        for (;;) {
            // Each piece runs from just after the next ">" to the following tag's "<", and is
            // dropped when no ">" follows the current tag. The loop ends at the matching "/name"
            // tag, or when no tag is left, in which case the last piece is not added.
            const std::size_t greater = Find(u">", Position);
            const bool emptyPiece = greater == 0 && Position != 0;
            const std::size_t pieceStart = greater + 1;
            if (!GoToNextTag()) {
                break;
            }
            if (!emptyPiece) {
                result +=
                    DecodeCharacterReferences(Cut(pieceStart, long(Position) - long(pieceStart)));
            }
            if (CurrentTag == endName) {
                break;
            }
        }
        // The decoded pieces are joined and then normalized again.
        return Normalize(result);
    }

    std::u16string Text;
    std::size_t Position = 0;
    bool Done = false;
    std::u16string CurrentTag;
    bool SelfClosing = false;
    std::map<std::u16string, std::u16string> Attributes;

private:
    static std::u16string Lower(std::u16string text)
    {
        for (char16_t& unit : text) {
            if (unit >= u'A' && unit <= u'Z') {
                unit += 32;
            }
        }
        return text;
    }

    // Takes and returns positions counted from 1: from = 1 searches from the first unit, and from
    // = 0 answers no hit.
    std::size_t Find(std::u16string_view what, std::size_t from) const
    {
        if (from < 1) {
            return 0;
        }
        const std::size_t hit = Text.find(what, from - 1);
        return hit == std::u16string::npos ? 0 : hit + 1;
    }

    // Takes a substring starting from 1. A non-positive count or a start outside the text gives an
    // empty string, and substr cuts a count that runs past the end.
    std::u16string Cut(std::size_t start, long count) const
    {
        if (count <= 0 || start < 1 || start > Text.size()) {
            return {};
        }
        return Text.substr(start - 1, static_cast<std::size_t>(count));
    }

    // Returns whichever of ">" and c comes first after i, or the one that exists when the other is
    // missing, or 0 when neither is found.
    std::size_t FindTagStop(char16_t c, std::size_t i) const
    {
        const std::size_t greater = Find(u">", i + 1);
        const std::size_t other = Find(std::u16string(1, c), i + 1);
        if (greater == 0 || other == 0) {
            return std::max(greater, other);
        }
        return std::min(greater, other);
    }

    void Add(const std::u16string& name, std::size_t start, long count)
    {
        // emplace keeps the first value when a name repeats.
        Attributes.emplace(name, DecodeCharacterReferences(Cut(start, count)));
    }

    void LoadAttributes()
    {
        Attributes.clear();
        const std::size_t greater = Find(u">", Position + 1);
        // greater is at least Position + 1 here, so Text[greater - 2] is the unit just before ">";
        // a "/" met anywhere in the scan also sets SelfClosing.
        SelfClosing = greater != 0 && Text[greater - 2] == u'/';
        // The scan starts after "<" and the name, and it does not stop at a later "<". Without a
        // ">" it runs on over the following tags, which is what the random attribute runs aim at.
        std::size_t i = Position + 1 + CurrentTag.size();
        std::u16string pending;
        while (i <= Text.size()) {
            const char16_t c = Text[i - 1];
            if (c == u'>') {
                if (!pending.empty() && Attributes.count(pending) == 0) {
                    Attributes.emplace(pending, u"");
                }
                return;
            } else if (c == u'=') {
                const char16_t d = i < Text.size() ? Text[i] : 0;
                std::size_t e = 0;
                // A quoted value runs to the same quote character; an unclosed value is stored
                // empty and ends the scan.
                if (d == u'"' || d == u'\'') {
                    e = Find(std::u16string(1, d), i + 2);
                    Add(pending, i + 2, long(e) - long(i) - 2);
                    if (e == 0) {
                        return;
                    }
                    i = e + 1;
                } else {
                    // An unquoted value ends at the nearer space or ">", and the loop then reads
                    // that stop at e.
                    e = FindTagStop(u' ', i);
                    Add(pending, i + 1, long(e) - long(i) - 1);
                    if (e == 0) {
                        return;
                    }
                    i = e;
                }
            } else if (c == u' ') {
                // A space starts a name that runs to the nearer "=" or ">". A name followed
                // directly by ">" is kept with an empty value unless that name is already stored.
                const std::size_t e = FindTagStop(u'=', i);
                if (e == 0) {
                    return;
                }
                pending = Lower(Cut(i + 1, long(e) - long(i) - 1));
                i = e;
            } else {
                if (c == u'/') {
                    SelfClosing = true;
                }
                ++i;
            }
        }
    }
};

// Gathers the parser's attributes into a sorted map so they can be compared with the reference's
// map.
std::map<std::u16string, std::u16string> AttributesOf(const TCorvidXML& parser)
{
    std::map<std::u16string, std::u16string> attributes;
    for (const std::u16string& name : parser.AttributeNames()) {
        attributes[name] = parser.GetAttribute(name);
    }
    return attributes;
}

std::u16string RandomDocument(std::mt19937& random)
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
        u"</a>",
    };
    // Long runs of attributes with few ">", so that scans run through many tags.
    static const std::u16string_view attributePieces[] = {
        u"<a", u"<a", u" b='", u"'",     u" c=", u"x",    u" ", u" ",
        u"=",  u"/",  u"\"",   u" d=\"", u" B",  u"&lt;", u">",
    };
    std::u16string document;
    // Half the documents are up to 59 general pieces. The rest are up to 399 attribute pieces, in
    // which a ">" is kept only one time in eight.
    if (random() % 2 == 0) {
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

TEST(CorvidXML, AgreesWithAPlainReadingOnRandomMarkup)
{
    // The fixed seed makes every document and every step sequence the same on each run, and a
    // failing document is printed as UTF-8.
    std::mt19937 random(2024);
    for (int round = 0; round < 4000; ++round) {
        const std::u16string document = RandomDocument(random);
        TCorvidXML parser(document);
        TPlainTokenizer plain(document);
        ASSERT_EQ(parser.Text(), plain.Text);
        const std::string context = Utf16ToUtf8(document);
        for (int step = 0; step < 120; ++step) {
            // One step in eight asks for inner text, one takes and restores a bookmark, and six
            // move to the next tag; ASSERT ends the test at the first mismatch.
            const unsigned action = random() % 8;
            if (action == 0) {
                ASSERT_EQ(parser.GetInnerText(), plain.GetInnerText()) << context;
            } else if (action == 1) {
                // A bookmark taken and restored at once changes nothing.
                parser.Restore(parser.Mark());
            } else {
                ASSERT_EQ(parser.GoToNextTag(), plain.GoToNextTag()) << context;
            }
            ASSERT_EQ(parser.Position(), plain.Position) << context;
            ASSERT_EQ(parser.Done(), plain.Done) << context;
            ASSERT_EQ(parser.CurrentTag(), plain.CurrentTag) << context;
            // Look at the tag only now and then, so that unlooked tags are skipped.
            if (random() % 2 == 0) {
                ASSERT_EQ(parser.SelfClosing(), plain.SelfClosing) << context;
                ASSERT_EQ(AttributesOf(parser), plain.Attributes) << context;
            }
        }
    }
}

}  // namespace
