// TCorvidXML over any text, driven by an operation script taken from the
// input: the normalised text's invariants, tag names read as the text shows
// them, Position moving forward, Done sticky, lookups blind to A-Z case,
// normalised inner text, and a bookmark that replays the same steps.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "markup/CorvidXML.h"

using namespace pictorel;

namespace {

const std::u16string_view AttributeNames[] = {
    u"href", u"HREF", u"name", u"src", u"class", u"",  u"/",
    u"b",    u"b c",  u"a ",   u"'x'", u"title", u"Ä",
};

bool IsWhitespace(char16_t unit)
{
    return unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u' ';
}

std::u16string Lower(std::u16string_view text)
{
    std::u16string lower(text);
    for (char16_t& unit : lower) {
        if (unit >= u'A' && unit <= u'Z')
            unit += 32;
    }
    return lower;
}

std::u16string Upper(std::u16string_view text)
{
    std::u16string upper(text);
    for (char16_t& unit : upper) {
        if (unit >= u'a' && unit <= u'z')
            unit -= 32;
    }
    return upper;
}

// Whitespace collapsed: no TAB/LF/CR, no leading space, no two spaces together.
void CheckNormalized(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        FUZZ_CHECK(text[i] != u'\t' && text[i] != u'\n' && text[i] != u'\r');
        FUZZ_CHECK(text[i] != u' ' || (i > 0 && text[i - 1] != u' '));
    }
}

void CheckText(const TCorvidXML& parser, std::u16string_view document)
{
    const std::u16string normalized = TCorvidXML::NormalizeWhitespace(document);
    CheckNormalized(normalized);
    FUZZ_CHECK(TCorvidXML::NormalizeWhitespace(normalized) == normalized);
    std::size_t ordinary = 0;
    for (char16_t unit : document)
        ordinary += !IsWhitespace(unit);
    FUZZ_CHECK(normalized.size() >= ordinary && normalized.size() <= 2 * ordinary);

    const std::u16string& text = parser.Text();
    FUZZ_CHECK(text == normalized + u" ");
    FUZZ_CHECK(parser.TextLength() == text.size());
    // Ends in one space, or in two when the document ended in whitespace.
    CheckNormalized(std::u16string_view(text).substr(0, text.size() - 1));
}

// The name is everything between "<" and the first SPACE or ">", lower-cased;
// empty when no ">" follows at all.
std::u16string ExpectedTagName(const std::u16string& text, std::size_t position)
{
    const std::size_t close = text.find(u'>', position);
    if (close == std::u16string::npos)
        return u"";
    const std::size_t end = std::min(close, text.find(u' ', position));
    return Lower(std::u16string_view(text).substr(position, end - position));
}

struct TState {
    std::u16string Tag;
    std::size_t Position;
    bool Done;
    bool SelfClosing;
    bool operator==(const TState&) const = default;
};

TState StateOf(const TCorvidXML& parser)
{
    return {parser.CurrentTag(), parser.Position(), parser.Done(), parser.SelfClosing()};
}

void CheckOnTag(const TCorvidXML& parser)
{
    const std::u16string& text = parser.Text();
    const std::size_t position = parser.Position();
    FUZZ_CHECK(position >= 1 && position <= text.size());
    FUZZ_CHECK(text[position - 1] == u'<');
    FUZZ_CHECK(text.compare(position, 3, u"!--") != 0);
    FUZZ_CHECK(parser.CurrentTag() == ExpectedTagName(text, position));
}

class TDriver {
public:
    explicit TDriver(TCorvidXML& parser) : Parser(parser) {}

