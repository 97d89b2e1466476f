#include "app/Discovery.h"

#include <utility>

#include "platform/Errors.h"
#include "platform/TextFile.h"

namespace pictorel {

namespace {

bool OnMarkedLink(const TCorvidXML& parser)
{
    return parser.CurrentTag() == u"a" && parser.GetAttribute(u"href") == VendorLinkMarker;
}

}  // namespace

void ScanHeaderRow(TCorvidXML& parser, std::vector<std::u16string>& titles)
{
    while (parser.GoToNextTag()) {
        if (OnMarkedLink(parser)) {
            break;
        }
    }
    // The "/tr" test looks only at the tag GoToNextTag reached, never at the
    // closing tag where GetInnerText left the tokenizer. A stop at a comment
    // without end (Done clear) goes on; the end of the document ends the scan.
    do {
        if (OnMarkedLink(parser)) {
            titles.push_back(parser.GetInnerText());
        }
        parser.GoToNextTag();
    } while (parser.CurrentTag() != u"/tr" && !parser.Done());
}

void DiscoverVendorColumns(const std::filesystem::path& chartFile,
                           std::unique_ptr<TCorvidXML>& parser, std::vector<std::u16string>& titles)
{
    parser = std::make_unique<TCorvidXML>(
        TCorvidXML::FromNormalizedText(ReadNormalizedTextFile(chartFile)));
    const std::size_t before = titles.size();
    ScanHeaderRow(*parser, titles);
    if (titles.size() == before) {
        throw EPictorelError("Keine Herstellerspalten in Datei " + FullPathText(chartFile) +
                             " gefunden.");
    }
}

}  // namespace pictorel
