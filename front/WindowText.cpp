/*
 * Builds the text the window shows: its title from the program's file name, the mode caption with
 * a count, download progress, the no-chart offer and error dialog messages.
 * currentFailureMessage() turns whatever exception is being handled into a message. The other
 * functions here reach it through currentFailureDialogText(), and the window's export and chart
 * dialogs use it inside their catch handlers.
 */
#include "front/WindowText.h"

#include <exception>
#include <filesystem>
#include <new>

#include "pack/Chart.h"
#include "pack/ChartFetch.h"
#include "pack/Messages.h"
#include "platform/Errors.h"
#include "platform/ProgramPath.h"
#include "text/Encoding.h"
#include "text/Unicode.h"

namespace pictorel {

std::u16string applicationTitle(std::u16string_view programFile, LowerCase lowerCase)
{
    // The folder ends at the last separator the system knows: "/", and "\" on Windows too.
    const std::size_t separator =
        programFile.find_last_of(std::u16string{u'/', std::filesystem::path::preferred_separator});
    std::u16string_view name =
        separator == std::u16string_view::npos ? programFile : programFile.substr(separator + 1);
    // The name ends at its first dot, so "EMOJI.tool.exe" gives "EMOJI" before case is applied.
    name = name.substr(0, name.find(u'.'));
    if (name.empty()) {
        return {};
    }
    // The first character is kept as written, a surrogate pair whole, and the rest goes through
    // `lowerCase`: "EMOJI" becomes "Emoji".
    const bool pair = isHighSurrogate(name.front()) && name.size() > 1;
    const std::size_t first = pair ? 2 : 1;
    return std::u16string(name.substr(0, first)) + lowerCase(name.substr(first));
}

std::u16string countedModeCaption(std::u16string_view caption, std::size_t count)
{
    // The number is the first thing in the parentheses: "UCS-2" names the mode.
    const std::size_t open = caption.find(u'(');
    // The search starts at the parenthesis, so the 2 of "UCS-2" is never replaced. "UCS-2 (12
    // Emoji)" with 40 gives "UCS-2 (40 Emoji)", and a caption with no digits in parentheses is
    // returned unchanged.
    const std::size_t first =
        open == std::u16string_view::npos ? open : caption.find_first_of(u"0123456789", open);
    if (first == std::u16string_view::npos) {
        return std::u16string(caption);
    }
    const std::size_t end = caption.find_first_not_of(u"0123456789", first);
    return std::u16string(caption.substr(0, first)) + utf8ToUtf16(std::to_string(count)) +
           std::u16string(caption.substr(end));
}

std::u16string downloadProgressText(const FetchProgress& progress)
{
    return utf8ToUtf16(fetchProgressText(progress));
}

std::u16string noChartText(std::string_view failure)
{
    // The failure comes first with its closing period, then a blank line and the offer to download
    // from chartAddress() or to choose a saved file.
    return errorDialogText(utf8ToUtf16(failure)) +
           u"\n\nDie Emoji-Tabelle kann jetzt heruntergeladen werden (etwa 90 MB von " +
           utf8ToUtf16(chartAddress()) + u"), oder w\u00E4hlen Sie eine gespeicherte Datei.";
}

std::u16string runningApplicationTitle(LowerCase lowerCase)
{
    try {
        return applicationTitle(programPath().u16string(), lowerCase);
    } catch (const std::exception&) {
        return {};
    }
}

std::u16string errorDialogText(std::u16string_view message)
{
    std::u16string text(message);
    // A period is added only after a unit whose code is above '.': letters and digits get one,
    // while text ending in '.', '!' or ')' is kept as it is.
    if (!text.empty() && text.back() > u'.') {
        text += u'.';
    }
    return text;
}

std::string currentFailureMessage()
{
    try {
        // Rethrows the exception being handled, so this must only be called inside a catch
        // handler; with none, the language calls std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        // The core names the file; this is for what it could not catch.
        return outOfMemoryText;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unbekannter Fehler";
    }
}

std::u16string currentFailureDialogText()
{
    return errorDialogText(utf8ToUtf16(currentFailureMessage()));
}

}  // namespace pictorel
