#include "pack/detail/RowReader.h"

#include "pack/detail/RowCells.h"
#include "text/CharacterReferences.h"
#include "text/ItemSplitter.h"

namespace pictorel {

namespace {

bool isSkinToneModifier(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }

// Whether the items from `from` on are all code points, so that only the
// mode refused the anchor.
bool allHex(const std::vector<std::u16string>& items, std::size_t from)
{
    for (std::size_t i = from; i < items.size(); ++i) {
        std::uint32_t codePoint = 0;
        if (!parseHexCodePoint(items[i], codePoint)) {
            return false;
        }
    }
    return true;
}

}  // namespace

void RowReader::startChart(HtmlTokenizer& parser)
{
    m_parser = &parser;
    m_columnCounter = 0;
    m_valid = false;
    m_modeExcluded = false;
    m_skinExcluded = false;
    m_inRow = false;
}

void RowReader::readSections(HtmlTokenizer& parser, std::size_t end)
{
    m_parser = &parser;
    m_group.clear();
    m_subgroup.clear();
    while (parser.goToNextTag() && parser.position() < end) {
        if (parser.currentTag() == u"th") {
            sectionStep();
        }
    }
}

RowReader::Step RowReader::read()
{
    const std::u16string& tag = m_parser->currentTag();
    if (tag == u"tr") {
        return Step::RowStart;
    }
    if (tag == u"td") {
        ++m_columnCounter;
        if (m_options.readNames && m_parser->getAttribute(u"class") == u"name") {
            m_shortName = cleanShortName(innerText());
        }
    } else if (tag == u"a") {
        anchorStep();
    } else if (tag == u"img") {
        return m_columnCounter < 0 ? Step::Other : Step::Picture;
    } else if (tag == u"th") {
        if (m_options.readNames) {
            sectionStep();
        }
    } else if (tag == u"/table") {
        return Step::TableEnd;
    }
    return Step::Other;
}

void RowReader::startRow()
{
    m_inRow = true;
    m_columnCounter = -4;
    m_valid = false;
    m_modeExcluded = false;
}

void RowReader::endRow()
{
    m_shortName.clear();
    m_inRow = false;
}

// The current tag's inner text; the tokenizer stays where it was. A name or
// section cell never closed would otherwise be the whole rest of the chart,
// copied again at every cell after it; no name comes near this length.
std::u16string RowReader::innerText()
{
    constexpr std::size_t longestCellText = 4096;
    const HtmlTokenizer::Bookmark here = m_parser->mark();
    std::u16string text = m_parser->getInnerText(longestCellText);
    m_parser->restore(here);
    return text;
}

void RowReader::sectionStep()
{
    const std::u16string kind = m_parser->getAttribute(u"class");
    if (kind == u"bighead") {
        m_group = cleanShortName(innerText());
        m_subgroup.clear();
    } else if (kind == u"mediumhead") {
        m_subgroup = cleanShortName(innerText());
    }
}

void RowReader::anchorStep()
{
    // A link without a name (one to the top, say) leaves the row's emoji as
    // it was, rather than naming the next picture ".png".
    std::u16string name;
    if (!m_parser->tryGetAttribute(u"name", name)) {
        return;
    }
    m_anchorName = std::move(name);
    std::u16string spaced = m_anchorName;
    for (char16_t& c : spaced) {
        if (c == u'_') {
            c = u' ';
        }
    }
    const std::vector<std::u16string> items = splitItems(spaced, true);
    m_emojiText.clear();
    m_codePoints.clear();
    m_skinExcluded = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::u16string& item = items[i];
        std::uint32_t codePoint = 0;
        // UCS-2 keeps the code points that fit one UTF-16 unit, decided by
        // the digits written rather than the value: "000a9" is refused too,
        // as the window always did.
        if ((item.size() > 4 && !m_options.ucs4) || !parseHexCodePoint(item, codePoint)) {
            m_valid = false;
            m_modeExcluded = allHex(items, i);
            return;
        }
        appendCodePoint(m_emojiText, codePoint);
        m_codePoints.push_back(codePoint);
        if (m_options.skinTones == SkinTones::None && isSkinToneModifier(codePoint)) {
            m_skinExcluded = true;
        }
        m_valid = true;
        m_modeExcluded = false;
    }
}

}  // namespace pictorel
