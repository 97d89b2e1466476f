/*
 * Tests the window's text helpers: the title taken from the program's path, the message for
 * whatever exception is being handled, mode captions carrying the chart's count, and the text
 * shown when no chart opens.
 */
#include "front/WindowText.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/Errors.h"

namespace pictorel {
namespace {

// This ASCII-only lowering is passed to applicationTitle; every other unit, surrogates included,
// passes through unchanged.
std::u16string lowerAscii(std::u16string_view text)
{
    std::u16string lower(text);
    for (char16_t& c : lower) {
        c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    }
    return lower;
}

// The folder ends at the system's separators: "\" only on Windows, where the
// window finds itself as "C:\...\Pictorel.exe".
TEST(WindowTextTest, TitleIsTheFileNameWithoutFolderAndEnding)
{
#ifdef _WIN32
    const std::u16string backslashed = u"Pictorel";
#else
    const std::u16string backslashed = u"C:\\programme\\pictorel";
#endif
    // Off Windows "\" is an ordinary character, so the first row keeps its whole path. Cut at the
    // first full stop it becomes C:\Programme\PICTOREL. With the first unit kept and the rest
    // lowered it becomes C:\programme\pictorel.
    const struct {
        std::u16string programFile;
        std::u16string title;
    } cases[] = {
        {u"C:\\Programme\\PICTOREL.EXE", backslashed},
        {u"C:/Programme/PICTOREL.EXE", u"Pictorel"},
        {u"/usr/bin/pictorel", u"pictorel"},
        {u"Pictorel", u"Pictorel"},
        {u"/opt/My.Tool.bin", u"My"},
        {u"/home/u/.hidden", u""},
        {u"/x/\U0001F600AB.exe", u"\U0001F600ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(applicationTitle(c.programFile, lowerAscii), c.title);
    }
}

TEST(WindowTextTest, FailureMessageOfEveryKind)
{
    const struct {
        const char* name;
        std::function<void()> fail;
        std::string message;
    } cases[] = {
        {"program's own", [] { throw PictorelError("Stream-Schreibfehler"); },
         "Stream-Schreibfehler"},
        {"out of memory", [] { throw std::bad_alloc(); }, "Nicht genug Arbeitsspeicher."},
        {"no std::exception", [] { throw 7; }, "Unbekannter Fehler"},
    };
    for (const auto& c : cases) {
        // currentFailureMessage is called inside catch (...), where it reads the exception being
        // handled; a thrown int gets the unknown-error text.
        try {
            c.fail();
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (...) {
            EXPECT_EQ(currentFailureMessage(), c.message) << c.name;
        }
    }
}

// The seed's wording stays; only the number is the chart's.
TEST(WindowTextTest, ModeCaptionsCarryTheChartsCount)
{
    // With the seed's own count (181 or 2623) the caption comes back unchanged. Any other count, 0
    // included, replaces the number. A caption with no number stays as it is.
    const struct {
        std::u16string_view caption;
        std::size_t count;
        std::u16string counted;
    } cases[] = {
        {ucs2ModeCaption, 184, u"UCS-2 (184 St\u00FCck, funktionieren \u00FCberall)"},
        {ucs4ModeCaption, 3786, u"UCS-4 (3786 St\u00FCck, ben\u00F6tigt TeaSpeak-Server)"},
        {ucs2ModeCaption, 181, ucs2ModeCaption},
        {ucs4ModeCaption, 2623, ucs4ModeCaption},
        {ucs2ModeCaption, 0, u"UCS-2 (0 St\u00FCck, funktionieren \u00FCberall)"},
        {u"ohne Zahl", 5, u"ohne Zahl"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countedModeCaption(c.caption, c.count), c.counted) << c.count;
    }
}

TEST(WindowTextTest, NoChartTextGivesTheReasonAndTheAddress)
{
    // The UTF-8 reason comes back as UTF-16 with a full stop, a blank line and the offer to
    // download or choose a file.
    EXPECT_EQ(noChartText("Datei /h/full-emoji-list.html kann nicht ge\xC3\xB6"
                          "ffnet werden"),
              u"Datei /h/full-emoji-list.html kann nicht ge\u00F6"
              u"ffnet werden.\n\n"
              u"Die Emoji-Tabelle kann jetzt heruntergeladen werden (etwa 90 MB von "
              u"https://unicode.org/emoji/charts/full-emoji-list.html), oder w\u00E4hlen Sie "
              u"eine gespeicherte Datei.");
}

}  // namespace
}  // namespace pictorel
