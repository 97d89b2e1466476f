#include "pack/formats/MattermostImport.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "pack/Messages.h"
#include "pack/detail/Shortcodes.h"
#include "pack/formats/IndexText.h"
#include "pack/formats/ZipLibrary.h"
#include "platform/Errors.h"
#include "text/JsonString.h"
#include "text/Utf8.h"

namespace pictorel {

namespace {

// The first `limit` characters of the name, without '_' or '-' at its end.
std::string cutName(std::string name, std::size_t limit)
{
    if (name.size() > limit) {
        name.resize(limit);
    }
    while (!name.empty() && (name.back() == '_' || name.back() == '-')) {
        name.pop_back();
    }
    return name;
}

std::string_view fileStem(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    return dot == 0 || dot == fileName.npos ? fileName : fileName.substr(0, dot);
}

constexpr std::string_view skinTones[] = {"medium_light", "medium_dark", "medium", "light", "dark"};
constexpr std::string_view skinTone = "_skin_tone";

// The tone that begins `rest` ("medium_light" of "medium_light_skin_tone…"),
// or empty. Longer tones first, so that "medium_light" is not read as "medium".
std::string_view toneAt(std::string_view rest)
{
    for (const std::string_view tone : skinTones) {
        if (rest.starts_with(tone) && rest.substr(tone.size()).starts_with(skinTone)) {
            return tone;
        }
    }
    return {};
}

// Where the skin tones of a shortcode begin, or npos.
std::size_t skinToneStart(std::string_view name)
{
    for (std::size_t start = 0; start < name.size(); ++start) {
        if ((start == 0 || name[start - 1] == '_') && !toneAt(name.substr(start)).empty()) {
            return start;
        }
    }
    return std::string_view::npos;
}

// The length `tail` would have with every tone in it the longest one: the
// tone variants of one emoji are cut alike whichever tone they have.
std::size_t widestTones(std::string_view tail)
{
    std::size_t width = tail.size();
    for (std::size_t start = 0; start < tail.size(); ++start) {
        if (start == 0 || tail[start - 1] == '_') {
            const std::string_view tone = toneAt(tail.substr(start));
            if (!tone.empty()) {
                width += skinTones[0].size() - tone.size();
                // "light" inside "medium_light" is no tone of its own.
                start += tone.size();
            }
        }
    }
    return width;
}

// The name in at most `limit` characters, cut after its last whole word
// that fits; a cut that would keep less than half of them (one very long
// word) cuts inside the word instead.
std::string cutWords(const std::string& name, std::size_t limit)
{
    if (name.size() <= limit) {
        return name;
    }
    const std::size_t boundary = name.rfind('_', limit);
    if (boundary == std::string::npos || boundary < limit / 2) {
        return cutName(name, limit);
    }
    return cutName(name.substr(0, boundary), limit);
}

// The name in at most `limit` characters. A name with skin tones keeps them
// whole and shortens the words before them, as far as the widest tones
// would need, so that the variants of one emoji read alike; other names
// lose their last words.
std::string fitName(const std::string& name, std::size_t limit)
{
    const std::size_t tones = skinToneStart(name);
    if (tones == std::string::npos || tones == 0) {
        return cutWords(name, limit);
    }
    const std::string_view tail = std::string_view(name).substr(tones);
    const std::size_t widest = (tones - 1) + 1 + widestTones(tail);
    if (widest <= limit) {
        return name;
    }
    if (widestTones(tail) + 2 > limit) {
        return cutName(name, limit);
    }
    return cutWords(name.substr(0, tones - 1), limit - widestTones(tail) - 1) + '_' +
           std::string(tail);
}

// Frees the archive when a step fails before it is closed.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zipLibrary().zip_discard(archive); }
};

// Adds `bytes` (which must outlive the archive) as `name`; stored as they
// are when `compress` is false, as PNG data barely shrinks.
void addZipFile(zip_t* archive, const std::string& name, std::string_view bytes, bool compress)
{
    const ZipLibrary& zip = zipLibrary();
    zip_source_t* source = zip.zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (source == nullptr) {
        throw zipFailure(zip.zip_strerror(archive));
    }
    const zip_int64_t index = zip.zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip.zip_source_free(source);
        throw zipFailure(zip.zip_strerror(archive));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    // A fixed time, so that the same pack gives the same archive.
    constexpr time_t zipEpoch = 315532800;  // 1980-01-01, the first time ZIP can hold
    if (zip.zip_set_file_compression(archive, entry, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) !=
            0 ||
        zip.zip_file_set_mtime(archive, entry, zipEpoch, 0) != 0) {
        throw zipFailure(zip.zip_strerror(archive));
    }
}

}  // namespace

