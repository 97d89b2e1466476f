/*
 * Turns the pack's entries into font pictures, each a code point sequence with its picture bytes.
 * It hands them to buildEmojiFont() with the column's title, chart version and creation time, and
 * returns the font as a single file, or nothing when its bytes are empty.
 */
#include "pack/formats/ColourFont.h"

#include "font/EmojiFont.h"
#include "text/Utf8.h"

namespace pictorel {

std::vector<IndexFile> renderColourFont(const std::vector<PackEntry>& entries, const PackMeta& meta,
                                        const PackPictures& pictures,
                                        std::vector<const PackEntry*>& leftOut)
{
    // Entries whose file has no picture get these empty bytes rather than being skipped, which
    // keeps fontPictures one-to-one with entries.
    static const std::vector<std::uint8_t> missing;
    std::vector<FontPicture> fontPictures;
    fontPictures.reserve(entries.size());
    for (const PackEntry& entry : entries) {
        FontPicture& picture = fontPictures.emplace_back();
        for (std::size_t at = 0; at < entry.text.size();) {
            picture.sequence.push_back(nextCodePoint(entry.text, at));
        }
        const auto found = pictures.find(entry.fileName);
        picture.bytes = found != pictures.end() ? found->second : missing;
    }
    const EmojiFontFile font =
        buildEmojiFont(fontPictures, {meta.columnTitle, meta.chartVersion, meta.created});
    // fontPictures holds exactly one element per entry, in order, so each index the font leaves
    // out is also that entry's index.
    for (const std::size_t k : font.leftOut) {
        leftOut.push_back(&entries[k]);
    }
    if (font.bytes.empty()) {
        return {};
    }
    return {{fontFileName(meta.columnTitle), std::string(font.bytes.begin(), font.bytes.end())}};
}

}  // namespace pictorel
