// pictorel-cli run as a separate program on charts written by the tests.
#include <algorithm>
#include <cerrno>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <stb_image.h>
#include <stb_image_write.h>
#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "picture/PictureConversion.h"
#include "platform/Errors.h"
#include "platform/FileNames.h"
#include "platform/TerminalText.h"
#include "tests/support/ChartBuilder.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/Scratch.h"

namespace pictorel {
namespace {

using namespace pictorel::testing;

// A run's exit status, -1 until it is set, and the full text of its two streams.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Wraps text in single quotes for a POSIX shell, writing each quote inside as '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string quote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Column titles and the folders `export --all` names after them.
struct FolderCase {
    std::vector<std::string> titles;
    std::vector<std::string> folders;
};

class CliTest : public ::testing::Test {
protected:
    // Runs the program in the scratch folder, messages in the C locale,
    // after the shell command `setup` (a ulimit, say).
    CliRun runCli(const std::vector<std::string>& args, const std::string& program = PICTOREL_CLI,
                  const std::string& setup = "true") const
    {
        // Both streams go to files in the scratch folder; collect reads them and removes them.
        return collect(runProgram(program, args, scratch.root, outFile(), errFile(), setup));
    }

    // Runs the command line in this process, as the program's main does,
    // its two streams caught in files. For arguments that need no chart,
    // folder or terminal: the process's working folder is not the scratch one.
    CliRun runInProcess(const std::vector<std::string>& args) const
    {
        // Opened in binary mode so that the bytes compare exactly, with no line-end translation on
        // Windows.
        std::FILE* out = std::fopen(outFile().string().c_str(), "wb");
        std::FILE* err = std::fopen(errFile().string().c_str(), "wb");
        EXPECT_TRUE(out && err);
        // If either stream fails to open, the command line is not run and the status stays -1,
        // which no expected status matches.
        const int status = out && err ? runCommandLine(args, out, err) : -1;
        // Only the streams that did open are closed.
        for (std::FILE* stream : {out, err}) {
            if (stream) {
                std::fclose(stream);
            }
        }
        return collect(status);
    }

    // Dot-names in the scratch root. collect removes them after every run, so tests that check the
    // root's tree see only their own files.
    fs::path outFile() const { return scratch.root / ".stdout"; }
    fs::path errFile() const { return scratch.root / ".stderr"; }

    // The run's status and what it left in the two stream files, which go.
    CliRun collect(int status) const
    {
        // Read both streams before removing them; the status is kept as runProgram or
        // runCommandLine returned it.
        CliRun run{status, readAll(outFile()), readAll(errFile())};
        fs::remove(outFile());
        fs::remove(errFile());
        return run;
    }

    // Every case exported with --all into the folders it names, and no other.
    void expectFolders(std::span<const FolderCase> cases) const;

    // The default name is the file the program reads when no --chart is given, which several tests
    // rely on.
    void writeChart(const std::string& html, const std::string& name = "full-emoji-list.html") const
    {
        writeText(scratch.root / name, html);
    }

    // The folder holds exactly these pictures of the column and their mapping.
    static void expectPack(const fs::path& folder, int column,
                           const std::vector<std::string>& anchors)
    {
        // Only two anchors are known here: 263a gets its own expected text and any other anchor
        // the text of 1f600. So callers pass only these two.
        std::set<std::string> files{"emoticons.txt"};
        std::string mapping = "\xEF\xBB\xBF";
        for (const std::string& anchor : anchors) {
            files.insert(anchor + ".png");
            mapping += anchor + ".png = \"" +
                       (anchor == "263a" ? "\xE2\x98\xBA" : "\xF0\x9F\x98\x80") + "\"\r\n";
            EXPECT_EQ(readAll(folder / (anchor + ".png")), pictureBytes(anchor, column));
        }
        // tree lists every entry, so the folder may hold nothing beyond the pictures and
        // emoticons.txt.
        EXPECT_EQ(tree(folder), files);
        EXPECT_EQ(readAll(folder / "emoticons.txt"), mapping);
    }

    Scratch scratch;
};

// Two rows with a picture in each of two columns. 1f600 lies beyond UCS-2, so an export in ucs2
// mode writes only 263a and counts one as left out by the mode.
const std::string twoRows = pictureRow("263a", 2) + pictureRow("1f600", 2);

const std::string listPage = PICTOREL_FIXTURES "/skin-tones/full-emoji-list.html";
const std::string modifiersPage = PICTOREL_FIXTURES "/skin-tones/full-emoji-modifiers.html";

// Looks only at the folder's top level. png = true picks the .png names, false every other entry,
// folders included.
std::set<std::string> filesEndingIn(const fs::path& folder, bool png)
{
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if ((entry.path().extension() == ".png") == png) {
            files.insert(entry.path().filename().string());
        }
    }
    return files;
}

std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

// The stb_image_write callback: appends each chunk of the encoded PNG to the std::string passed as
// context.
void appendBytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
}

// Encodes a square RGBA picture of `side` pixels whose rows lie side * 4 bytes apart, so `pixels`
// must hold side * side * 4 bytes.
std::string pngOf(int side, const std::vector<unsigned char>& pixels)
{
    std::string png;
    EXPECT_TRUE(stbi_write_png_to_func(&appendBytes, &png, side, side, 4, pixels.data(), side * 4));
    return png;
}

std::string pngOfSide(int side)
{
    // Every channel of every pixel is 0x80, so all pixels are alike and only the side matters to
    // the tests that use it.
    return pngOf(side, std::vector<unsigned char>(static_cast<std::size_t>(side) * side * 4, 0x80));
}

