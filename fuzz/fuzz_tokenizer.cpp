// HtmlTokenizer over any text, driven by an operation script taken from the
// input: the normalised text's invariants, tag names read as the text shows
// them, Position moving forward, Done sticky, lookups blind to A-Z case,
// normalised inner text, and a bookmark that replays the same steps.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "markup/HtmlTokenizer.h"
#include "text/Encoding.h"
#include "text/Whitespace.h"

using namespace pictorel;

namespace {

const std::u16string_view attributeNames[] = {
    u"href", u"HREF", u"name", u"src", u"class", u"",  u"/",
    u"b",    u"b c",  u"a ",   u"'x'", u"title", u"Ä",
};

bool isWhitespace(char16_t unit)
{
    return unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u' ';
}

std::u16string lower(std::u16string_view text)
{
    std::u16string lower(text);
    for (char16_t& unit : lower) {
        if (unit >= u'A' && unit <= u'Z')
            unit += 32;
    }
    return lower;
}

std::u16string upper(std::u16string_view text)
{
    std::u16string upper(text);
    for (char16_t& unit : upper) {
        if (unit >= u'a' && unit <= u'z')
            unit -= 32;
    }
    return upper;
}

// Whitespace collapsed: no TAB/LF/CR, no leading space, no two spaces together.
void checkNormalized(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        FUZZ_CHECK(text[i] != u'\t' && text[i] != u'\n' && text[i] != u'\r');
        FUZZ_CHECK(text[i] != u' ' || (i > 0 && text[i - 1] != u' '));
    }
}

void checkText(const HtmlTokenizer& parser, std::u16string_view document)
{
    const std::u16string normalized = collapseWhitespace(document);
    checkNormalized(normalized);
    FUZZ_CHECK(collapseWhitespace(normalized) == normalized);
    std::size_t ordinary = 0;
    for (char16_t unit : document)
        ordinary += !isWhitespace(unit);
    FUZZ_CHECK(normalized.size() >= ordinary && normalized.size() <= 2 * ordinary);

    const std::u16string text = parser.text();
    FUZZ_CHECK(text == normalized + u" ");
    // Ends in one space, or in two when the document ended in whitespace.
    checkNormalized(std::u16string_view(text).substr(0, text.size() - 1));
}

// The name is everything between "<" and the first whitespace (SPACE in the
// normalised text) or ">", lower-cased; empty when no ">" follows at all; a
// long one cut and marked with ">".
std::u16string expectedTagName(const std::u16string& text, std::size_t position)
{
    const std::size_t close = text.find(u'>', position);
    if (close == std::u16string::npos)
        return u"";
    const std::size_t end = std::min(close, text.find_first_of(u" \t\n\r", position));
    std::u16string name = lower(std::u16string_view(text).substr(position, end - position));
    if (name.size() > HtmlTokenizer::longestName) {
        name.resize(HtmlTokenizer::longestName);
        name += u'>';
    }
    return name;
}

// Orders positions along a walk: npos (before the first tag, or at the end)
// counts as before every tag.
std::size_t progress(std::size_t position)
{
    return position == HtmlTokenizer::npos ? 0 : position + 1;
}

struct TokenizerState {
    std::u16string tag;
    std::size_t position;
    bool done;
    bool selfClosing;
    bool operator==(const TokenizerState&) const = default;
};

TokenizerState stateOf(const HtmlTokenizer& parser)
{
    return {parser.currentTag(), parser.position(), parser.done(), parser.selfClosing()};
}

// Positions index the document itself; a tag's "<", "!--" and name hold no
// whitespace, so they read there as in the normalised text.
void checkOnTag(const HtmlTokenizer& parser, const std::u16string& text)
{
    const std::size_t position = parser.position();
    FUZZ_CHECK(position < text.size());
    FUZZ_CHECK(text[position] == u'<');
    FUZZ_CHECK(text.compare(position + 1, 3, u"!--") != 0);
    FUZZ_CHECK(parser.currentTag() == expectedTagName(text, position + 1));
}

