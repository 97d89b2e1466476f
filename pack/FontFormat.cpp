// The colour emoji font as one more file of the pack: its pictures read back
// from the column folder, each bound to its row's emoji text.
#include "font/EmojiFont.h"
#include "pack/PackFormats.h"
#include "platform/FileNames.h"
#include "platform/TextFile.h"
#include "text/Utf8.h"

namespace pictorel {

FontIndex renderFont(const std::vector<PackEntry>& entries, const PackMeta& meta)
{
    std::vector<FontPicture> pictures;
    pictures.reserve(entries.size());
    for (const PackEntry& entry : entries) {
        FontPicture& picture = pictures.emplace_back();
        for (std::size_t at = 0; at < entry.text.size();) {
            picture.sequence.push_back(nextCodePoint(entry.text, at));
        }
        const FileBytes file =
            readFileBytes(pathFromUtf8(meta.folder) / pathFromUtf8(entry.fileName));
        picture.bytes.assign(file.bytes.begin(), file.bytes.end());
    }
    const EmojiFontFile font =
        buildEmojiFont(pictures, {meta.columnTitle, meta.chartVersion, meta.created});
    FontIndex index;
    for (const std::size_t k : font.leftOut) {
        index.leftOut.push_back(&entries[k]);
    }
    if (!font.bytes.empty()) {
        index.files.push_back(
            {fontFileName(meta.columnTitle), std::string(font.bytes.begin(), font.bytes.end())});
    }
    return index;
}

}  // namespace pictorel
