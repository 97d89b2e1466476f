#include "pack/Chart.h"

#include <new>
#include <utility>

#include "pack/Messages.h"
#include "pack/detail/ChartTokens.h"
#include "platform/InputFile.h"
#include "text/Encoding.h"

namespace pictorel {

namespace detail {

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

}  // namespace detail

namespace {

constexpr bool isDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }
constexpr bool isLetter(char16_t unit)
{
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

// The version in a chart title: the digits and dots after the last "v" that
// a digit follows and no letter precedes ("v16.0"), at most a few characters.
std::string versionInTitle(std::u16string_view title)
{
    constexpr std::size_t longestVersion = 16;
    std::string version;
    for (std::size_t at = title.size(); at-- > 0;) {
        if (title[at] != u'v' || (at > 0 && isLetter(title[at - 1])) || at + 1 >= title.size() ||
            !isDigit(title[at + 1])) {
            continue;
        }
        for (std::size_t next = at + 1; next < title.size() && version.size() < longestVersion &&
                                        (isDigit(title[next]) || title[next] == u'.');
             ++next) {
            version += static_cast<char>(title[next]);
        }
        while (version.back() == '.') {
            version.pop_back();
        }
        break;
    }
    return version;
}

// Reads the "title" before the header row, then puts the tokenizer back
// where the rows begin: the walk never sees that it looked.
std::string readChartVersion(detail::ChartTokens& tokens)
{
    std::string version;
    HtmlTokenizer& parser = tokens.parser;
    parser.restore(tokens.documentStart);
    while (parser.goToNextTag() && parser.position() < tokens.rowsStartPosition) {
        if (parser.currentTag() == u"title") {
            version = versionInTitle(parser.getInnerText());
            break;
        }
    }
    parser.restore(tokens.rowsStart);
    return version;
}

}  // namespace

Chart::Chart() = default;
Chart::Chart(Chart&&) noexcept = default;
Chart& Chart::operator=(Chart&&) noexcept = default;
Chart::~Chart() = default;

Chart::Chart(std::filesystem::path chartFile, FileBytes bytes) : file(std::move(chartFile))
{
    scan(std::move(bytes));
}

void Chart::scan(FileBytes bytes)
{
    m_tokens = std::make_unique<detail::ChartTokens>(
        HtmlTokenizer::fromDocumentBytes(bytes.bytes, std::move(bytes.owner), adviseHugePages));
    detail::ChartTokens& tokens = *m_tokens;
    tokens.documentStart = tokens.parser.mark();
    // Where the scan left the tokenizer, also when it ran out of memory: the
    // emoji rows begin there.
    const auto markRowsStart = [&tokens] {
        tokens.rowsStart = tokens.parser.mark();
        tokens.rowsStartPosition = tokens.parser.position();
    };
    try {
        detail::scanHeaderRow(tokens.parser, titles);
    } catch (...) {
        markRowsStart();
        throw;
    }
    markRowsStart();
}

Chart openChart(const std::filesystem::path& file, ChartReading reading)
{
    Chart chart;
    loadChart(file, chart, reading);
    return chart;
}

void loadChart(const std::filesystem::path& file, Chart& chart, ChartReading reading)
{
    chart = Chart();
    chart.file = file;
    try {
        chart.scan(reading == ChartReading::Map ? mapFileBytes(file) : readFileBytes(file));
    } catch (const std::bad_alloc&) {
        throw fileReadMemoryError(file);
    }
    if (chart.titles.empty()) {
        throw PictorelError(noVendorColumnsText(file));
    }
    chart.version = readChartVersion(*chart.m_tokens);
}

void checkChartRead(const Chart& chart)
{
    if (!chart.read()) {
        throw PictorelError(chartNotReadText(chart.file));
    }
}

std::string columnTitle(const Chart& chart, std::size_t index)
{
    return utf16ToUtf8(chart.titles.at(index));
}

}  // namespace pictorel