class Driver {
public:
    Driver(HtmlTokenizer& parser, const std::u16string& document)
        : m_parser(parser), m_document(document)
    {
    }

    // Runs one operation and returns what it showed.
    std::u16string run(std::uint8_t op)
    {
        const TokenizerState before = stateOf(m_parser);
        switch (op % 8) {
            case 0:
            case 1:
            case 2: {
                const bool found = m_parser.goToNextTag();
                const TokenizerState after = stateOf(m_parser);
                if (before.done) {
                    FUZZ_CHECK(!found && after == before);
                } else if (found) {
                    FUZZ_CHECK(!after.done && progress(after.position) > progress(before.position));
                    checkOnTag(m_parser, m_document);
                } else if (after.done) {
                    FUZZ_CHECK(after.position == HtmlTokenizer::npos && after.tag == before.tag &&
                               after.selfClosing == before.selfClosing);
                } else {
                    // Halted at a comment that "-->" never closes.
                    FUZZ_CHECK(progress(after.position) > progress(before.position) &&
                               after.tag == before.tag);
                    FUZZ_CHECK(m_document.compare(after.position, 4, u"<!--") == 0);
                    FUZZ_CHECK(m_document.find(u"-->", after.position) == std::u16string::npos);
                }
                return (found ? u"+" : u"-") + after.tag;
            }
            case 3:
            case 4: {
                const std::u16string_view name =
                    attributeNames[(op >> 3) % std::size(attributeNames)];
                const std::u16string value = m_parser.getAttribute(name);
                FUZZ_CHECK(m_parser.getAttribute(upper(name)) == value);
                std::u16string tried = u"\uFFFF unchanged";
                if (m_parser.tryGetAttribute(name, tried)) {
                    FUZZ_CHECK(tried == value);
                } else {
                    FUZZ_CHECK(tried == u"\uFFFF unchanged" && value.empty());
                }
                FUZZ_CHECK(stateOf(m_parser) == before);
                return u"=" + value;
            }
            case 5: {
                const std::u16string inner = m_parser.getInnerText();
                const TokenizerState after = stateOf(m_parser);
                checkNormalized(inner);
                if (before.done) {
                    FUZZ_CHECK(inner.empty() && after == before);
                } else if (before.selfClosing) {
                    FUZZ_CHECK(inner.empty() && after == before);
                } else if (!after.done && after.position != before.position) {
                    FUZZ_CHECK(progress(after.position) > progress(before.position));
                    if (after.tag == u"/" + before.tag)
                        checkOnTag(m_parser, m_document);
                }
                return u"text:" + inner;
            }
            default:
                return u"";
        }
    }

private:
    HtmlTokenizer& m_parser;
    const std::u16string& m_document;
};

// The document as a file's bytes in one encoding, in an exact-size heap copy
// so that a read past the end is a read past the allocation; empty when the
// encoding cannot hold it.
std::shared_ptr<char[]> encoded(std::u16string_view document, std::uint8_t how, std::size_t& size)
{
    std::string bytes;
    switch (how % 4) {
        case 0:
            for (const char16_t unit : document) {
                if (unit >= 0x80 && (unit < 0xA0 || unit > 0xFF))
                    return nullptr;
                bytes += static_cast<char>(unit);
            }
            // Such bytes would read as a byte order mark, not as Windows-1252.
            if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
                bytes.starts_with("\xEF\xBB\xBF"))
                return nullptr;
            break;
        case 1:
            bytes = "\xEF\xBB\xBF" + utf16ToUtf8(document);
            if (utf8ToUtf16(std::string_view(bytes).substr(3)) != document)
                return nullptr;
            break;
        default:
            bytes = how % 4 == 2 ? "\xFF\xFE" : "\xFE\xFF";
            for (const char16_t unit : document) {
                const char high = static_cast<char>(unit >> 8);
                const char low = static_cast<char>(unit & 0xFF);
                bytes += how % 4 == 2 ? std::string{low, high} : std::string{high, low};
            }
    }
    size = bytes.size();
    std::shared_ptr<char[]> copy(new char[size]);
    std::memcpy(copy.get(), bytes.data(), size);
    return copy;
}

