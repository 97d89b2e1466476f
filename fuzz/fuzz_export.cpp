// Discovery and export of a whole chart given as bytes, into a scratch folder
// beside a canary folder: nothing is written outside the output folder, no
// temporary is left behind, and the mapping file names exactly the pictures
// written, one line each.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Discovery.h"
#include "app/Export.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Errors.h"
#include "platform/TextFile.h"

using namespace pictorel;
namespace fs = std::filesystem;

namespace {

fs::path Root;
constexpr char CanaryText[] = "must stay as it is";

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& file, std::string_view bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Hex digits, the separators and quote characters of an anchor, and units up
// to U+0020 that the item trim removed: all an accepted anchor name can hold.
bool IsAnchorNameByte(unsigned char byte)
{
    return std::isxdigit(byte) || byte <= 0x20 || byte == '_' || byte == ',' || byte == '"' ||
           byte == '\'';
}

struct TOutcome {
    std::string Error;
    std::size_t Written = 0;
    std::string Mapping;
    std::set<std::string> Pictures;
    bool operator==(const TOutcome&) const = default;
};

constexpr std::string_view Middle = ".png = \"";
constexpr std::string_view End = "\"\r\n";

// Whether the mapping splits into exactly `lines` lines NAME ".png = \"" TEXT
// "\"" CR LF, every NAME a picture written. A name never holds '.', so the
// first one ends it; the emoji text may hold anything, a quote and CR LF
// included, so every possible end of it is tried.
bool SplitsInto(std::string_view mapping, const std::set<std::string>& pictures, std::size_t lines)
{
    std::vector<std::set<std::size_t>> counts(mapping.size() + 1);
    counts[0].insert(0);
    for (std::size_t at = 0; at < mapping.size(); ++at) {
        const std::size_t dot = mapping.find('.', at);
        if (counts[at].empty() || dot == std::string_view::npos ||
            mapping.compare(dot, Middle.size(), Middle) != 0 ||
            !pictures.contains(std::string(mapping.substr(at, dot - at)))) {
            continue;
        }
        for (std::size_t end = mapping.find(End, dot + Middle.size());
             end != std::string_view::npos; end = mapping.find(End, end + 1)) {
            for (std::size_t count : counts[at])
                counts[end + End.size()].insert(count + 1);
        }
    }
    return counts[mapping.size()].contains(lines);
}

// Links planted where the export writes, pointing at the canary: writing
// through them would change a file outside the output folder.
constexpr std::array<std::string_view, 3> PlantedLinks = {"263a.png", "1f600.png", MappingFileName};

TOutcome Export(TCorvidXML* parser, const TCorvidXML::TBookmark& rowsStart,
                const TExportSettings& settings, bool plantLinks)
{
    const fs::path& out = settings.OutputFolder;
    for (const auto& entry : fs::directory_iterator(out))
        fs::remove(entry.path());
    if (plantLinks) {
        for (std::string_view name : PlantedLinks)
            fs::create_symlink("../canary/keep.txt", out / name);
    }

    TOutcome outcome;
    try {
        outcome.Written = ExportEmojiPack(parser, rowsStart, settings);
    } catch (const EPictorelError& error) {
        outcome.Error = error.what();
        FUZZ_CHECK(!outcome.Error.empty());
    }

    // Nothing outside the output folder changed.
    std::set<std::string> rootEntries;
    for (const auto& entry : fs::directory_iterator(Root))
        rootEntries.insert(entry.path().filename());
    FUZZ_CHECK((rootEntries == std::set<std::string>{"canary", "chart.html", "emoticons"}));
    FUZZ_CHECK(ReadFile(Root / "canary" / "keep.txt") == CanaryText);
    FUZZ_CHECK(std::distance(fs::directory_iterator(Root / "canary"), fs::directory_iterator()) ==
               1);

    bool hasMapping = false;
    for (const auto& entry : fs::directory_iterator(out)) {
        const std::string name = entry.path().filename();
        if (entry.is_symlink()) {
            // A planted link that nothing replaced.
            FUZZ_CHECK(plantLinks && std::find(PlantedLinks.begin(), PlantedLinks.end(), name) !=
                                         PlantedLinks.end());
            continue;
        }
        FUZZ_CHECK(entry.is_regular_file());
        if (name == MappingFileName) {
            hasMapping = true;
            continue;
        }
        FUZZ_CHECK(name.size() >= 4 && name.ends_with(".png"));
        for (std::size_t i = 0; i + 4 < name.size(); ++i) {
            FUZZ_CHECK(IsAnchorNameByte(static_cast<unsigned char>(name[i])));
        }
        outcome.Pictures.insert(name.substr(0, name.size() - 4));
    }

    if (!outcome.Error.empty()) {
        FUZZ_CHECK(!hasMapping);
        return outcome;
    }
    FUZZ_CHECK(hasMapping);
    outcome.Mapping = ReadFile(out / MappingFileName);
    FUZZ_CHECK(outcome.Mapping.starts_with("\xEF\xBB\xBF"));
    const std::string_view lines = std::string_view(outcome.Mapping).substr(3);
    // The same picture may be written twice; its line then stands twice.
    FUZZ_CHECK(SplitsInto(lines, outcome.Pictures, outcome.Written));
    for (const std::string& picture : outcome.Pictures) {
        FUZZ_CHECK(lines.starts_with(picture + std::string(Middle)) ||
                   lines.find("\r\n" + picture + std::string(Middle)) != std::string_view::npos);
    }
    if (!settings.Ucs4) {
        // Every code point fits one unit: no four-byte UTF-8 sequence.
        for (unsigned char byte : outcome.Mapping)
            FUZZ_CHECK(byte < 0xF0);
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Root = fuzz::ScratchPath("pictorel-fuzz-export-");
    fs::create_directories(Root / "emoticons");
    fs::create_directories(Root / "canary");
    WriteFile(Root / "canary" / "keep.txt", CanaryText);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput input(data, size);
    const std::uint8_t option = input.TakeByte();
    WriteFile(Root / "chart.html", input.Rest());

    // What DiscoverVendorColumns does, with a reading buffer sized for small
    // charts: its 1 MB default costs more than the rest of a run.
    auto parser = std::make_unique<TCorvidXML>(
        TCorvidXML::FromNormalizedText(ReadNormalizedTextFile(Root / "chart.html", 4096)));
    std::vector<std::u16string> titles;
    ScanHeaderRow(*parser, titles);
    FUZZ_CHECK(parser->Done() || parser->CurrentTag() == u"/tr");
    const TCorvidXML::TBookmark rowsStart = parser->Mark();

    TExportSettings settings;
    settings.ColumnIndex = static_cast<std::int32_t>(option & 0x0F) - 1;
    settings.Ucs4 = option & 0x10;
    settings.OutputFolder = Root / "emoticons";
    settings.ChartFile = Root / "chart.html";
    const bool plantLinks = option & 0x40;
    const TOutcome first = Export(parser.get(), rowsStart, settings, plantLinks);
    if (option & 0x20) {
        // A further export walks the same rows again.
        FUZZ_CHECK(Export(parser.get(), rowsStart, settings, plantLinks) == first);
    }
    return 0;
}