bool mattermostTakes(std::string_view fileName)
{
    // The ZIP library refuses entry names with control characters.
    return !fileName.empty() && isValidUtf8(fileName) &&
           std::none_of(fileName.begin(), fileName.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

std::vector<const PackEntry*> mattermostLeftOut(const std::vector<PackEntry>& entries)
{
    std::vector<const PackEntry*> leftOut;
    for (const PackEntry* entry : distinctFiles(entries)) {
        if (isValidUtf8(entry->fileName) && !mattermostTakes(entry->fileName)) {
            leftOut.push_back(entry);
        }
    }
    return leftOut;
}

std::vector<std::pair<const PackEntry*, std::string>> mattermostEmojiNames(
    const std::vector<PackEntry>& entries, std::string_view columnTitle,
    std::size_t* candidatesTried)
{
    std::string prefix = shortcodeFromName(columnTitle);
    if (prefix.empty()) {
        prefix = "emoji";
    }
    std::vector<std::pair<const PackEntry*, std::string>> named;
    std::set<std::string, std::less<>> names;
    // The next number worth trying per stem a number is added to: those
    // below it were taken when last tried and stay taken. Names that share
    // a stem (equal in their first 61 characters, say) share the count, so
    // none counts up through the numbers the others took.
    std::map<std::string, unsigned, std::less<>> nextSerial;
    std::size_t tried = 0;
    for (const PackEntry* entry : distinctFiles(entries)) {
        if (!mattermostTakes(entry->fileName)) {
            continue;
        }
        const std::string code =
            shortcodeFromName(entry->shortcode.empty() ? fileStem(entry->fileName)
                                                       : std::string_view(entry->shortcode));
        std::string base = prefix;
        if (!code.empty()) {
            (base += '_') += code;
        }
        std::string name = fitName(base, mattermostNameLimit);
        ++tried;
        for (unsigned serial = 2; names.contains(name);) {
            const std::string number = std::to_string(serial);
            const std::string stem = fitName(base, mattermostNameLimit - 1 - number.size());
            unsigned& next = nextSerial.try_emplace(stem, 2).first->second;
            if (next > serial) {
                // Catch up with the stem's count; a longer number may need a shorter stem.
                serial = next;
                continue;
            }
            name = stem;
            name += '_';
            name += number;
            ++tried;
            next = ++serial;
        }
        names.insert(name);
        named.emplace_back(entry, std::move(name));
    }
    if (candidatesTried != nullptr) {
        *candidatesTried = tried;
    }
    return named;
}

std::string renderMattermostImport(const std::vector<PackEntry>& entries, const PackMeta& meta)
{
    std::string lines = "{\"type\":\"version\",\"version\":1}\n";
    for (const auto& [entry, name] : mattermostEmojiNames(entries, meta.columnTitle)) {
        lines += "{\"type\":\"emoji\",\"emoji\":{\"name\":";
        appendJsonString(lines, name);
        lines += ",\"image\":";
        appendJsonString(lines, entry->fileName);
        lines += "}}\n";
    }
    return lines;
}

std::string renderMattermostZip(const std::vector<PackEntry>& entries, const PackMeta& meta,
                                const PackPictures& pictures)
{
    const std::string jsonl = renderMattermostImport(entries, meta);
    std::vector<std::string_view> pictureBytes;
    std::vector<std::string> pictureNames;
    for (const auto& [entry, name] : mattermostEmojiNames(entries, meta.columnTitle)) {
        const auto picture = pictures.find(entry->fileName);
        if (picture == pictures.end()) {
            throw zipFailure(pictureMissingText(entry->fileName).c_str());
        }
        pictureBytes.emplace_back(reinterpret_cast<const char*>(picture->second.data()),
                                  picture->second.size());
        pictureNames.push_back("data/" + entry->fileName);
    }

    const ZipLibrary& zip = zipLibrary();
    zip_error_t error;
    zip.zip_error_init(&error);
    zip_source_t* buffer = zip.zip_source_buffer_create(nullptr, 0, 0, &error);
    if (buffer == nullptr) {
        throw zipFailure(zip.zip_error_strerror(&error));
    }
    // Kept past zip_close() to read the archive back.
    zip.zip_source_keep(buffer);
    const std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keptBuffer(buffer,
                                                                               zip.zip_source_free);
    std::unique_ptr<zip_t, ZipDiscard> archive(
        zip.zip_open_from_source(buffer, ZIP_TRUNCATE, &error));
    if (!archive) {
        throw zipFailure(zip.zip_error_strerror(&error));
    }
    addZipFile(archive.get(), "import.jsonl", jsonl, true);
    for (std::size_t i = 0; i < pictureBytes.size(); ++i) {
        addZipFile(archive.get(), pictureNames[i], pictureBytes[i], false);
    }
    if (zip.zip_close(archive.get()) != 0) {
        throw zipFailure(zip.zip_strerror(archive.get()));
    }
    // zip_close() freed the archive.
    static_cast<void>(archive.release());

    zip_stat_t stat;
    if (zip.zip_source_open(buffer) != 0 || zip.zip_source_stat(buffer, &stat) != 0) {
        throw zipFailure(zip.zip_error_strerror(zip.zip_source_error(buffer)));
    }
    std::string bytes(stat.size, '\0');
    const zip_int64_t read = zip.zip_source_read(buffer, bytes.data(), stat.size);
    zip.zip_source_close(buffer);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        throw zipFailure(zip.zip_error_strerror(zip.zip_source_error(buffer)));
    }
    return bytes;
}

}  // namespace pictorel
