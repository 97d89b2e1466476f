// What every window front end shows: its captions, its layout at 96 pixels
// per inch, and the rules of the error dialog.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pictorel {

struct FetchProgress;

inline constexpr char16_t windowCaption[] = u"Pictorel";
inline constexpr char16_t vendorLabelCaption[] = u"Satz:";
inline constexpr char16_t ucs2ModeCaption[] = u"UCS-2 (181 Stück, funktionieren überall)";
inline constexpr char16_t ucs4ModeCaption[] = u"UCS-4 (2623 Stück, benötigt TeaSpeak-Server)";
inline constexpr char16_t createButtonCaption[] = u"Erstellen";

// A mode's caption with the loaded chart's count in place of its number:
// "UCS-2 (184 Stück, funktionieren überall)" of ucs2ModeCaption and 184.
std::u16string countedModeCaption(std::u16string_view caption, std::size_t count);

// The dialog a window shows when it has no chart, and its three choices.
inline constexpr char16_t downloadChartCaption[] = u"Jetzt herunterladen";
inline constexpr char16_t chooseChartCaption[] = u"Datei wählen…";
inline constexpr char16_t quitCaption[] = u"Beenden";
// The file dialog's title and its one filter, as name and pattern.
inline constexpr char16_t chooseChartTitle[] = u"Emoji-Tabelle wählen";
inline constexpr char16_t chartFilterName[] = u"Emoji-Tabelle (*.html)";
inline constexpr char16_t chartFilterPattern[] = u"*.html";
// The download's dialog title; its text is downloadProgressText().
inline constexpr char16_t downloadingChartTitle[] = u"Emoji-Tabelle wird heruntergeladen";
inline constexpr char16_t cancelCaption[] = u"Abbrechen";

// The summary's button that opens the pack's folder.
inline constexpr char16_t openFolderCaption[] = u"Ordner öffnen";
// The question before a window closes during an export.
inline constexpr char16_t stopExportQuestion[] =
    u"Der Export läuft noch. Abbrechen und das Fenster schließen? Bereits geschriebene Dateien "
    u"bleiben vollständig.";

// fetchProgressText() in UTF-16: "12,3 MB von 90,1 MB, 4,2 MB/s, noch 0:19".
std::u16string downloadProgressText(const FetchProgress& progress);

// The no-chart dialog's text: why the chart could not be read (`failure`,
// UTF-8, as the error dialog would show it), then the address it is
// downloaded from and the choices.
std::u16string noChartText(std::string_view failure);

// The window's font: characters 11 pixels high at 96 pixels per inch (8 points).
inline constexpr char16_t windowFontFamily[] = u"Tahoma";
inline constexpr int windowFontPixels = 11;

// A control's place in the window's client area, in pixels at 96 pixels per inch.
struct ControlPlace {
    int left;
    int top;
    int width;
    int height;
};

inline constexpr int windowClientWidth = 272;
inline constexpr int windowClientHeight = 128;
inline constexpr ControlPlace vendorLabelPlace{8, 8, 25, 13};
inline constexpr ControlPlace vendorListPlace{8, 24, 256, 21};
inline constexpr ControlPlace ucs2ModePlace{8, 56, 256, 16};
inline constexpr ControlPlace ucs4ModePlace{8, 72, 256, 16};
inline constexpr ControlPlace createButtonPlace{100, 96, 72, 24};

// A toolkit's own lower-casing, which knows the whole of Unicode.
using LowerCase = std::u16string (*)(std::u16string_view text);

// The error dialog's title: the program file's name without its folder, cut
// at its first full stop, every character after the first (a surrogate pair
// counts as one) in lower case: "C:/x/PICTOREL.EXE" gives "Pictorel".
std::u16string applicationTitle(std::u16string_view programFile, LowerCase lowerCase);

// applicationTitle() of the running program's file; empty when the system
// does not tell it.
std::u16string runningApplicationTitle(LowerCase lowerCase);

// The error dialog's text: the message with a full stop appended when its
// last character is above U+002E.
std::u16string errorDialogText(std::u16string_view message);

// The message of the failure being handled, in UTF-8, as a handler shows it;
// German words for running out of memory and for a failure that is no
// std::exception. Call only inside a catch block.
std::string currentFailureMessage();

// The error dialog's text for the failure being handled: currentFailureMessage()
// in UTF-16 with errorDialogText()'s full stop. Call only inside a catch block.
std::u16string currentFailureDialogText();

}  // namespace pictorel