TEST_F(CliTest, HelpAndWrongUsage)
{
    const CliRun help = runCli({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(help.out.rfind("Aufruf:\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    // --help after other arguments, or given as -h, prints the same text as a lone --help.
    EXPECT_EQ(runInProcess({"export", "--vendor", "0", "--help"}).out, help.out);
    EXPECT_EQ(runInProcess({"-h"}).out, help.out);
    // Where the chart comes from, and the exit codes.
    for (const char* part : {"https://unicode.org/emoji/charts/full-emoji-list.html",
                             "https://unicode.org/emoji/charts/full-emoji-modifiers.html",
                             "pictorel-cli fetch l\u00E4dt sie", "Exit-Status:\n  0  fertig\n"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    const CliRun version = runInProcess({"--version"});
    EXPECT_EQ(version.status, 0);
    // --version starts with the program's name and carries a line on its licence.
    EXPECT_EQ(version.out.rfind("pictorel-cli ", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("\nLizenz: MIT "), std::string::npos) << version.out;

    // One line naming what is wrong, then the pointer to --help. Checked in
    // this process, and for a few rows as the program too: its exit status,
    // and the message on standard error alone.
    const struct {
        // The words after the program's name.
        std::vector<std::string> args;
        // The line expected on standard error, before the pointer to --help.
        std::string message;
        // Also run as the separate program, whose status and streams must match those of the
        // in-process run.
        bool asProgram = false;
    } wrong[] = {
        {{}, "Befehl fehlt (vendors, export, fetch oder font-install).", true},
        {{"convert"},
         "Unbekannter Befehl \"convert\" (erlaubt: vendors, export, fetch, font-install).",
         true},
        {{"export"}, "export braucht --vendor oder --all."},
        {{"font-install"}, "font-install braucht eine Schriftdatei."},
        {{"font-install", "a.ttf", "b.ttf"}, "Unerwartetes Argument \"b.ttf\"."},
        {{"font-install", "a.ttf", "--uninstall=yes"},
         "Option --uninstall nimmt keinen Wert (--uninstall=yes)."},
        {{"export", "--vendor", "0", "--all"}, "--vendor und --all schließen einander aus."},
        {{"export", "--vendor=", "--all"}, "--vendor und --all schließen einander aus."},
        {{"export", "--vendor"}, "Option --vendor braucht einen Wert."},
        // The next option is no value, and what was meant as its value no
        // command (an empty one made the parser loop).
        {{"export", "--vendor", "--help"}, "Option --vendor braucht einen Wert."},
        {{"export", "--vendor", "--size", ""}, "Option --vendor braucht einen Wert."},
        {{"export", "--vendor", "--size", "", "--mode", "ucs4"},
         "Option --vendor braucht einen Wert."},
        {{"export", "--all", "--mode", "--mode", "", "--out=x"},
         "Option --mode braucht einen Wert."},
        {{"export", "--all", "--out", "--size=32", ""}, "Option --out braucht einen Wert."},
        {{"export", "--all", "--name", "-", "", "--all"}, "Unerwartetes Argument \"\"."},
        {{"--completion", "--help"}, "Option --completion braucht einen Wert."},
        {{"export", "--vendor", "0", "--mode", "utf8"},
         "Ungültiger Wert \"utf8\" für --mode (erlaubt: ucs2, ucs4)."},
        {{"export", "--vendor", "0", "--bogus"}, "Unbekannte Option --bogus.", true},
        {{"export", "--vendor", "0", "-x=1"}, "Unbekannte Option -x."},
        {{"export", "--all=yes"}, "Option --all nimmt keinen Wert (--all=yes)."},
        {{"vendors", "--vendor", "0"}, "Option --vendor gibt es für vendors nicht."},
        {{"--chart", "a", "vendors"}, "Option --chart muss nach dem Befehl stehen."},
        {{"--all"}, "Option --all muss nach dem Befehl stehen."},
        {{"--mode", "ucs4"}, "Option --mode muss nach dem Befehl stehen."},
        {{"export", "--all", "extra"}, "Unerwartetes Argument \"extra\"."},
        {{"export", "--all", "vendors"}, "Unerwartetes Argument \"vendors\"."},
        // A value option given several times takes one word each time.
        {{"export", "--vendor", "goog", "extra"}, "Unerwartetes Argument \"extra\"."},
        {{"export", "--all", "--size", "32", "40"}, "Unerwartetes Argument \"40\"."},
        {{"export", "--all", "--chart", "a", "b"}, "Unerwartetes Argument \"b\"."},
        {{"--completion"}, "Option --completion braucht einen Wert."},
        {{"export", "", "--all"}, "Unerwartetes Argument \"\"."},
        {{"export", "--all", "", "--out=x"}, "Unerwartetes Argument \"\"."},
        {{"export", "--vendor", "0", "--mode", "ucs2", "--mode", "ucs4"},
         "Option --mode ist mehrfach angegeben."},
        {{"vendors", "--chart", "a", "--chart=b"}, "Option --chart ist mehrfach angegeben."},
        {{"export", "--all", "--out", "a", "--out", "a"}, "Option --out ist mehrfach angegeben."},
        {{"export", "--vendor", "0", "--format", "pidgin,smilies"},
         "Unbekanntes Format \"smilies\" für --format (erlaubt: emoticons, pidgin, psi, adium, "
         "mattermost, json, html, font)."},
        {{"export", "--vendor", "0", "--format="},
         "Unbekanntes Format \"\" für --format (erlaubt: emoticons, pidgin, psi, adium, "
         "mattermost, json, html, font)."},
        {{"export", "--vendor", "0", "--size", "32", "--size", "8"},
         "Ungültiger Wert \"8\" für --size (erlaubt: 16 bis 512)."},
        {{"export", "--vendor", "0", "--size=513"},
         "Ungültiger Wert \"513\" für --size (erlaubt: 16 bis 512)."},
        {{"export", "--vendor", "0", "--size", "32px"},
         "Ungültiger Wert \"32px\" für --size (erlaubt: 16 bis 512)."},
        {{"export", "--vendor", "0", "--skin-tones", "x"},
         "Ungültiger Wert \"x\" für --skin-tones (erlaubt: all, none)."},
        {{"export", "--vendor", "0", "--report="}, "Option --report braucht einen Dateinamen."},
        {{"export", "--vendor", "0", "--png=1"}, "Option --png nimmt keinen Wert (--png=1)."},
        {{"vendors", "--size", "32"}, "Option --size gibt es für vendors nicht."},
        {{"export", "--all", "--size"}, "Option --size braucht einen Wert."},
        {{"export", "--all", "--size", "32", "--filter", "gauss"},
         "Ungültiger Wert \"gauss\" für --filter (erlaubt: box, lanczos3, mitchell)."},
        {{"export", "--all", "--filter", "lanczos3"}, "Option --filter braucht --size."},
        {{"export", "--all", "--size", "32", "--filter", "box", "--filter=box"},
         "Option --filter ist mehrfach angegeben."},
        {{"export", "--all", "--format", "json", "--format", "json"},
         "Option --format ist mehrfach angegeben."},
        {{"export", "--all", "--skin-tones", "all", "--skin-tones", "none"},
         "Option --skin-tones ist mehrfach angegeben."},
        {{"export", "--all", "--report", "a", "--report=b"},
         "Option --report ist mehrfach angegeben."},
        {{"export", "--vendor", "0", "--vendor", "1", "--all"},
         "--vendor und --all schließen einander aus."},
        {{"export", "--all", "--out="}, "Option --out braucht einen Ordnernamen."},
        {{"export", "--all", "--quiet", "--progress"},
         "--quiet und --progress schließen einander aus."},
        {{"export", "--all", "--name"}, "Option --name braucht einen Wert."},
        {{"--completion", "zsh"}, "Ungültiger Wert \"zsh\" für --completion (erlaubt: bash)."},
    };
    // Every wrong use exits with status 2 and writes its message plus the --help pointer to
    // standard error, and nothing to standard output.
    for (const auto& c : wrong) {
        std::vector<CliRun> runs = {runInProcess(c.args)};
        if (c.asProgram) {
            runs.push_back(runCli(c.args));
        }
        for (const CliRun& run : runs) {
            EXPECT_EQ(run.status, 2) << ::testing::PrintToString(c.args);
            EXPECT_EQ(run.err, c.message + "\nMehr dazu: pictorel-cli --help\n");
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST(CommandLineTest, RefusesAnArgumentHoldingNul)
{
    // Only a caller in the same process can pass one: the parser read it cut
    // short, and looped on some of these.
    using namespace std::string_literals;
    const std::vector<std::vector<std::string>> cases = {
        {"export", "\0x"s, "--report"},
        {"export", "\0"s, "--out", "--out=\0"s, "--all"},
        {"export", "\0x"s, "--version", "bash", "-", "\0x"s},
        {"export", "--all", "--out=x\0y"s},
        {"export\0"s, "--all"},
    };
    for (const std::vector<std::string>& args : cases) {
        // The message names the first argument that holds a NUL, escaped with escapeControls.
        // Every case holds at least one, so the iterator that find_if returns can be dereferenced.
        const std::string bad = *std::find_if(args.begin(), args.end(), [](const std::string& arg) {
            return arg.find('\0') != std::string::npos;
        });
        EXPECT_THROW_MESSAGE(parseCommandLine(args), UsageError,
                             "Argument \"" + escapeControls(bad) + "\" enthält ein Nullzeichen.");
    }
}

TEST(CommandLineTest, ChatFormatsDefaultToEveryEmojiAtTheClientsSize)
{
    const struct {
        std::vector<std::string> given;
        bool ucs4;
        std::vector<int> sizes;
    } cases[] = {
        {{}, false, {}},
        {{"--format", "emoticons,json,html"}, false, {}},
        {{"--format", "pidgin"}, true, {24}},
        {{"--format", "psi,mattermost"}, true, {24}},
        {{"--format", "mattermost"}, true, {64}},
        {{"--format", "adium", "--mode", "ucs2"}, false, {24}},
        {{"--format", "pidgin", "--size", "16", "--size", "32"}, true, {16, 32}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"export", "--vendor", "0"};
        args.insert(args.end(), c.given.begin(), c.given.end());
        // parseCommandLine runs without a chart, so only the options' own defaults are checked
        // here.
        const CommandLineOptions options = parseCommandLine(args);
        // Chat formats switch the mode to UCS-4 and choose a size unless one is given: 24 for
        // pidgin, psi or adium, 64 for mattermost alone, and 24 when psi and mattermost come
        // together. An explicit --mode ucs2 keeps UCS-2, and the --size values given replace the
        // default.
        EXPECT_EQ(options.ucs4, c.ucs4) << args.back();
        EXPECT_EQ(options.sizes, c.sizes) << args.back();
    }
}

TEST_F(CliTest, CompletionOffersEveryOptionOfTheHelp)
{
    PICTOREL_SKIP_ON_WINDOWS("bash completion, checked by bash");
    // The script is written to a file and read by bash, not run in this process.
    const CliRun script = runCli({"--completion", "bash"});
    EXPECT_EQ(script.status, 0);
    writeText(scratch.root / "completion.bash", script.out);
    // bash -n only parses the script, so a syntax error fails here without anything being run.
    EXPECT_EQ(runShell("bash -n " + quote((scratch.root / "completion.bash").string())), 0);
    const std::string help = runCli({"--help"}).out;
    // Each help line indented by two spaces and starting with -- names an option. The name runs to
    // the next space or line end and must appear after a space in the script.
    for (std::size_t at = help.find("  --"); at != std::string::npos;
         at = help.find("  --", at + 1)) {
        const std::string option = help.substr(at + 2, help.find_first_of(" \n", at + 2) - at - 2);
        EXPECT_NE(script.out.find(" " + option), std::string::npos) << option;
    }
    // --mode completes from its two values, and the completion function is registered for the
    // program's name.
    EXPECT_NE(script.out.find("--mode) _pictorel_cli_list \"ucs2 ucs4\""), std::string::npos);
    EXPECT_NE(script.out.find("complete -F _pictorel_cli pictorel-cli"), std::string::npos);
}

TEST(CommandLineTest, ManualPageFollowsTheOptionTable)
{
    const std::string page = manualPage();
    // The German sections, in this order.
    std::size_t at = 0;
    for (const char* section : {".SH BEZEICHNUNG\n",
                                ".SH \xC3\x9C"
                                "BERSICHT\n",
                                ".SH BESCHREIBUNG\n", ".SH OPTIONEN\n", ".SH BEISPIELE\n",
                                ".SH EXIT\\-STATUS\n", ".SH SIEHE AUCH\n"}) {
        const std::size_t found = page.find(section, at);
        EXPECT_NE(found, std::string::npos) << section;
        at = found == std::string::npos ? at : found;
    }
    // Every option of the help, each synopsis line a line of its own.
    const std::string help = commandLineHelp();
    for (std::size_t option = help.find("  --"); option != std::string::npos;
         option = help.find("  --", option + 1)) {
        // option + 4 skips the two spaces and the two dashes, so the name has no leading dashes.
        const std::string name =
            help.substr(option + 4, help.find_first_of(" \n", option + 4) - option - 4);
        if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") != std::string::npos) {
            continue;  // an option named inside a description
        }
        // roff needs every hyphen written as \-, so skin-tones is looked for as .TP, then
        // \fB\-\-skin\-tones\fR.
        std::string roffName;
        for (const char c : name) {
            roffName += c == '-' ? std::string("\\-") : std::string(1, c);
        }
        EXPECT_NE(page.find(".TP\n\\fB\\-\\-" + roffName + "\\fR"), std::string::npos) << name;
    }
    // A synopsis line stands on its own line, with its hyphens escaped the same way.
    EXPECT_NE(page.find("\npictorel\\-cli vendors [\\-\\-chart DATEI]\n"), std::string::npos);
}

TEST_F(CliTest, CompletionInBash)
{
    PICTOREL_SKIP_ON_WINDOWS("bash completion, run by bash");
    writeText(scratch.root / "completion.bash", runCli({"--completion", "bash"}).out);
    // Two charts with different titles: the default one in the working folder, and "my
    // chart.html", whose name has a space.
    writeChart(chart({"Appl", "Goog"}, twoRows));
    writeChart(chart({"Twtr"}, twoRows), "my chart.html");
    // A file named * makes a pattern that was expanded show up as extra replies.
    writeText(scratch.root / "*", "");
    fs::create_directories(scratch.root / "my folder");
    const struct {
        std::vector<std::string> words;  // after the program's name; the last one is completed
        std::string replies;             // one per line
    } cases[] = {
        {{"ex"}, "export\n"},
        {{"--comp"}, "--completion\n"},
        {{"--completion", ""}, "bash\n"},
        {{"export", "--pr"}, "--preview\n--progress\n--prune\n"},
        {{"export", "--mode", ""}, "ucs2\nucs4\n"},
        {{"export", "--format", "emoticons,p"}, "emoticons,pidgin\nemoticons,psi\n"},
        // The titles of the chart in the current folder, or of the one named.
        {{"export", "--vendor", ""}, "Appl\nGoog\n"},
        {{"export", "--vendor", "Appl,G"}, "Appl,Goog\n"},
        {{"export", "--chart", "my chart.html", "--vendor", ""}, "Twtr\n"},
        // File names with spaces stay whole; "*" is a name, not a pattern.
        {{"export", "--chart", "my"}, "my chart.html\nmy folder\n"},
        {{"export", "--chart", "*"}, "*\n"},
        {{"export", "--out", "m"}, "my folder\n"},
    };
    for (const auto& c : cases) {
        // COMP_WORDS holds the program and the quoted words, and COMP_CWORD is the index of the
        // last one. The program is index 0, so that index equals c.words.size(): export, --mode,
        // "" gives 3.
        std::string words = quote(PICTOREL_CLI);
        for (const std::string& word : c.words) {
            words += " " + quote(word);
        }
        const fs::path replies = scratch.root / "replies.txt";
        // The script runs the completion function in the scratch folder and prints its replies one
        // per line, sorted in the C locale, into replies.txt.
        const std::string script =
            "cd " + quote(scratch.root.string()) + " && . ./completion.bash && COMP_WORDS=(" +
            words + ") && COMP_CWORD=" + std::to_string(c.words.size()) +
            " && _pictorel_cli && printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort >" +
            quote(replies.string());
        // The script is quoted twice: the words are quoted inside it, and the whole script is
        // quoted as bash -c's argument.
        EXPECT_EQ(runShell("bash -c " + quote(script)), 0) << words;
        EXPECT_EQ(readAll(replies), c.replies) << words;
    }
}

TEST_F(CliTest, VendorsListsTheColumns)
{
    // A title's control characters reach the terminal escaped.
    writeChart(chart({"Appl", "G&#246;g", "", "\x1B]0;x\x07&#x9B;"}, twoRows));
    const CliRun run = runCli({"vendors"});
    EXPECT_EQ(run.status, 0) << run.err;
    // A known title is followed by its vendor.
    EXPECT_EQ(run.out, "0\tAppl\tApple\n1\tG\xC3\xB6g\n2\t\n3\t\\x1B]0;x\\x07\\u009B\n");

    writeChart("<table><tr><td>no vendors here</td></tr></table>", "plain.html");
    const CliRun none = runCli({"vendors", "--chart", "plain.html"});
    // A chart without a vendor column ends with status 1 and the discovery message on standard
    // error.
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err.rfind("Keine Herstellerspalten", 0), 0u) << none.err;

    const CliRun missing = runCli({"vendors", "--chart=missing.html"});
    EXPECT_EQ(missing.status, 1);
    // A missing chart's message adds to the open error where the chart comes from and how to get
    // it.
    EXPECT_EQ(
        missing.err,
        "Datei " + (scratch.root / "missing.html").string() +
            " kann nicht geöffnet werden. Datei oder Ordner nicht vorhanden. Die Emoji-Tabelle ist "
            "Unicodes Seite \"Full Emoji List\" "
            "(https://unicode.org/emoji/charts/full-emoji-list.html): pictorel-cli fetch lädt "
            "sie herunter (oder im Browser als HTML speichern); dazu passt die Seite mit den "
            "Hautfarben "
            "(https://unicode.org/emoji/charts/full-emoji-modifiers.html).\n");
}

TEST_F(CliTest, ChartFromStandardInput)
{
    PICTOREL_SKIP_ON_WINDOWS("the pipe is made by a POSIX shell");
    writeChart(chart({"Appl", "Goog"}, twoRows), "piped.html");
    const fs::path listed = scratch.root / "listed.txt";
    // cat pipes the chart in, and --chart - reads standard input instead of a file.
    const std::string cli =
        "cd " + quote(scratch.root.string()) + " && cat piped.html | " + quote(PICTOREL_CLI);
    EXPECT_EQ(runShell(cli + " vendors --chart - >" + quote(listed.string())), 0);
    EXPECT_EQ(readAll(listed), "0\tAppl\tApple\n1\tGoog\tGoogle\n");
    // goog in lower case picks the Goog column by its title, index 1, and ucs4 writes both rows.
    EXPECT_EQ(runShell(cli + " export --chart - --vendor goog --mode ucs4 --out out --quiet"), 0);
    expectPack(scratch.root / "out", 1, {"263a", "1f600"});
}

TEST_F(CliTest, PruneRemovesOnlyAnEarlierExportsPictures)
{
    writeChart(chart({"Appl", "Goog"}, twoRows));
    const fs::path out = scratch.root / "out";
    // An earlier export's picture, and what is no picture of a pack however
    // it is named: other names, a folder, a link, a picture's name in capitals.
    std::vector<std::string> kept = {"notes.txt", "1f44d.png.bak", "smile.png", "icon.png",
                                     "1f44d_.png"};
#ifndef _WIN32
    // Windows' names ignore case: there these are the earlier picture itself.
    kept.insert(kept.end(), {"1f44d.PNG", "1F44D.png"});
#endif
    // Plants two pictures of an earlier export, the files that must stay, a folder and a symbolic
    // link with picture names, and the file the link leads to outside the folder. A symlink that
    // cannot be made is ignored, and the link's checks then hold anyway.
    const auto plant = [&] {
        fs::create_directories(out);
        writeText(out / "1f44d.png", "old");
        writeText(out / "1f3fb_1f44d.png", "old");
        for (const std::string& name : kept) {
            writeText(out / name, "mine");
        }
        fs::create_directories(out / "1f60a.png");
        writeText(scratch.root / "elsewhere.png", "mine");
        std::error_code ignored;
        fs::create_symlink(scratch.root / "elsewhere.png", out / "1f60b.png", ignored);
    };
    plant();
    const std::vector<std::string> args = {"export", "--vendor", "0",         "--mode",
                                           "ucs4",   "--out",    out.string()};
    // Without --prune the export only counts what it would remove: 2, the two old pictures. The
    // folder and the link named like pictures are not among them.
    const CliRun told = runCli(args);
    EXPECT_EQ(told.status, 0) << told.err;
    EXPECT_NE(told.out.find("liegen noch 2 Bilder, die das Paket nicht nennt (wohl von einem "
                            "früheren Export); --prune entfernt sie."),
              std::string::npos)
        << told.out;
    // Counting alone leaves the old picture in place.
    EXPECT_TRUE(fs::exists(out / "1f44d.png"));

    std::vector<std::string> pruning = args;
    pruning.push_back("--prune");
    // With --prune exactly those two files go, while the folder and the file the link leads to
    // stay.
    const CliRun pruned = runCli(pruning);
    EXPECT_EQ(pruned.status, 0) << pruned.err;
    EXPECT_NE(pruned.out.find("2 Bilder eines früheren Exports entfernt."), std::string::npos)
        << pruned.out;
    EXPECT_FALSE(fs::exists(out / "1f44d.png"));
    EXPECT_FALSE(fs::exists(out / "1f3fb_1f44d.png"));
    for (const std::string& name : kept) {
        EXPECT_EQ(readAll(out / name), "mine") << name;
    }
    EXPECT_TRUE(fs::is_directory(out / "1f60a.png"));
    EXPECT_EQ(readAll(scratch.root / "elsewhere.png"), "mine");
    // The pack itself is whole, and nothing is left to say the next time.
    EXPECT_EQ(readAll(out / "263a.png"), pictureBytes("263a", 0));
    // A third pruning run finds nothing to remove, so its output says nothing about an earlier
    // export.
    EXPECT_EQ(runCli(pruning).out.find("Export"), std::string::npos);
}

TEST_F(CliTest, ExportOneColumn)
{
    writeChart(chart({"Appl", "Goog"}, twoRows), "chart.html");
    struct Case {
        std::vector<std::string> Args;
        int column;
        std::vector<std::string> anchors;
    };
    // --vendor takes an index with any number of leading zeros, a title or a vendor name in any
    // letter case, or a comma list that names one column several ways.
    const Case cases[] = {
        {{"--vendor", "1"}, 1, {"263a"}},
        {{"--vendor", "Goog", "--mode", "ucs4"}, 1, {"263a", "1f600"}},
        {{"--vendor=0", "--mode=ucs4"}, 0, {"263a", "1f600"}},
        {{"--vendor", "00000000001"}, 1, {"263a"}},
        {{"--vendor", "Google"}, 1, {"263a"}},
        {{"--vendor", "apple", "--mode", "ucs4"}, 0, {"263a", "1f600"}},
        {{"--vendor", "GOOG,1,google"}, 1, {"263a"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new folder per case under new/, so that each run reports making its folder.
        const fs::path out = scratch.root / "new" / std::to_string(n++);
        std::vector<std::string> args = {"export", "--chart", "chart.html", "--out", out.string()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        // What the mode left out is said too.
        EXPECT_EQ(run.out,
                  "Ordner " + out.string() + " angelegt.\n" + (c.column ? "Goog" : "Appl") + ": " +
                      std::to_string(c.anchors.size()) + " Bilder nach " + out.string() +
                      " geschrieben. Ausgelassen: " + std::to_string(2 - c.anchors.size()) +
                      " durch den Modus, 0 durch die Hautfarbe, 0 ohne Bild; 0 Dateinamen "
                      "doppelt vergeben, 0 nicht umwandelbar.\n");
        expectPack(out, c.column, c.anchors);
    }
}

TEST_F(CliTest, ExportFailures)
{
    // Column 0 of the third row has a src that cannot be decoded; every case here ends with status
    // 1.
    writeChart(chart({"Appl", "Goog"}, twoRows + row("2600", {"<img src='short'>"})));
    const fs::path out = scratch.root / "out";
    const std::string vendors = " Mehr dazu: pictorel-cli vendors\n";
    // An index out of range is quoted as given, with the column count and the valid range. An
    // unknown title lists the valid titles with their vendors, and one unknown name in a list
    // fails the whole command.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--vendor", "2"},
         "Herstellerspalte 2 gibt es nicht; die Tabelle hat 2 Herstellerspalten (0 bis 1)." +
             vendors},
        {{"--vendor", "0002"},
         "Herstellerspalte 0002 gibt es nicht; die Tabelle hat 2 Herstellerspalten (0 bis 1)." +
             vendors},
        {{"--vendor", "Twtr"},
         "Herstellerspalte \"Twtr\" gibt es nicht. Gültig sind: \"Appl\" (Apple), \"Goog\" "
         "(Google)." +
             vendors},
        {{"--vendor", "Goog,Twtr", "--format", "json"},
         "Herstellerspalte \"Twtr\" gibt es nicht. Gültig sind: \"Appl\" (Apple), \"Goog\" "
         "(Google)." +
             vendors},
        // The bad row is left out and named; the rest of the pack is written.
        {{"--vendor", "0"}, "1 Bild konnte nicht umgewandelt werden.\n"},
    };
    for (const auto& [args, message] : cases) {
        std::vector<std::string> all = {"export", "--out", out.string()};
        all.insert(all.end(), args.begin(), args.end());
        const CliRun run = runCli(all);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, message);
    }
}

TEST_F(CliTest, ExportAllColumnsIntoSafeFolders)
{
    // A slash becomes _, and an empty or dot-only title becomes Spalte with its column index. A
    // taken name gets the column index in parentheses, or the next free number when that is taken
    // too: the third A, at index 2, finds A (2) already used and becomes A (3).
    const FolderCase cases[] = {
        {{"Appl", "A/B", "", "..", "Appl"}, {"Appl", "A_B", "Spalte 2", "Spalte 3", "Appl (4)"}},
        // A name made for a taken one is never one taken already.
        {{"A", "A (2)", "A", "", ".", "..", "/", "_", "Spalte 3"},
         {"A", "A (2)", "A (3)", "Spalte 3", "Spalte 4", "Spalte 5", "_", "_ (7)", "Spalte 3 (8)"}},
    };
    expectFolders(cases);
}

TEST_F(CliTest, ExportAllCutsLongTitlesToAFolderName)
{
    // Long titles are cut to the 255 bytes a folder name may have, on a
    // character's boundary, and stay apart, also where a cut ends in a dot
    // or space, which Windows drops from a name.
    const std::string x251(251, 'x');
    const std::string x254(254, 'x');
    const std::vector<std::string> dotOrSpace = {x254 + ". a", x254 + ". b", x254 + " c"};
    // The second 300-x title becomes 251 x plus " (1)", 255 bytes in all. The ä titles are cut
    // after 127 two-byte characters, 254 bytes, since a 128th would pass 255. On Windows the
    // dot-ended cut ends in _ instead, and the other two names get numbers.
    const FolderCase cases[] = {
        {{std::string(300, 'x'), std::string(300, 'x'), repeated("&#228;", 150)},
         {std::string(255, 'x'), x251 + " (1)", repeated("\u00E4", 127)}},
        {dotOrSpace, onWindows ? std::vector<std::string>{x254 + "_", x251 + " (1)", x251 + " (2)"}
                               : std::vector<std::string>{x254 + ".", x251 + " (1)", x254 + " "}},
    };
    expectFolders(cases);
}

void CliTest::expectFolders(std::span<const FolderCase> cases) const
{
    // Each case goes to its own pack-N folder, with the chart rewritten under the default name.
    int folder = 0;
    for (const FolderCase& c : cases) {
        const int columns = static_cast<int>(c.titles.size());
        writeChart(chart(c.titles, pictureRow("263a", columns)));
        const std::string out = "pack-" + std::to_string(++folder);
        // Read back past MAX_PATH.
        const fs::path pack = longPathForm(scratch.root / out);
        const CliRun run = runCli({"export", "--all", "--out", out});
        EXPECT_EQ(run.status, 0) << run.err;
        for (int k = 0; k < columns; ++k) {
            // Column k's folder must hold the picture bytes of column k, so a swap between folders
            // fails.
            expectPack(pack / pathFromUtf8(c.folders[k]), k, {"263a"});
        }
        std::set<std::string> top;
        // tree lists nested entries with '/', so the entries without one are the top level, which
        // must be exactly the expected folders.
        for (const std::string& entry : tree(pack)) {
            if (entry.find('/') == std::string::npos) {
                top.insert(entry);
            }
        }
        EXPECT_EQ(top, std::set<std::string>(c.folders.begin(), c.folders.end()));
    }
}

// Windows' own path forms lead where they say: "\\?\" (past MAX_PATH) and
// "\\.\". A device name in an output's path is refused before anything is
// made.
TEST_F(CliTest, WindowsPathFormsAndDeviceNames)
{
    if (!onWindows) {
        GTEST_SKIP() << "Such path forms and device names are Windows' own.";
    }
    writeChart(chart({"Appl", "Goog"}, twoRows));
    // Both prefixes lead to the same out folder and report file in the scratch root; each is
    // removed before the next prefix.
    for (const std::string prefix : {"\\\\?\\", "\\\\.\\"}) {
        SCOPED_TRACE(prefix);
        const std::string out = prefix + pathToUtf8(scratch.root / "out");
        const std::string report = prefix + pathToUtf8(scratch.root / "report.json");
        const CliRun run = runCli({"export", "--vendor", "Goog", "--out", out, "--report", report});
        EXPECT_EQ(run.status, 0) << run.err;
        // The summary names the output as it was given, prefix included.
        EXPECT_NE(run.out.find("Goog: 1 Bilder nach " + out + " geschrieben."), std::string::npos)
            << run.out;
        expectPack(scratch.root / "out", 1, {"263a"});
        EXPECT_TRUE(readAll(scratch.root / "report.json").starts_with("{")) << run.err;
        fs::remove_all(scratch.root / "out");
        fs::remove(scratch.root / "report.json");
    }
    // device is the name the message quotes; path is the whole --out when the device is one part
    // in the middle of it, and otherwise empty and left out of the message.
    const struct {
        std::vector<std::string> args;
        std::string device, path;
    } refused[] = {
        {{"--out", "NUL"}, "NUL", ""},
        {{"--out", "aux.txt"}, "aux.txt", ""},
        {{"--out", "pack\\CONOUT$\\x"}, "CONOUT$", "pack\\CONOUT$\\x"},
        {{"--out", "pack", "--report", "con"}, "con", ""},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.device);
        std::vector<std::string> args = {"export", "--vendor", "Goog"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "\"" + c.device +
                      "\" ist unter Windows ein Ger\u00E4tename und kann keine Ausgabe sein" +
                      (c.path.empty() ? "" : " (" + c.path + ")") +
                      "; nichts wurde geschrieben.\n");
        // Only the chart is in the root, so the refusal came before any folder or report was made.
        EXPECT_EQ(tree(scratch.root), std::set<std::string>{"full-emoji-list.html"});
    }
}

TEST_F(CliTest, ExportAllLeavesOutAColumnWhoseFolderCannotBeMade)
{
    writeChart(chart({"Appl", "Goog", "Twtr"}, pictureRow("263a", 3)));
    fs::create_directory(scratch.root / "elsewhere");
    const fs::path out = scratch.root / "out";
    const auto columnLine = [&](const std::string& title) {
        return "Ordner " + (out / title).string() + " angelegt.\n" + title + ": 1 Bilder nach " +
               (out / title).string() +
               " geschrieben. Ausgelassen: 0 durch den Modus, 0 durch die Hautfarbe, 0 ohne "
               "Bild; 0 Dateinamen doppelt vergeben, 0 nicht umwandelbar.\n";
    };
    // The message for Goog, whose place is taken either by a file or by a link to another folder.
    const std::string refused = "Ordner \"" + (out / "Goog").string() +
                                "\" kann nicht angelegt werden. Datei schon vorhanden";
    for (const bool link : {false, true}) {
        fs::remove_all(out);
        fs::create_directory(out);
        if (link) {
            // In the link round, a symbolic link to elsewhere takes Goog's place; the test is
            // skipped where none can be made.
            if (!makeSymlink(scratch.root / "elsewhere", out / "Goog", true)) {
                GTEST_SKIP() << "The system makes no symbolic links here.";
            }
        } else {
            writeText(out / "Goog", "mine");
        }
        const CliRun run = runCli({"export", "--all", "--out", "out"});
        EXPECT_EQ(run.status, 1);
        // The column that cannot be made is skipped and named on both streams, the other columns
        // are written, and the status is 1.
        EXPECT_EQ(run.err, "1 Spalte ausgelassen: " + refused + "\n");
        EXPECT_EQ(run.out,
                  columnLine("Appl") + "Goog: ausgelassen. " + refused + "\n" + columnLine("Twtr"));
        expectPack(out / "Appl", 0, {"263a"});
        expectPack(out / "Twtr", 2, {"263a"});
        // elsewhere stays empty, so the link in Goog's place was not followed.
        EXPECT_TRUE(fs::is_empty(scratch.root / "elsewhere"));
        if (!link) {
            EXPECT_EQ(readAll(out / "Goog"), "mine");
        }
    }
    // The report names the column and is not ok.
    const CliRun reported = runCli({"export", "--all", "--out", "out", "--report", "report.json"});
    EXPECT_EQ(reported.status, 1);
    const nlohmann::json report = nlohmann::json::parse(readAll(scratch.root / "report.json"));
    EXPECT_EQ(report["ok"], false);
    EXPECT_EQ(report["columns"].size(), 2u);
    ASSERT_EQ(report["leftOutColumns"].size(), 1u);
    EXPECT_EQ(report["leftOutColumns"][0]["index"], 1);
    EXPECT_EQ(report["leftOutColumns"][0]["title"], "Goog");
    EXPECT_EQ(report["leftOutColumns"][0]["folder"], (out / "Goog").string());
    EXPECT_EQ(report["leftOutColumns"][0]["reason"], refused);

    // The output folder itself is the user's choice and may be a link.
    fs::remove_all(out);
    fs::create_directory_symlink(scratch.root / "elsewhere", out);
    const CliRun run = runCli({"export", "--all", "--out", "out"});
    EXPECT_EQ(run.status, 0) << run.err;
    expectPack(scratch.root / "elsewhere" / "Goog", 1, {"263a"});
}

TEST_F(CliTest, ExportAllKeepsTheOpenFoldersFewerThanTheLimit)
{
    // More folders than the process may hold open at once: 300 columns, or
    // 60 columns with six sizes each.
    const std::string limit = "ulimit -n 290";
    std::vector<std::string> titles;
    for (int k = 0; k < 300; ++k) {
        titles.push_back("V" + std::to_string(k));
    }
    writeChart(chart(titles, pictureRow("263a", 300)));
    const CliRun plain =
        runCli({"export", "--all", "--quiet", "--out", "plain"}, PICTOREL_CLI, limit);
    EXPECT_EQ(plain.status, 0) << plain.err;
    // Every 37th column is checked in full: 0, 37 and so on up to 296. The tree count of 300 × 3
    // is each column's folder, picture and mapping.
    for (int k = 0; k < 300; k += 37) {
        expectPack(scratch.root / "plain" / titles[k], k, {"263a"});
    }
    EXPECT_EQ(tree(scratch.root / "plain").size(), 300u * 3);

    titles.resize(60);
    // A 40-pixel picture in every column, so each of the six sizes scales it.
    writeChart(chart(titles, row("263a", std::vector<std::string>(60, img(pngOfSide(40))))));
    const std::vector<std::string> sizes = {"16", "20", "24", "32", "48", "64"};
    std::vector<std::string> args = {"export", "--all", "--quiet", "--out", "sized"};
    for (const std::string& size : sizes) {
        args.insert(args.end(), {"--size", size});
    }
    const CliRun sized = runCli(args, PICTOREL_CLI, limit);
    EXPECT_EQ(sized.status, 0) << sized.err;
    for (const std::string& title : titles) {
        for (const std::string& size : sizes) {
            // Each size gets its own folder under the column's, each holding one picture and its
            // mapping.
            EXPECT_EQ(tree(scratch.root / "sized" / title / size),
                      (std::set<std::string>{"263a.png", "emoticons.txt"}))
                << title << "/" << size;
        }
    }
}

TEST_F(CliTest, OutOfMemoryNamesTheFile)
{
    PICTOREL_SKIP_ON_WINDOWS("no ulimit on a program's memory");
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#else
    // Reading: a sparse file of 1 GiB needs 2 GiB of text.
    const fs::path big = scratch.root / "big.html";
    writeText(big, "");
    // resize_file makes the file 1 GiB without writing its bytes.
    fs::resize_file(big, std::uintmax_t(1) << 30);
    // ulimit -v counts KiB, so 180000 leaves about 176 MiB of address space, far below the 2 GiB
    // the text would need.
    const std::string limit = "ulimit -v 180000";
    const CliRun read = runCli({"vendors", "--chart", "big.html"}, PICTOREL_CLI, limit);
    EXPECT_EQ(read.status, 1);
    EXPECT_EQ(read.err, "Nicht genug Arbeitsspeicher, um Datei " + big.string() + " zu lesen.\n");

    // Exporting: a chart that fits, with a picture whose copies do not (a
    // reference in the value takes the decoded way, which copies it).
    writeChart(chart({"Appl"}, row("263a", {"<img src='data:image/png;base64,&amp;" +
                                            std::string(48 << 20, 'A') + "'>"})));
    const CliRun run = runCli({"export", "--vendor", "0", "--out", "out"}, PICTOREL_CLI, limit);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Nicht genug Arbeitsspeicher, um Datei \"" +
                           (scratch.root / "out" / "263a.png").string() + "\" zu erstellen.\n");
    // The failed picture leaves nothing behind in the out folder.
    EXPECT_EQ(tree(scratch.root / "out"), std::set<std::string>{});
#endif
}

TEST_F(CliTest, DefaultsToTheChartAndTheFolderHere)
{
    // Not beside the program, which may lie in a folder the user cannot write.
    writeChart(chart({"Appl"}, twoRows));
    fs::create_directory(scratch.root / "bin");
    const fs::path program = scratch.root / "bin" / "pictorel-cli";
    // A copy of the program in bin/, run from the scratch root: the chart is read from the working
    // folder and the pack written there.
    fs::copy_file(PICTOREL_CLI, program);
    const CliRun run = runCli({"export", "--vendor", "0"}, program.string());
    EXPECT_EQ(run.status, 0) << run.err;
    expectPack(scratch.root / "emoticons", 0, {"263a"});
    // The emoticons folder is made in the working folder, not beside the program.
    EXPECT_FALSE(fs::exists(scratch.root / "bin" / "emoticons"));
}

TEST_F(CliTest, QuietPrintsNothingButFailures)
{
    writeChart(chart({"Appl", "Goog"}, twoRows));
    const CliRun run = runCli({"export", "--all", "--quiet", "--out", "out"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    expectPack(scratch.root / "out" / "Goog", 1, {"263a"});

    // Even with --quiet, a failure is told on standard error, here a title the chart lacks.
    const CliRun failed = runCli({"export", "--vendor", "Twtr", "--quiet"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err, "");
}

TEST_F(CliTest, NameGoesIntoEveryIndexFileThatHasOne)
{
    const fs::path out = scratch.root / "out";
    const CliRun run =
        runCli({"export", "--vendor", "Goog", "--mode", "ucs4", "--chart", listPage, "--format",
                "pidgin,psi,html", "--name", "Mein Paket", "--out", out.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // Each of the three chosen index files carries the --name value: theme starts with it, the
    // other two hold it.
    EXPECT_EQ(readAll(out / "theme").rfind("Name=Mein Paket\n", 0), 0u);
    EXPECT_NE(readAll(out / "icondef.xml").find("<name>Mein Paket</name>"), std::string::npos);
    EXPECT_NE(readAll(out / "index.html").find("Mein Paket"), std::string::npos);
}

TEST_F(CliTest, ProgressOnATerminalOrWhenAsked)
{
    PICTOREL_SKIP_ON_WINDOWS("no pseudo-terminal to run the program under");
    writeChart(chart({"Appl", "Goog"}, twoRows));
    // Standard error is a file here, not a terminal, so without --progress no progress is written.
    EXPECT_EQ(runCli({"export", "--vendor", "Goog", "--out", "a"}).err, "");
    const CliRun asked = runCli({"export", "--vendor", "Goog", "--out", "b", "--progress"});
    EXPECT_EQ(asked.status, 0) << asked.err;
    // A log gets the first row and where the export ended.
    EXPECT_EQ(asked.err.rfind("Goog: 0 Bilder | ", 0), 0u) << asked.err;
    // The log ends with the final line: one picture and the whole chart read.
    EXPECT_TRUE(asked.err.ends_with("\nGoog: 1 Bilder | 100 % gelesen\n")) << asked.err;
    // Every column in one walk of the rows: one line counts them all.
    const CliRun all = runCli({"export", "--all", "--out", "e", "--progress"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.err.rfind("Appl: 0 Bilder, Goog: 0 Bilder | ", 0), 0u) << all.err;
    EXPECT_TRUE(all.err.ends_with("\nAppl: 1 Bilder, Goog: 1 Bilder | 100 % gelesen\n")) << all.err;

    // Under a terminal the line is rewritten in place and cleared before the
    // summary; --quiet keeps it away.
    const auto onTerminal = [this](const std::string& args) {
        const fs::path log = scratch.root / "terminal.log";
        const std::string command = "cd " + quote(scratch.root.string()) + " && script -qec " +
                                    quote(quote(PICTOREL_CLI) + " " + args) + " /dev/null >" +
                                    quote(log.string());
        EXPECT_EQ(runShell(command), 0);
        return readAll(log);
    };
    const std::string shown = onTerminal("export --vendor Appl,Goog --out c");
    // Each update starts with a carriage return, and the summary line starts by erasing the line
    // (ESC [K) after one.
    EXPECT_NE(shown.find("\rAppl: 0 Bilder, Goog: 0 Bilder | "), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r\x1B[KAppl: 1 Bilder nach "), std::string::npos) << shown;
    EXPECT_EQ(onTerminal("export --vendor Appl,Goog --out d --quiet"), "");
}

TEST_F(CliTest, ABrokenPipeStopsThePrintingButNotThePack)
{
    // A pipe nobody reads any more, like `| head -1` after its line.
    PICTOREL_SKIP_ON_WINDOWS("no signal for a closed pipe");
    writeChart(chart({"Appl", "Goog"}, twoRows));
    const std::string command = "cd " + quote(scratch.root.string()) + " && " +
                                quote(PICTOREL_CLI) + " export --all --mode ucs4 --out out";
    // Both packs are complete, although the printing stopped.
    EXPECT_EQ(runShell(command, true), 0);
    expectPack(scratch.root / "out" / "Appl", 0, {"263a", "1f600"});
    expectPack(scratch.root / "out" / "Goog", 1, {"263a", "1f600"});
    // The report on standard output stops as quietly.
    const fs::path err = scratch.root / "report.err";
    // Appending 2 to the command turns --out out into --out out2. --report - sends the report to
    // standard output, and a stop there must put nothing on standard error.
    EXPECT_EQ(runShell(command + "2 --report - 2>" + quote(err.string()), true), 0);
    EXPECT_EQ(readAll(err), "");
    expectPack(scratch.root / "out2" / "Goog", 1, {"263a", "1f600"});
}

TEST_F(CliTest, ExportMergesChartsIntoAFolderPerColumn)
{
    const struct {
        std::string skinTones;
        // Per column (Goog, Twtr): pictures written, rows left out by skin tone, and rows without
        // a picture.
        std::size_t written[2], leftOutBySkinTone[2], withoutPicture[2];
    } cases[] = {{"all", {16, 15}, {0, 0}, {0, 1}}, {"none", {10, 10}, {6, 5}, {0, 0}}};
    const std::string titles[] = {"Goog", "Twtr"};
    for (const auto& c : cases) {
        const fs::path out = scratch.root / c.skinTones;
        // The first column twice, by index and by title: written once.
        const CliRun run =
            runCli({"export", "--vendor", "0", "--vendor", "Twtr", "--vendor", "Goog", "--mode",
                    "ucs4", "--chart", listPage, "--chart", modifiersPage, "--skin-tones",
                    c.skinTones, "--out", out.string(), "--report", "report.json"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // The expected output is one made line per folder first, then one summary per column, then
        // the report's line.
        std::string expected;
        for (const std::string& title : titles) {
            expected += "Ordner " + (out / title).string() + " angelegt.\n";
        }
        for (int k = 0; k < 2; ++k) {
            expected += titles[k] + ": " + std::to_string(c.written[k]) + " Bilder nach " +
                        (out / titles[k]).string() + " geschrieben. Ausgelassen: 0 durch den " +
                        "Modus, " + std::to_string(c.leftOutBySkinTone[k]) +
                        " durch die Hautfarbe, " + std::to_string(c.withoutPicture[k]) +
                        " ohne Bild; 1 Dateinamen doppelt vergeben, 0 nicht umwandelbar.\n";
        }
        expected += "Bericht nach " + (scratch.root / "report.json").string() + " geschrieben.\n";
        EXPECT_EQ(run.out, expected);

        const nlohmann::json report = nlohmann::json::parse(readAll(scratch.root / "report.json"));
        EXPECT_EQ(report["ok"], true);
        ASSERT_EQ(report["columns"].size(), 2u);
        for (int k = 0; k < 2; ++k) {
            const nlohmann::json& column = report["columns"][k];
            EXPECT_EQ(column["index"], k);
            EXPECT_EQ(column["title"], titles[k]);
            EXPECT_EQ(column["folder"], (out / titles[k]).string());
            EXPECT_EQ(column["written"], c.written[k]);
            EXPECT_EQ(column["leftOutBySkinTone"], c.leftOutBySkinTone[k]);
            EXPECT_EQ(column["withoutPicture"], c.withoutPicture[k]);
            // Each column counts one file name given twice, the first column having been named
            // both by index and by title.
            EXPECT_EQ(column["writtenTwice"], 1);
            // The count written equals the .png files on disk, and emoticons.txt is the only other
            // file.
            EXPECT_EQ(filesEndingIn(out / titles[k], true).size(), c.written[k]);
            EXPECT_EQ(filesEndingIn(out / titles[k], false),
                      std::set<std::string>{"emoticons.txt"});
        }
        std::set<std::string> top;
        for (const auto& entry : fs::directory_iterator(out)) {
            top.insert(entry.path().filename().string());
        }
        EXPECT_EQ(top, (std::set<std::string>{"Goog", "Twtr"}));
    }
}

TEST_F(CliTest, ExportWritesTheChosenIndexFiles)
{
    const std::string adiumNote = "  Goog: Adium nimmt nur Ordner mit der Endung";
    const struct {
        std::vector<std::string> args;
        std::string folder;
        std::set<std::string> indexFiles;
        // Whether the note on the folder ending that adium takes is printed; it is not when the
        // folder already has that ending.
        bool adiumNote;
    } cases[] = {
        {{"--format", "pidgin,json", "--aliases"}, "pack", {"theme", "emoji.json"}, false},
        {{"--preview"}, "pack", {"emoticons.txt", "index.html"}, false},
        {{"--format", "json", "--preview"}, "pack", {"emoji.json", "index.html"}, false},
        {{"--format", "adium, psi,mattermost"},
         "pack",
         {"Emoticons.plist", "icondef.xml", "mattermost.zip"},
         true},
        {{"--format", "adium"}, "Goog.AdiumEmoticonset", {"Emoticons.plist"}, false},
    };
    for (const auto& c : cases) {
        const fs::path out = scratch.root / c.folder;
        fs::remove_all(out);
        std::vector<std::string> args = {"export",  "--vendor", "0",     "--mode",    "ucs4",
                                         "--chart", listPage,   "--out", out.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(filesEndingIn(out, false), c.indexFiles) << ::testing::PrintToString(c.args);
        // Pidgin's theme brings its icon.
        EXPECT_EQ(filesEndingIn(out, true).size(), c.indexFiles.contains("theme") ? 11u : 10u);
        EXPECT_EQ(run.out.find(adiumNote) != std::string::npos, c.adiumNote) << run.out;
        if (c.indexFiles.contains("theme")) {
            // --aliases added the shortcodes.
            EXPECT_NE(readAll(out / "theme").find("1f600.png\t\U0001F600\t:grinning_face:"),
                      std::string::npos);
        }
    }
}

TEST_F(CliTest, ExportScalesToEverySize)
{
    const struct {
        std::vector<std::string> sizes;
        std::vector<std::string> folders;
    } cases[] = {
        {{"--size", "16", "--size", "32"}, {"16", "32"}},
        {{"--size", "32", "--png"}, {""}},
    };
    for (const auto& c : cases) {
        const fs::path out = scratch.root / "out";
        fs::remove_all(out);
        std::vector<std::string> args = {"export",  "--vendor", "Twtr",  "--mode",    "ucs4",
                                         "--chart", listPage,   "--out", out.string()};
        args.insert(args.end(), c.sizes.begin(), c.sizes.end());
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        for (const std::string& folder : c.folders) {
            // The empty folder name stands for the single size of 32.
            const int size = std::stoi(folder.empty() ? "32" : folder);
            const std::set<std::string> pictures = filesEndingIn(out / folder, true);
            EXPECT_EQ(pictures.size(), 10u) << folder;
            for (const std::string& file : pictures) {
                const std::string png = readAll(out / folder / file);
                int width = 0, height = 0, channels = 0;
                ASSERT_TRUE(stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                                  static_cast<int>(png.size()), &width, &height,
                                                  &channels))
                    << file;
                // Only the larger side is checked against the size asked for.
                EXPECT_EQ(std::max(width, height), size) << folder << "/" << file;
            }
            EXPECT_TRUE(fs::exists(out / folder / "emoticons.txt"));
        }
    }
}

TEST_F(CliTest, ExportReportsPicturesThatCannotBeDecodedAndGoesOn)
{
    // Bytes that begin the way a PNG file does but hold no picture, so decoding fails only once it
    // is under way.
    const std::string broken = std::string("\x89PNG\r\n\x1a\n", 8) + "not a picture";
    writeChart(chart({"Appl", "Goog"}, row("263a", {img(broken), img(pngOfSide(40))}) +
                                           row("2764", {img(pngOfSide(40)), img(pngOfSide(20))})));
    const CliRun run =
        runCli({"export", "--all", "--size", "16", "--out", "out", "--report", "out/report.json"});
    // One failed picture makes the status 1, though every other picture is written: Appl keeps
    // only 2764, Goog both.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "1 Bild konnte nicht umgewandelt werden.\n");
    EXPECT_NE(run.out.find("\n  Appl: Bild 263a.png nicht umgewandelt. "), std::string::npos)
        << run.out;
    EXPECT_EQ(filesEndingIn(scratch.root / "out/Appl", true), std::set<std::string>{"2764.png"});
    EXPECT_EQ(filesEndingIn(scratch.root / "out/Goog", true),
              (std::set<std::string>{"263a.png", "2764.png"}));
    // The failed picture has no line in Appl's mapping either.
    EXPECT_EQ(readAll(scratch.root / "out/Appl/emoticons.txt"),
              "\xEF\xBB\xBF"
              "2764.png = \"\xE2\x9D\xA4\"\r\n");

    const nlohmann::json report = nlohmann::json::parse(readAll(scratch.root / "out/report.json"));
    EXPECT_EQ(report["ok"], false);
    // The report is not ok, counts one failure in all, and names it in the first column with its
    // code points.
    EXPECT_EQ(report["failed"], 1);
    ASSERT_EQ(report["columns"][0]["failed"].size(), 1u);
    EXPECT_EQ(report["columns"][0]["failed"][0]["file"], "263a.png");
    EXPECT_EQ(report["columns"][0]["failed"][0]["codePoints"], "U+263A");
    EXPECT_EQ(report["columns"][1]["failed"].size(), 0u);
}

// A picture that another program holds open without letting it be replaced
// (an image viewer, a virus scan) is named with that reason and left out;
// every other file is written.
TEST_F(CliTest, APictureThatAnotherProgramHoldsIsLeftOut)
{
    if (!onWindows) {
        GTEST_SKIP() << "Linux replaces a file that others hold open.";
    }
    writeChart(chart({"Appl", "Goog"}, twoRows));
    const fs::path out = scratch.root / "out";
    // Held with no sharing or with read sharing alike, the old file stays, and the failure names
    // the file with the in-use reason and never with access denied.
    for (const Sharing sharing : {Sharing::Nothing, Sharing::Reading}) {
        SCOPED_TRACE(static_cast<int>(sharing));
        fs::remove_all(out);
        fs::create_directory(out);
        writeText(out / "263a.png", "old");
        CliRun run;
        {
            // The file is held only while this run goes on and is released before the checks read
            // it.
            const HeldOpen viewer(out / "263a.png", sharing);
            run = runCli({"export", "--vendor", "Goog", "--mode", "ucs4", "--out", "out",
                          "--report", "report.json"});
        }
        EXPECT_EQ(run.status, 1) << run.err;
        const std::string said = run.out + run.err;
        EXPECT_NE(said.find("263a.png"), std::string::npos) << said;
        EXPECT_NE(said.find("Datei wird von einem anderen Programm verwendet"), std::string::npos)
            << said;
        EXPECT_EQ(said.find("Zugriff verweigert"), std::string::npos) << said;
        EXPECT_EQ(readAll(out / "263a.png"), "old");
        // The other picture and the mapping are still written; the mapping lists only that
        // picture.
        EXPECT_EQ(readAll(out / "1f600.png"), pictureBytes("1f600", 1));
        EXPECT_EQ(readAll(out / "emoticons.txt"),
                  "\xEF\xBB\xBF"
                  "1f600.png = \"\xF0\x9F\x98\x80\"\r\n");
        const nlohmann::json report = nlohmann::json::parse(readAll(scratch.root / "report.json"));
        ASSERT_EQ(report["columns"][0]["failed"].size(), 1u);
        EXPECT_EQ(report["columns"][0]["failed"][0]["file"], "263a.png");
    }
}

TEST_F(CliTest, NotesSayWhatIsWrongOneLineEach)
{
    // A line end in a file name is escaped as any control character; a src
    // that is no data URI is named as such.
    writeChart(chart({"Appl"}, row("2639&#10;", {img(pngOfSide(20))}) +
                                   row("263b", {"<img src='short'>"}) + pictureRow("263a", 1)));
    // Status 1, since both rows fail while 263a is written.
    const CliRun run = runCli({"export", "--vendor", "0", "--out", "out"});
    EXPECT_EQ(run.status, 1);
#ifdef _WIN32
    // No file name holds a line end there: the picture is refused on writing.
    const std::string lineEnd = "  Appl: Bild 2639\\x0A.png nicht umgewandelt. Datei ";
#else
    const std::string lineEnd =
        "  Appl: Bild 2639\\x0A.png nicht umgewandelt. Name oder Text "
        "enth\u00E4lt Anf\u00FChrungszeichen oder Zeilenumbruch und passt "
        "nicht in emoticons.txt.\n";
#endif
    for (const std::string& line :
         {lineEnd, std::string("  Appl: Bild 263b.png nicht umgewandelt. Das Bild hat keine "
                               "Data-URI als src (data:image/png;base64,...).\n")}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    }
}

TEST_F(CliTest, OutputsThatCannotBeWrittenAreRefusedBeforeAnyFolder)
{
    writeChart(chart({"Appl", "Goog"}, twoRows));
    writeText(scratch.root / "file", "x");
    fs::create_directory(scratch.root / "folder");
    // The create message fileCreateError builds for a path under the scratch root, ended by a line
    // break as it is printed.
    const auto createError = [this](const std::string& path, int error) {
        return std::string(fileCreateError(scratch.root / path, error).what()) + "\n";
    };
    const struct {
        std::string report;
        std::string message;
    } cases[] = {
        {"missing/report.json", createError("missing/report.json", ENOENT)},
        {"folder", createError("folder", EISDIR)},
        {"file/report.json", createError("file/report.json", ENOTDIR)},
        {"out/Goog/263a.png", "Die Ausgabe " +
                                  (scratch.root / "out" / "Goog" / "263a.png").string() +
                                  " w\u00E4re eine Datei des Pakets; nichts wurde geschrieben.\n"},
    };
    // Each report path that cannot be written, or that would be a file of the pack, stops the
    // export before any picture is written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        fs::remove_all(scratch.root / "out");
        const CliRun run = runCli({"export", "--all", "--out", "out", "--report", c.report});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_FALSE(fs::exists(scratch.root / "out/Appl/263a.png"));
    }
    // A clash names no folder as made, since none is.
    EXPECT_EQ(runCli({"export", "--all", "--out", "out", "--report", "out/Goog/263a.png"}).out, "");
    EXPECT_FALSE(fs::exists(scratch.root / "out"));
}

// A chart row with a short name cell after its vendor cells.
std::string namedRow(std::string_view anchor, const std::vector<std::string>& cells,
                     const std::string& name)
{
    // Inserts the name cell just before the row's last </tr>.
    std::string html = row(anchor, cells);
    return html.insert(html.rfind("</tr>"), "<td class='name'>" + name + "</td>");
}

TEST_F(CliTest, ReportNamesTheRowsBehindTheCounts)
{
    // Both columns' pictures of one anchor, in the given variant.
    const auto both = [](std::string_view anchor, char variant = 'a') {
        return std::vector<std::string>{img(pictureBytes(anchor, 0, variant)),
                                        img(pictureBytes(anchor, 1, variant))};
    };
    writeChart(
        chart({"Appl", "Goog"},
              namedRow("263a", both("263a"), "smiling face") +
                  namedRow("1f600", both("1f600"), "grinning face") +
                  namedRow("270b_1f3fb", both("270b_1f3fb"), "raised hand: light") +
                  namedRow("2764", {img(pictureBytes("2764", 0)), "\xE2\x80\x94"}, "red heart") +
                  namedRow("22", both("22"), "quotation mark") +
                  namedRow("263a", both("263a", 'b'), "smiling face again")));

    using Rows = std::vector<std::pair<std::string, std::string>>;
    // Pairs each listed row's codePoints and name, in the report's order.
    const auto rowsOf = [](const nlohmann::json& list) {
        Rows rows;
        for (const nlohmann::json& row : list) {
            rows.emplace_back(row["codePoints"], row["name"]);
        }
        return rows;
    };
    const Rows grinning = {{"U+1F600", "grinning face"}};
    const Rows hand = {{"U+270B U+1F3FB", "raised hand: light"}};
    const struct {
        const char* mode;
        Rows byMode, bySkinTone;
    } cases[] = {{"ucs2", {grinning.front(), hand.front()}, {}}, {"ucs4", {}, hand}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const CliRun run = runCli({"export", "--all", "--mode", c.mode, "--skin-tones", "none",
                                   "--out", "out", "--report", "report.json"});
        // Status 1 in both modes, since the quotation mark row fails in every column.
        EXPECT_EQ(run.status, 1) << run.err;
        const nlohmann::json report = nlohmann::json::parse(readAll(scratch.root / "report.json"));
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            const nlohmann::json& column = report["columns"][k];
            EXPECT_EQ(column["leftOutByMode"], c.byMode.size());
            EXPECT_EQ(rowsOf(column["leftOutByModeRows"]), c.byMode);
            EXPECT_EQ(rowsOf(column["leftOutBySkinToneRows"]), c.bySkinTone);
            // Only Goog has no picture for the red heart row.
            EXPECT_EQ(rowsOf(column["withoutPictureRows"]),
                      (k == 0 ? Rows{} : Rows{{"U+2764", "red heart"}}));
            // Unwritable: the quote would break its emoticons.txt line.
            ASSERT_EQ(column["failed"].size(), 1u);
            EXPECT_EQ(column["failed"][0]["file"], "22.png");
            EXPECT_EQ(rowsOf(column["failed"]), (Rows{{"U+0022", "quotation mark"}}));
            // The later row's picture is the file.
            ASSERT_EQ(column["sharedNames"].size(), 1u);
            const nlohmann::json& shared = column["sharedNames"][0];
            EXPECT_EQ(shared["file"], "263a.png");
            // Both rows that name 263a.png are listed, with their names from the name cells.
            EXPECT_EQ(rowsOf(shared["rows"]),
                      (Rows{{"U+263A", "smiling face"}, {"U+263A", "smiling face again"}}));
            EXPECT_EQ(rowsOf(nlohmann::json::array({shared["kept"]})),
                      (Rows{{"U+263A", "smiling face again"}}));
            // The file on disk holds the later row's picture, variant b of that column.
            EXPECT_EQ(
                readAll(scratch.root / "out" / column["title"].get<std::string>() / "263a.png"),
                pictureBytes("263a", k, 'b'));
        }
    }
}

TEST_F(CliTest, FilterChoosesHowPicturesAreScaled)
{
    // Black beside white, the edge off the 40 -> 16 grid: every filter
    // weighs it differently.
    constexpr int side = 40;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(side) * side * 4, 0xff);
    // In each row, columns 0 to 16 of 40 are black and the rest white. 40 → 16 is a factor of 2.5,
    // so the edge at 17 falls inside the seventh target pixel (17 / 2.5 = 6.8).
    for (std::size_t y = 0; y < side; ++y) {
        for (std::size_t x = 0; x < 17; ++x) {
            std::fill_n(pixels.begin() + std::ptrdiff_t((y * side + x) * 4), 3, 0);
        }
    }
    const std::string picture = pngOf(side, pixels);
    writeChart(chart({"Appl"}, row("263a", {img(picture)})));
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(picture.data()),
                                              picture.size());

    std::set<std::string> written;
    for (const char* name : {"", "box", "lanczos3", "mitchell"}) {
        std::vector<std::string> args = {"export", "--vendor", "0", "--size", "16", "--out", "out"};
        // Without --filter, the expected picture is made with defaultPictureFilter.
        PictureFilter filter = defaultPictureFilter;
        if (*name != 0) {
            args.insert(args.end(), {"--filter", name});
            ASSERT_TRUE(parseFilterName(name, filter));
        }
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string png = readAll(scratch.root / "out/263a.png");
        // The expected bytes come from convertPicture in this process, with the same size and
        // filter, so the program's file must match byte for byte.
        const std::vector<std::uint8_t> expected = convertPicture(bytes, {16, false, filter}).bytes;
        EXPECT_EQ(png, std::string(expected.begin(), expected.end())) << name;
        written.insert(png);
    }
    // The default is box; the three filters give three pictures.
    EXPECT_EQ(written.size(), 3u);
}

}  // namespace
}  // namespace pictorel
