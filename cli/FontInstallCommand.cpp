// font-install: the font copied into the user's font folder and preferred
// for emoji, or both taken back.
#include <system_error>

#include "cli/CommandLine.h"
#include "cli/Messages.h"
#include "font/EmojiFont.h"
#include "platform/Console.h"
#include "platform/Errors.h"
#include "platform/FileNames.h"
#include "platform/FontInstall.h"
#include "platform/OutputFile.h"
#include "platform/TextFile.h"

namespace pictorel {

namespace {

// The family the font names; throws when the file is no such font.
std::string familyOf(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes)
{
    const FileBytes read = readFileBytes(file);
    bytes.assign(read.bytes.begin(), read.bytes.end());
    std::string family = readFontFamilyName(bytes);
    if (family.empty()) {
        throw PictorelError(notAFontText(file));
    }
    return family;
}

}  // namespace

// The copy in the user's font folder keeps only the given file's name, so a font given from any
// folder is installed, and looked for when uninstalling, under that name alone.
int runFontInstall(const CommandLineOptions& options, std::FILE* out)
{
    const std::filesystem::path folder = userFontFolder();
    const std::filesystem::path installed = folder / options.fontFile.filename();
    std::vector<std::string> lines;
    std::vector<std::uint8_t> bytes;
    if (options.uninstall) {
        std::error_code ignored;
        const bool there = std::filesystem::exists(installed, ignored);
        // The family is read from the installed copy when it is there, else from the given file,
        // so uninstalling still works when only one of the two exists; `bytes` is read but not
        // written here.
        const std::string family = familyOf(there ? installed : options.fontFile, bytes);
        lines = unregisterUserFont(installed, family);
        std::error_code error;
        // remove returns false without setting `error` when the file is not there, so a missing
        // copy is no failure; only a set error code throws.
        if (std::filesystem::remove(installed, error)) {
            lines.push_back(removedText(installed));
        } else if (error) {
            throw removeError(installed, error.value());
        }
        // Nothing unregistered and nothing removed means the font was never installed, which is
        // refused rather than reported as done.
        if (lines.empty()) {
            throw PictorelError(fontNotInstalledText(family));
        }
    } else {
        // The bytes read here to check the family are the ones written below, so the file is read
        // only once.
        const std::string family = familyOf(options.fontFile, bytes);
        std::error_code error;
        // An existing folder leaves `error` clear; only a folder that cannot be made stops the
        // install before any file is written.
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw fileCreateError(folder, error.value());
        }
        OutputFolder(folder).writeFile(pathToUtf8(installed.filename()), bytes.data(),
                                       bytes.size());
        lines.push_back(fontCopiedText(family, installed));
        const std::vector<std::string> registered = registerUserFont(installed, family);
        lines.insert(lines.end(), registered.begin(), registered.end());
    }
    // The font cache is refreshed after either branch, and its line is printed last.
    lines.push_back(refreshUserFonts());
    const Console console(out);
    for (const std::string& line : lines) {
        console.note(line);
    }
    return exitSuccess;
}

}  // namespace pictorel
