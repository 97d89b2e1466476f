/*
 * Forwards each OutputFolder request to the system's Writer that openFolder makes, after the
 * portable checks: writeFile refuses names that are not plain, throwPlacingError sorts a placing
 * failure by its error number, and pathOf builds the path that messages show.
 */
#include "platform/OutputFile.h"

#include <cerrno>
#include <string>
#include <utility>

#include "platform/Errors.h"
#include "platform/FileNames.h"

namespace pictorel {

OutputFolder::OutputFolder(std::filesystem::path folder, FolderLink link)
    : m_path(std::move(folder)), m_system(openFolder(*this, link))
{
}

OutputFolder::~OutputFolder() = default;

void OutputFolder::writePlainFile(const std::string& name, const void* data, std::size_t size,
                                  Blank& blank)
{
    m_system->writeFile(name, data, size, blank);
}

OutputFolder::Blank OutputFolder::openBlank() const { return m_system->openBlank(); }

bool OutputFolder::mayHold(std::string_view name) const { return m_system->mayHold(name); }

const std::vector<std::string>* OutputFolder::plainFilesOnOpening() const
{
    return m_system->plainFilesOnOpening();
}

bool OutputFolder::isTemporaryName(std::string_view name)
{
    constexpr std::string_view prefix = ".pictorel-";
    constexpr std::string_view suffix = ".tmp";
    constexpr std::size_t serialDigits = 8;
    // Only 22 characters fit: 10 of prefix, 8 of serial, 4 of suffix.
    if (name.size() != prefix.size() + serialDigits + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return false;
    }
    const std::string_view serial = name.substr(prefix.size(), serialDigits);
    // Lower-case only, as "%08x" writes them; "ABCDEF00" is refused.
    return serial.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void throwPlacingError(const std::filesystem::path& file, int errorNumber)
{
    // The disk's and the folder's errors stay plain; any other error means only this name failed.
    switch (errorNumber) {
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
        case EROFS:
        case EIO:
        case EMFILE:
        case ENFILE:
        case ENOMEM:
            throw fileCreateError(file, errorNumber);
        default:
            throw NameTakenError(fileCreateError(file, errorNumber).what());
    }
}

void OutputFolder::writeFile(std::string_view name, const void* data, std::size_t size, Blank blank)
{
    if (!isPlainFileName(name)) {
        throw fileCreateError(pathOf(name), EINVAL);
    }
    // The writer may take the blank's descriptor; one it leaves is closed when this parameter
    // ends.
    writePlainFile(std::string(name), data, size, blank);
}

std::filesystem::path OutputFolder::pathOf(std::string_view name) const
{
    std::string text = pathToUtf8(m_path);
    text += static_cast<char>(std::filesystem::path::preferred_separator);
    for (const char c : name) {
        if (c == '\0') {
            // The UTF-8 bytes of U+FFFD.
            text += "\xEF\xBF\xBD";
        } else {
            text += c;
        }
    }
    return pathFromUtf8(text);
}

}  // namespace pictorel
