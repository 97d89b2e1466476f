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

#include "front/WindowExport.h"
#include "fuzz/FuzzSupport.h"
#include "pack/Chart.h"
#include "pack/detail/ChartTokens.h"
#include "platform/Errors.h"
#include "platform/TextFile.h"

using namespace pictorel;
namespace fs = std::filesystem;

namespace {

using fuzz::readFile;
using fuzz::writeFile;

fs::path root;
constexpr char canaryText[] = "must stay as it is";

// Hex digits, the separators and quote characters of an anchor, and units up
// to U+0020 that the item trim removed: all an accepted anchor name can hold.
bool isAnchorNameByte(unsigned char byte)
{
    return std::isxdigit(byte) || byte <= 0x20 || byte == '_' || byte == ',' || byte == '"' ||
           byte == '\'';
}

struct Outcome {
    std::string error;
    std::size_t written = 0;
    std::string mapping;
    std::set<std::string> pictures;
    bool operator==(const Outcome&) const = default;
};

constexpr std::string_view middle = ".png = \"";
constexpr std::string_view lineEnd = "\"\r\n";

// Whether the mapping splits into exactly `lines` lines NAME ".png = \"" TEXT
// "\"" CR LF, every NAME a picture written. A name never holds '.', so the
// first one ends it; the emoji text may hold anything, a quote and CR LF
// included, so every possible end of it is tried.
bool splitsInto(std::string_view mapping, const std::set<std::string>& pictures, std::size_t lines)
{
    std::vector<std::set<std::size_t>> counts(mapping.size() + 1);
    counts[0].insert(0);
    for (std::size_t at = 0; at < mapping.size(); ++at) {
        const std::size_t dot = mapping.find('.', at);
        if (counts[at].empty() || dot == std::string_view::npos ||
            mapping.compare(dot, middle.size(), middle) != 0 ||
            !pictures.contains(std::string(mapping.substr(at, dot - at)))) {
            continue;
        }
        for (std::size_t end = mapping.find(lineEnd, dot + middle.size());
             end != std::string_view::npos; end = mapping.find(lineEnd, end + 1)) {
            for (std::size_t count : counts[at])
                counts[end + lineEnd.size()].insert(count + 1);
        }
    }
    return counts[mapping.size()].contains(lines);
}

// Links planted where the export writes, pointing at the canary: writing
// through them would change a file outside the output folder.
constexpr std::array<std::string_view, 3> plantedLinks = {"263a.png", "1f600.png", mappingFileName};

Outcome runExport(Chart& chart, const ExportSettings& settings, bool plantLinks)
{
    const fs::path& out = settings.outputFolder;
    for (const auto& entry : fs::directory_iterator(out))
        fs::remove(entry.path());
    if (plantLinks) {
        for (std::string_view name : plantedLinks)
            fs::create_symlink("../canary/keep.txt", out / name);
    }

    Outcome outcome;
    try {
        outcome.written = exportEmojiPack(chart, settings);
    } catch (const PictorelError& error) {
        outcome.error = error.what();
        FUZZ_CHECK(!outcome.error.empty());
    }

    // Nothing outside the output folder changed.
    std::set<std::string> rootEntries;
    for (const auto& entry : fs::directory_iterator(root))
        rootEntries.insert(entry.path().filename());
    FUZZ_CHECK((rootEntries == std::set<std::string>{"canary", "chart.html", "emoticons"}));
    FUZZ_CHECK(readFile(root / "canary" / "keep.txt") == canaryText);
    FUZZ_CHECK(std::distance(fs::directory_iterator(root / "canary"), fs::directory_iterator()) ==
               1);

    bool hasMapping = false;
    for (const auto& entry : fs::directory_iterator(out)) {
        const std::string name = entry.path().filename();
        if (entry.is_symlink()) {
            // A planted link that nothing replaced.
            FUZZ_CHECK(plantLinks && std::find(plantedLinks.begin(), plantedLinks.end(), name) !=
                                         plantedLinks.end());
            continue;
        }
        FUZZ_CHECK(entry.is_regular_file());
        if (name == mappingFileName) {
            hasMapping = true;
            continue;
        }
        FUZZ_CHECK(name.size() >= 4 && name.ends_with(".png"));
        for (std::size_t i = 0; i + 4 < name.size(); ++i) {
            FUZZ_CHECK(isAnchorNameByte(static_cast<unsigned char>(name[i])));
        }
        outcome.pictures.insert(name.substr(0, name.size() - 4));
    }

    // A row the pack cannot carry is left out and the rest written, the
    // mapping too; the message names the first such row.
    if (!outcome.error.empty()) {
        return outcome;
    }
    FUZZ_CHECK(hasMapping);
    outcome.mapping = readFile(out / mappingFileName);
    FUZZ_CHECK(outcome.mapping.starts_with("\xEF\xBB\xBF"));
    const std::string_view lines = std::string_view(outcome.mapping).substr(3);
    // The same picture may be written twice; its line then stands twice.
    FUZZ_CHECK(splitsInto(lines, outcome.pictures, outcome.written));
    for (const std::string& picture : outcome.pictures) {
        FUZZ_CHECK(lines.starts_with(picture + std::string(middle)) ||
                   lines.find("\r\n" + picture + std::string(middle)) != std::string_view::npos);
    }
    if (!settings.ucs4) {
        // Every code point fits one unit: no four-byte UTF-8 sequence.
        for (unsigned char byte : outcome.mapping)
            FUZZ_CHECK(byte < 0xF0);
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    root = fuzz::scratchPath("pictorel-fuzz-export-");
    fs::create_directories(root / "emoticons");
    fs::create_directories(root / "canary");
    writeFile(root / "canary" / "keep.txt", canaryText);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::uint8_t option = input.takeByte();
    writeFile(root / "chart.html", input.rest());

    // What openChart does, either way of reading, also for a chart without titles.
    const fs::path file = root / "chart.html";
    const FileBytes bytes = (option & 0x40) != 0 ? mapFileBytes(file) : readFileBytes(file);
    Chart chart(file, bytes);
    HtmlTokenizer& rows = detail::ChartAccess::tokens(chart)->parser;
    FUZZ_CHECK(rows.done() || rows.currentTag() == u"/tr");

    ExportSettings settings;
    settings.columnIndex = static_cast<std::int32_t>(option & 0x0F) - 1;
    settings.ucs4 = option & 0x10;
    settings.outputFolder = root / "emoticons";
    const bool plantLinks = option & 0x40;
    const Outcome first = runExport(chart, settings, plantLinks);
    if (option & 0x20) {
        // A further export walks the same rows again.
        FUZZ_CHECK(runExport(chart, settings, plantLinks) == first);
    }
    return 0;
}