    // Runs one operation and returns what it showed.
    std::u16string Run(std::uint8_t op)
    {
        const TState before = StateOf(Parser);
        switch (op % 8) {
            case 0:
            case 1:
            case 2: {
                const bool found = Parser.GoToNextTag();
                const TState after = StateOf(Parser);
                if (before.Done) {
                    FUZZ_CHECK(!found && after == before);
                } else if (found) {
                    FUZZ_CHECK(!after.Done && after.Position > before.Position);
                    CheckOnTag(Parser);
                } else if (after.Done) {
                    FUZZ_CHECK(after.Position == 0 && after.Tag == before.Tag &&
                               after.SelfClosing == before.SelfClosing);
                } else {
                    // Halted at a comment that "-->" never closes.
                    FUZZ_CHECK(after.Position > before.Position && after.Tag == before.Tag);
                    FUZZ_CHECK(Parser.Text().compare(after.Position - 1, 4, u"<!--") == 0);
                    FUZZ_CHECK(Parser.Text().find(u"-->", after.Position - 1) ==
                               std::u16string::npos);
                }
                return (found ? u"+" : u"-") + after.Tag;
            }
            case 3:
            case 4: {
                const std::u16string_view name =
                    AttributeNames[(op >> 3) % std::size(AttributeNames)];
                const std::u16string value = Parser.GetAttribute(name);
                FUZZ_CHECK(Parser.GetAttribute(Upper(name)) == value);
                std::u16string tried = u"\uFFFF unchanged";
                if (Parser.TryGetAttribute(name, tried)) {
                    FUZZ_CHECK(tried == value);
                } else {
                    FUZZ_CHECK(tried == u"\uFFFF unchanged" && value.empty());
                }
                FUZZ_CHECK(StateOf(Parser) == before);
                return u"=" + value;
            }
            case 5: {
                const std::u16string inner = Parser.GetInnerText();
                const TState after = StateOf(Parser);
                CheckNormalized(inner);
                if (before.Done) {
                    FUZZ_CHECK(inner.empty() && after == before);
                } else if (before.SelfClosing) {
                    FUZZ_CHECK(inner.empty() && after == before);
                } else if (!after.Done && after.Position != before.Position) {
                    FUZZ_CHECK(after.Position > before.Position);
                    if (after.Tag == u"/" + before.Tag)
                        CheckOnTag(Parser);
                }
                return u"text:" + inner;
            }
            default:
                return u"";
        }
    }

private:
    TCorvidXML& Parser;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput input(data, size);
    const std::uint8_t option = input.TakeByte();
    std::vector<std::uint8_t> script(input.TakeByte() % 64);
    for (std::uint8_t& op : script)
        op = input.TakeByte();
    const std::u16string document = input.RestAsText(option);

    TCorvidXML parser(document);
    FUZZ_CHECK(parser.Position() == 0 && !parser.Done() && parser.CurrentTag().empty() &&
               !parser.SelfClosing());
    CheckText(parser, document);
    if (option & 0x80) {
        const TCorvidXML prebuilt = TCorvidXML::FromNormalizedText(parser.Text());
        FUZZ_CHECK(prebuilt.Text() == parser.Text());
    }

    TDriver driver(parser);
    // Op 6 sets a bookmark; op 7 goes back to it and checks that the steps
    // taken since then show the same again.
    std::optional<TCorvidXML::TBookmark> mark;
    TState marked{};
    std::vector<std::uint8_t> sinceMark;
    std::vector<std::u16string> shownSinceMark;
    for (std::uint8_t op : script) {
        if (op % 8 == 6) {
            mark = parser.Mark();
            marked = StateOf(parser);
            sinceMark.clear();
            shownSinceMark.clear();
        } else if (op % 8 == 7) {
            if (!mark)
                continue;
            parser.Restore(*mark);
            FUZZ_CHECK(StateOf(parser) == marked);
            for (std::size_t i = 0; i < sinceMark.size(); ++i) {
                FUZZ_CHECK(driver.Run(sinceMark[i]) == shownSinceMark[i]);
            }
            mark.reset();
        } else {
            const std::u16string shown = driver.Run(op);
            if (mark) {
                sinceMark.push_back(op);
                shownSinceMark.push_back(shown);
            }
        }
    }

    // Walk to the end; every call moves forward, so this ends.
    std::size_t steps = 0;
    while (!parser.Done()) {
        driver.Run(0);
        FUZZ_CHECK(++steps <= parser.TextLength() + 1);
    }
    FUZZ_CHECK(!parser.GoToNextTag() && parser.Done() && parser.Position() == 0);
    return 0;
}