// Takes every byte the tokenizer lets a reader take: all but 00, quotes, "<" and ">".
class InPlaceReader final : public HtmlTokenizer::ValueReader {
public:
    std::size_t read(const char* bytes, std::size_t count) override
    {
        std::size_t n = 0;
        while (n < count && std::strchr("'\"<>", bytes[n]) == nullptr) {
            ++n;
        }
        taken.assign(bytes, n);
        return n;
    }
    std::string taken;
};

// A tokenizer over a file's bytes shows what one over the document up to its
// first U+0000 shows, with the line break that reading adds.
void checkFileReading(const std::u16string& document, const std::vector<std::uint8_t>& script,
                      std::uint8_t option)
{
    const std::u16string cut = document.substr(0, document.find(u'\0'));
    std::size_t size = 0;
    const std::shared_ptr<char[]> bytes = encoded(cut, option >> 3, size);
    if (!bytes)
        return;
    HtmlTokenizer fromFile = HtmlTokenizer::fromDocumentBytes({bytes.get(), size}, bytes);
    const std::u16string lines = cut + u"\n";
    HtmlTokenizer reference(lines);
    FUZZ_CHECK(fromFile.text() == reference.text());
    Driver fileDriver(fromFile, cut);
    Driver referenceDriver(reference, lines);
    for (std::uint8_t op : script) {
        if (op % 8 < 6) {
            FUZZ_CHECK(fileDriver.run(op) == referenceDriver.run(op));
            FUZZ_CHECK(stateOf(fromFile) == stateOf(reference));
        } else if (op % 8 == 6) {
            // A value read in place is the value, and the walk goes on as before.
            const std::u16string_view name = attributeNames[(op >> 3) % std::size(attributeNames)];
            InPlaceReader reader;
            if (fromFile.readAttributeInPlace(name, reader)) {
                std::string_view raw;
                FUZZ_CHECK(fromFile.tryGetAttributeRawBytes(name, raw) && raw == reader.taken);
            }
            FUZZ_CHECK(stateOf(fromFile) == stateOf(reference));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::uint8_t option = input.takeByte();
    std::vector<std::uint8_t> script(input.takeByte() % 64);
    for (std::uint8_t& op : script)
        op = input.takeByte();
    const std::u16string document = input.restAsText(option);

    HtmlTokenizer parser(document);
    FUZZ_CHECK(parser.position() == HtmlTokenizer::npos && !parser.done() &&
               parser.currentTag().empty() && !parser.selfClosing());
    checkText(parser, document);
    Driver driver(parser, document);
    // Op 6 sets a bookmark; op 7 goes back to it and checks that the steps
    // taken since then show the same again.
    std::optional<HtmlTokenizer::Bookmark> mark;
    TokenizerState marked{};
    std::vector<std::uint8_t> sinceMark;
    std::vector<std::u16string> shownSinceMark;
    for (std::uint8_t op : script) {
        if (op % 8 == 6) {
            mark = parser.mark();
            marked = stateOf(parser);
            sinceMark.clear();
            shownSinceMark.clear();
        } else if (op % 8 == 7) {
            if (!mark)
                continue;
            parser.restore(*mark);
            FUZZ_CHECK(stateOf(parser) == marked);
            for (std::size_t i = 0; i < sinceMark.size(); ++i) {
                FUZZ_CHECK(driver.run(sinceMark[i]) == shownSinceMark[i]);
            }
            mark.reset();
        } else {
            const std::u16string shown = driver.run(op);
            if (mark) {
                sinceMark.push_back(op);
                shownSinceMark.push_back(shown);
            }
        }
    }

    // Walk to the end; every call moves forward, so this ends.
    std::size_t steps = 0;
    while (!parser.done()) {
        driver.run(0);
        FUZZ_CHECK(++steps <= document.size() + 2);
    }
    FUZZ_CHECK(!parser.goToNextTag() && parser.done() && parser.position() == HtmlTokenizer::npos);

    if (option & 0x80) {
        checkFileReading(document, script, option);
    }
    return 0;
}
