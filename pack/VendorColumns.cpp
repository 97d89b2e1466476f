#include "pack/VendorColumns.h"

#include <new>
#include <utility>

#include "platform/Errors.h"
#include "platform/InputFile.h"
#include "platform/TextFile.h"

namespace pictorel {

namespace {

bool onMarkedLink(const HtmlTokenizer& parser)
{
    return parser.currentTag() == u"a" && parser.getAttribute(u"href") == vendorLinkMarker;
}

}  // namespace

void scanHeaderRow(HtmlTokenizer& parser, std::vector<std::u16string>& titles)
{
    while (parser.goToNextTag()) {
        if (onMarkedLink(parser)) {
            break;
        }
    }
    // The "/tr" test looks only at the tag goToNextTag reached, never at the
    // closing tag where getInnerText left the tokenizer. A stop at a comment
    // without end (done() false) goes on; the end of the document ends the scan.
    do {
        if (onMarkedLink(parser)) {
            titles.push_back(parser.getInnerText());
        }
        parser.goToNextTag();
    } while (parser.currentTag() != u"/tr" && !parser.done());
}

void discoverVendorColumns(const std::filesystem::path& chartFile,
                           std::unique_ptr<HtmlTokenizer>& parser,
                           std::vector<std::u16string>& titles, ChartReading reading,
                           HtmlTokenizer::Bookmark* documentStart)
{
    const std::size_t before = titles.size();
    try {
        FileBytes chart =
            reading == ChartReading::Map ? mapFileBytes(chartFile) : readFileBytes(chartFile);
        parser = std::make_unique<HtmlTokenizer>(
            HtmlTokenizer::fromDocumentBytes(chart.bytes, std::move(chart.owner), adviseHugePages));
        if (documentStart != nullptr) {
            *documentStart = parser->mark();
        }
        scanHeaderRow(*parser, titles);
    } catch (const std::bad_alloc&) {
        throw fileReadMemoryError(chartFile);
    }
    if (titles.size() == before) {
        throw PictorelError("Keine Herstellerspalten in Datei " + fullPathText(chartFile) +
                            " gefunden.");
    }
}

}  // namespace pictorel
