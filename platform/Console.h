// The command line's arguments and standard streams.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TerminalText.h"

namespace pictorel {

// The arguments after the program's name, in UTF-8. On Windows they come from
// the wide command line, whatever the code page; `argv` is used elsewhere.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Makes stdout and stderr carry the program's UTF-8 text unchanged: on
// Windows in binary mode (LF stays LF on pipes and in files), with a console
// set to show UTF-8 and to follow the terminal's control sequences; the
// console gets its code page and modes back when the program ends, also on
// Ctrl+C. On POSIX systems a closed pipe no longer ends the program: output
// piped into `head` that has ended goes nowhere, and the pack is still
// written whole.
void prepareStandardStreams();

// Writes UTF-8 text to the stream: to a Windows console as UTF-16 text, so
// that no code page and no split write garbles a character; elsewhere its
// bytes as they are. False when writing fails.
bool writeText(std::FILE* stream, std::string_view text);

// Whether the stream goes to a terminal (a console on Windows).
bool isTerminal(std::FILE* stream);

// Whether the terminal acts on the sequence that clears the rest of the line
// (ESC [ K) rather than showing it: POSIX terminals do; a Windows console is
// tried once, as not every console takes such sequences.
bool terminalClearsLines(std::FILE* stream);

// The terminal's width in characters, 0 when the system does not tell it.
unsigned terminalColumns(std::FILE* stream);

// A stream the program's lines go to, written by writeText(). Chart text in
// them is escaped; a quiet console drops the notes and keeps the listings.
class Console {
public:
    explicit Console(std::FILE* stream, bool quiet = false) : m_stream(stream), m_quiet(quiet) {}

    // A listing, whatever the quiet: text whose chart text is escaped already.
    void list(std::string_view text) const { writeText(m_stream, text); }

    // One line, a file name's line end in it escaped too.
    void note(std::string_view line) const { notes(escapeControls(line) + "\n"); }

    // Lines whose chart text is escaped already.
    void notes(std::string_view text) const
    {
        if (!m_quiet) {
            writeText(m_stream, text);
        }
    }

private:
    std::FILE* m_stream;
    bool m_quiet;
};

}  // namespace pictorel
