// The main window on the offscreen platform: layout, start state, keyboard,
// both handlers on a small chart, and the error dialog.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

#include "front/WindowExport.h"
#include "front/WindowFolders.h"
#include "pack/Chart.h"
#include "pack/ChartFetch.h"
#include "platform/Errors.h"
#include "tests/support/ChartBuilder.h"
#include "window/MainWindow.h"

namespace {

// The window's controls, found by their object names.
struct Controls {
    // Raw pointers into the form's child tree, valid only while that form lives; each test builds
    // its own form and calls controlsOf on it, never keeping a Controls across forms.
    QComboBox* vendorList;
    QLabel* vendorLabel;
    QRadioButton* ucs2Mode;
    QRadioButton* ucs4Mode;
    QPushButton* createButton;
};

// Searches the whole child tree by object name and type, so a control with the right name but
// another widget class counts as missing. A missing control stops the whole run through qFatal
// instead of failing one test, because every later check would dereference the null pointer.
template <class Widget>
Widget* control(const QWidget& form, const char* name)
{
    Widget* widget = form.findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        qFatal("The window has no control named %s", name);
    }
    return widget;
}

// Looks all five controls up again on each call, so it works on any freshly built form at the cost
// of one tree search per control.
Controls controlsOf(const QWidget& form)
{
    return {control<QComboBox>(form, "vendorList"), control<QLabel>(form, "vendorLabel"),
            control<QRadioButton>(form, "ucs2Mode"), control<QRadioButton>(form, "ucs4Mode"),
            control<QPushButton>(form, "createButton")};
}

}  // namespace

using pictorel::MainWindow;

namespace {

// One error dialog as the hook saw it. cursorOverridden records whether a busy cursor was still
// set when the dialog came; the tests expect it to be false, so the cursor must be restored before
// the error is shown.
struct Dialog {
    QString title;
    QString text;
    bool cursorOverridden;
};

// A row of the two vendor columns whose pictures hold short texts
// ("GOOG-263a", "TWTR-fam", ...): the export copies bytes and never looks at them.
std::string windowRow(const std::string& anchor, const std::string& picture,
                      const std::string& name)
{
    using pictorel::testing::img;
    // Each row has two pictures, one per vendor column, so exporting column 0 writes the "GOOG-"
    // texts and column 1 the "TWTR-" texts. The tests tell which column was used from the file
    // contents.
    return pictorel::testing::row(anchor, {img("GOOG-" + picture), img("TWTR-" + picture)}, name);
}

// Two vendor columns; 263a passes both modes, 1f600 and the ZWJ family only UCS-4.
const QByteArray chartText = QByteArray::fromStdString(pictorel::testing::chart(
    {"Goog", "Twtr"},
    "<tr><th colspan='6' class='bighead'><a href='#smileys' "
    "name='smileys'>Smileys</a></th></tr>\n" +
        windowRow("263a", "263a", "smile") + windowRow("1f600", "1f600", "grin") +
        windowRow("1f468_200d_1f469", "fam", "family")));

// The folders of a portable copy (the chart in the working folder) that
// writes into `out`.
pictorel::WindowFolders writingInto(const QString& out)
{
    // The chart is named by its bare file name, so it resolves against the current folder, which
    // init() sets to the scratch folder.
    return {pictorel::chartFileName, out.toStdString(), false};
}

// Returns the text "<missing>" for an absent or unreadable file, so a failing QCOMPARE shows that
// marker instead of an empty array, which a zero-byte file would also give.
QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

// QtTest runs the private slots in declaration order, calling initTestCase once and init() and
// cleanup() around each test function; the hooks set in init() therefore apply to every form a
// test builds.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layoutAndCaptions();
    void captionsFitWithTheFontInUse();
    void missingChartShowsOneDialogAndAnEmptyList();
    void tabOrderAndArrowKeys();
    void buttonWritesThePackOfTheChosenColumnAndMode();
    void failedExportShowsOneDialogAndWindowGoesOn();
    void aDroppedChartReplacesTheFirst();
    void withoutAChartTheUserQuits();
    void withoutAChartTheUserChoosesAFile();
    void withoutAChartTheUserDownloadsIt();
    void theWindowAnswersDuringALongExportAndClosesCleanly();
    void installedCopyWorksInTheWorkingFolder_data();
    void installedCopyWorksInTheWorkingFolder();
    void applicationTitleLowersWithQt();
    void dialogText_data();
    void dialogText();

private:
    void writeChart();
    // Presses "Erstellen" and waits until the export has ended.
    static void create(MainWindow& form);

    // One temporary folder for the whole run; init() wipes and recreates it before each test.
    QTemporaryDir m_scratch;
    // Each summary dialog recorded as "text|folder" by the hook set in init().
    QStringList m_summaries;
    // The hooks in place before init(), put back by cleanup().
    pictorel::SummaryDialog m_previousSummary;
    // The current folder at start; init() moves into the scratch folder, and cleanup() returns
    // here after every test.
    QString m_startDir;
    QList<Dialog> m_dialogs;
    pictorel::ErrorDialog m_previous;
    // The no-chart dialog's texts, and the answers it gives in turn (then "Beenden").
    QStringList m_questions;
    // Consumed from the front. When the list is empty the question hook answers Quit.
    QList<pictorel::ChartChoice> m_choices;
    // The file dialog's answers in turn (then none).
    QStringList m_chosenFiles;
};

// The font must be available before any form is built, because layoutAndCaptions compares the
// form's font family with Tahoma.
void WindowTest::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    QVERIFY(pictorel::ensureTahoma());
    m_startDir = QDir::currentPath();
}

// Every hook is replaced before a test builds a MainWindow, because the constructor itself can
// show the no-chart question and error dialogs (missingChartShowsOneDialogAndAnEmptyList sees the
// question without any press).
void WindowTest::init()
{
    m_dialogs.clear();
    m_previous = pictorel::setErrorDialog([this](const QString& title, const QString& text) {
        m_dialogs.append({title, text, QApplication::overrideCursor() != nullptr});
    });
    m_summaries.clear();
    m_previousSummary =
        pictorel::setSummaryDialog([this](const QString& text, const QString& folder) {
            m_summaries.append(text + "|" + folder);
        });
    m_questions.clear();
    m_choices.clear();
    m_chosenFiles.clear();
    // Answers in turn from m_choices and records each text. With no choices queued, the first
    // question gets Quit, which is what withoutAChartTheUserQuits relies on.
    pictorel::setChartQuestion([this](const QString& text) {
        m_questions.append(text);
        return m_choices.isEmpty() ? pictorel::ChartChoice::Quit : m_choices.takeFirst();
    });
    // An empty string is returned once the queue runs out, and the tests also queue an empty
    // string on purpose to stand for a cancelled file dialog.
    pictorel::setChartFileDialog(
        [this] { return m_chosenFiles.isEmpty() ? QString() : m_chosenFiles.takeFirst(); });
    // removeRecursively deletes the scratch folder itself, and mkpath recreates it with an empty
    // "emoticons" inside. No chart exists until a test writes one.
    QDir(m_scratch.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_scratch.path() + "/emoticons"));
    // Later relative names, including the chart's bare file name, resolve here.
    QVERIFY(QDir::setCurrent(m_scratch.path()));
}

// The click only starts the export. QTRY_VERIFY then runs the event loop until exporting() is
// false, within QtTest's default timeout, so checks after create() see the finished export.
void WindowTest::create(MainWindow& form)
{
    QTest::mouseClick(controlsOf(form).createButton, Qt::LeftButton);
    QTRY_VERIFY(!form.exporting());
}

// The question and file hooks are reset to empty functions rather than restored, since init()
// installs fresh ones before the next test.
void WindowTest::cleanup()
{
    pictorel::setErrorDialog(m_previous);
    pictorel::setSummaryDialog(m_previousSummary);
    pictorel::setChartQuestion({});
    pictorel::setChartFileDialog({});
    QDir::setCurrent(m_startDir);
}

// The file is closed when chart goes out of scope, before the caller builds a form that reads it.
void WindowTest::writeChart()
{
    QFile chart(m_scratch.filePath(pictorel::chartFileName));
    QVERIFY(chart.open(QIODevice::WriteOnly));
    chart.write(chartText);
}

void WindowTest::layoutAndCaptions()
{
    writeChart();
    MainWindow form;
    QCOMPARE(form.windowTitle(), QString("Pictorel"));
    // The fixed size equals both the minimum and the maximum, so the window cannot be resized, and
    // the flags below leave only minimise and close.
    QCOMPARE(form.size(), QSize(272, 128));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(form.font().pixelSize(), 11);
    QCOMPARE(QFontInfo(form.font()).family(), QString("Tahoma"));

    // The expected geometry is in the form's client pixels. The mode counts come from the loaded
    // chart: in the UCS-2 caption only 263a counts, giving 1, while all three rows count for
    // UCS-4.
    const struct {
        QWidget* control;
        QRect geometry;
        QString caption;
    } controls[] = {
        {controlsOf(form).vendorLabel, {8, 8, 25, 13}, "Satz:"},
        {controlsOf(form).vendorList, {8, 24, 256, 21}, ""},
        // The seed's wording with the loaded chart's counts.
        {controlsOf(form).ucs2Mode, {8, 56, 256, 16}, "UCS-2 (1 Stück, funktionieren überall)"},
        {controlsOf(form).ucs4Mode, {8, 72, 256, 16}, "UCS-4 (3 Stück, benötigt TeaSpeak-Server)"},
        {controlsOf(form).createButton, {100, 96, 72, 24}, "Erstellen"},
    };
    for (const auto& c : controls) {
        QCOMPARE(c.control->parentWidget(), &form);
        QCOMPARE(c.control->geometry(), c.geometry);
        QCOMPARE(c.control->font(), form.font());
        // Only labels and buttons have a caption here. The combo box matches neither cast, so its
        // empty caption is never compared.
        if (auto* label = qobject_cast<QLabel*>(c.control)) {
            QCOMPARE(label->text(), c.caption);
        }
        if (auto* button = qobject_cast<QAbstractButton*>(c.control)) {
            QCOMPARE(button->text(), c.caption);
        }
    }

    QVERIFY(!controlsOf(form).vendorList->isEditable());
    // No vendor is chosen at first (index -1). buttonWritesThePackOfTheChosenColumnAndMode presses
    // the button in exactly this state.
    QCOMPARE(controlsOf(form).vendorList->currentIndex(), -1);
    QCOMPARE(controlsOf(form).vendorList->count(), 2);
    QCOMPARE(controlsOf(form).vendorList->itemText(0), QString("Goog"));
    QCOMPARE(controlsOf(form).vendorList->itemText(1), QString("Twtr"));
    QVERIFY(controlsOf(form).ucs2Mode->isChecked());
    QVERIFY(!controlsOf(form).ucs4Mode->isChecked());
    QVERIFY(!controlsOf(form).createButton->isDefault());
    QVERIFY(!controlsOf(form).createButton->autoDefault());
    QVERIFY(m_dialogs.isEmpty());

    // The pack goes beside the program's own file.
    QCOMPARE(
        form.outputFolder(),
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "emoticons");
}

void WindowTest::captionsFitWithTheFontInUse()
{
    MainWindow form;
    const QFontMetrics metrics(form.font());
    // Measured with the form's own font metrics, because the captions must fit in the pixel sizes
    // fixed above.
    QVERIFY2(metrics.horizontalAdvance(controlsOf(form).vendorLabel->text()) <=
                 controlsOf(form).vendorLabel->width(),
             "Satz:");
    // The label is 13 pixels high; the +1 lets a line height of 14 pass.
    QVERIFY(metrics.height() <= controlsOf(form).vendorLabel->height() + 1);
    for (QRadioButton* radio : {controlsOf(form).ucs2Mode, controlsOf(form).ucs4Mode}) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        // For the radio buttons, the caption is compared against the width the style leaves for
        // text beside the indicator, not against the whole widget width.
        const QRect contents =
            radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
        QVERIFY2(metrics.horizontalAdvance(radio->text()) <= contents.width(),
                 qPrintable(radio->text()));
        // The text area must end inside the widget, or the caption would be clipped at its right
        // edge.
        QVERIFY(contents.right() < radio->width());
    }
    QStyleOptionButton option;
    option.initFrom(controlsOf(form).createButton);
    const QRect contents = controlsOf(form).createButton->style()->subElementRect(
        QStyle::SE_PushButtonContents, &option, controlsOf(form).createButton);
    QVERIFY(metrics.horizontalAdvance(controlsOf(form).createButton->text()) <= contents.width());
}

void WindowTest::missingChartShowsOneDialogAndAnEmptyList()
{
    // No chart is written here, so the constructor asks the question once, and init()'s hook
    // answers Quit. The form still exists for the checks.
    MainWindow form;
    // One dialog: why, where the chart comes from, and the choices.
    QVERIFY(m_dialogs.isEmpty());
    QCOMPARE(m_questions.size(), 1);
    // Builds the expected reason the same way the window must: the open error for the absent chart
    // path with ENOENT. The question must start with it, followed by a full stop and an empty
    // line.
    const QString message = QString::fromUtf8(
        pictorel::fileOpenError(
            QDir(m_scratch.path()).filePath(pictorel::chartFileName).toStdString(), ENOENT)
            .what());
    QVERIFY2(m_questions[0].startsWith(message + ".\n\n"), qPrintable(m_questions[0]));
    QVERIFY(m_questions[0].contains("https://unicode.org/emoji/charts/full-emoji-list.html"));
    QCOMPARE(controlsOf(form).vendorList->count(), 0);
    QCOMPARE(controlsOf(form).vendorList->currentIndex(), -1);
    // Without a chart the captions keep the seed's numbers.
    QCOMPARE(controlsOf(form).ucs2Mode->text(),
             QString("UCS-2 (181 Stück, funktionieren überall)"));
    QCOMPARE(controlsOf(form).ucs4Mode->text(),
             QString("UCS-4 (2623 Stück, benötigt TeaSpeak-Server)"));

    // Without a chart the button still ends in a dialog, not in a crash.
    create(form);
    // Even without a chart, the press ends in exactly one error dialog, titled from the program's
    // file path and shown after the busy cursor is gone, and no list file is written.
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_dialogs[0].title,
             pictorel::applicationTitle(QCoreApplication::applicationFilePath()));
    QVERIFY(!m_dialogs[0].cursorOverridden);
    QVERIFY(!QFile::exists(m_scratch.filePath("emoticons/emoticons.txt")));
}

void WindowTest::tabOrderAndArrowKeys()
{
    writeChart();
    MainWindow form;
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The vendor list has the first focus.
    QCOMPARE(QApplication::focusWidget(), controlsOf(form).vendorList);

    // From the list, Tab goes to ucs2Mode, the checked radio button, then to the button, and wraps
    // around to the list. The unchecked ucs4Mode is skipped because the two radio buttons share
    // one tab stop.
    const QList<QWidget*> forward = {controlsOf(form).ucs2Mode, controlsOf(form).createButton,
                                     controlsOf(form).vendorList};
    for (QWidget* expected : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), controlsOf(form).createButton);

    // Arrow keys move between the modes and check; the tab stop follows the check.
    controlsOf(form).ucs2Mode->setFocus();
    // Down moves both the check and the focus to ucs4Mode.
    QTest::keyClick(controlsOf(form).ucs2Mode, Qt::Key_Down);
    QVERIFY(controlsOf(form).ucs4Mode->isChecked());
    QVERIFY(!controlsOf(form).ucs2Mode->isChecked());
    QCOMPARE(QApplication::focusWidget(), controlsOf(form).ucs4Mode);
    controlsOf(form).vendorList->setFocus();
    // Tab from the list now lands on ucs4Mode, because it is the checked one.
    QTest::keyClick(controlsOf(form).vendorList, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), controlsOf(form).ucs4Mode);
    QTest::keyClick(controlsOf(form).ucs4Mode, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), controlsOf(form).createButton);
}

void WindowTest::buttonWritesThePackOfTheChosenColumnAndMode()
{
    writeChart();
    const QString out = m_scratch.filePath("emoticons");
    MainWindow form(writingInto(out));
    // The byte-order mark that starts every list file the export writes.
    const QByteArray bom("\xEF\xBB\xBF");

    // Nothing chosen yet: the export is asked for column -1, which it refuses
    // with one dialog before writing anything.
    create(form);
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_dialogs[0].title,
             pictorel::applicationTitle(QCoreApplication::applicationFilePath()));
    QCOMPARE(m_dialogs[0].text, QString("Bitte zuerst einen Satz auswählen."));
    QVERIFY(QDir(out).isEmpty());
    m_dialogs.clear();

    // Column 1 in UCS-2: only 263a passes, so the list has one CRLF-ended line and the picture
    // holds the TWTR text, while 1f600 is skipped.
    controlsOf(form).vendorList->setCurrentIndex(1);
    create(form);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QCOMPARE(readAll(out + "/emoticons.txt"), bom + "263a.png = \"\xE2\x98\xBA\"\r\n");
    QCOMPARE(readAll(out + "/263a.png"), QByteArray("TWTR-263a"));
    QVERIFY(!QFile::exists(out + "/1f600.png"));

    // Only ucs4Mode's state counts; choosing UCS-4 and back leaves UCS-2.
    QTest::mouseClick(controlsOf(form).ucs4Mode, Qt::LeftButton);
    QVERIFY(!controlsOf(form).ucs2Mode->isChecked());
    QTest::mouseClick(controlsOf(form).ucs2Mode, Qt::LeftButton);
    create(form);
    // Back in UCS-2, the second export again leaves out 1f600.
    QVERIFY(!QFile::exists(out + "/1f600.png"));

    // A further press exports the whole chart again, here in UCS-4 from column 0.
    QTest::mouseClick(controlsOf(form).ucs4Mode, Qt::LeftButton);
    controlsOf(form).vendorList->setCurrentIndex(0);
    // UCS-4 from column 0 rewrites the whole list with all three rows, and the family picture gets
    // the GOOG text.
    create(form);
    QCOMPARE(readAll(out + "/emoticons.txt"),
             bom +
                 "263a.png = \"\xE2\x98\xBA\"\r\n"
                 "1f600.png = \"\xF0\x9F\x98\x80\"\r\n"
                 "1f468_200d_1f469.png = \"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\"\r\n");
    QCOMPARE(readAll(out + "/1f468_200d_1f469.png"), QByteArray("GOOG-fam"));
    // None of the presses after the first produced a dialog.
    QVERIFY(m_dialogs.isEmpty());
}

void WindowTest::failedExportShowsOneDialogAndWindowGoesOn()
{
    writeChart();
    // The target folder does not exist, so creating the first picture file, 263a.png, fails with
    // ENOENT.
    const QString missing = m_scratch.filePath("nowhere");
    MainWindow form(writingInto(missing));
    controlsOf(form).vendorList->setCurrentIndex(0);
    create(form);
    QCOMPARE(m_dialogs.size(), 1);
    QVERIFY(!m_dialogs[0].cursorOverridden);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    const QString message = QString::fromUtf8(
        pictorel::fileCreateError((missing + "/263a.png").toStdString(), ENOENT).what());
    // The dialog shows the error's text with a full stop added, as the dialogText rows require for
    // a message ending in a digit or letter.
    QCOMPARE(m_dialogs[0].text, message + ".");

    // Once the folder is there, the same window writes into it.
    QVERIFY(QDir().mkpath(missing));
    create(form);
    // Still one dialog: the second export succeeds and adds none.
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(readAll(missing + "/263a.png"), QByteArray("GOOG-263a"));
}

void WindowTest::theWindowAnswersDuringALongExportAndClosesCleanly()
{
    // Rows enough that the export outlasts a few pings to the event loop.
    std::string rows;
    // 6000 extra rows with the anchors e000 to f76f (0xE000 + 5999 = 0xF76F). All are at or below
    // U+FFFF, so in UCS-2 they pass with 263a for 6001 pictures, and 1f600 and the family are the
    // 2 skipped.
    for (int k = 0; k < 6000; ++k) {
        rows += windowRow(QByteArray::number(0xE000 + k, 16).toStdString(), "263a", "p");
    }
    QByteArray text(chartText);
    // The rows go in before the table's closing tag, so they become rows of the same table.
    text.replace("</table>", QByteArray::fromStdString(rows) + "</table>");
    QFile chart(m_scratch.filePath(pictorel::chartFileName));
    QVERIFY(chart.open(QIODevice::WriteOnly));
    chart.write(text);
    chart.close();
    const QString out = m_scratch.filePath("emoticons");
    // Two rounds: the first lets the export run to its end while pinging the event loop, and the
    // second closes the window right away.
    for (const bool close : {false, true}) {
        MainWindow form(writingInto(out));
        form.show();
        controlsOf(form).vendorList->setCurrentIndex(0);
        // A plain click, not create(), so the export is still running when the checks below run.
        QTest::mouseClick(controlsOf(form).createButton, Qt::LeftButton);
        QVERIFY(form.exporting());
        QVERIFY(!controlsOf(form).createButton->isEnabled());
        QVERIFY(QApplication::overrideCursor() != nullptr);
        int pings = 0;
        while (form.exporting() && !close) {
            QElapsedTimer answered;
            answered.start();
            bool done = false;
            // The queued lambda runs only when the event loop gets to it. Setting done within 500
            // ms shows the loop is still being served during the export.
            QMetaObject::invokeMethod(
                &form, [&done] { done = true; }, Qt::QueuedConnection);
            QTRY_VERIFY_WITH_TIMEOUT(done, 500);
            QVERIFY(answered.elapsed() < 500);
            // Counted only while the export is still running, so pings > 0 shows at least one
            // answer came during the export itself.
            pings += form.exporting() ? 1 : 0;
            if (form.exporting()) {
                // A title the shared code forms for some percent.
                const QString title = form.windowTitle();
                bool known = false;
                // The title must equal exportingTitle(p) for some p from 0 to 100; any other text
                // fails with the title shown.
                for (int percent = 0; percent <= 100 && !known; ++percent) {
                    known = title == QString::fromStdU16String(pictorel::exportingTitle(percent));
                }
                QVERIFY2(known, qPrintable(title));
            }
        }
        if (close) {
            // Closing asks, then stops at the next row: every picture written whole.
            int asked = 0;
            // The hook counts the questions and always answers yes. The previous hook is restored
            // right after close().
            const pictorel::StopQuestion previous = pictorel::setStopQuestion([&asked] {
                ++asked;
                return true;
            });
            form.close();
            pictorel::setStopQuestion(previous);
            QCOMPARE(asked, 1);
            // Right after close() returns, the export has already stopped and the window is
            // hidden.
            QVERIFY(!form.exporting());
            QVERIFY(!form.isVisible());
            QVERIFY(QApplication::overrideCursor() == nullptr);
            // Every picture that was written must hold the full text, so stopping never leaves a
            // truncated file.
            for (const QString& name : QDir(out).entryList({"*.png"}, QDir::Files)) {
                QCOMPARE(readAll(out + "/" + name), QByteArray("GOOG-263a"));
            }
        } else {
            QVERIFY(pings > 0);
            QCOMPARE(form.windowTitle(), QString("Pictorel"));
            QVERIFY(controlsOf(form).createButton->isEnabled());
            QVERIFY(QApplication::overrideCursor() == nullptr);
            // One summary: 6001 pictures and 2 emoji skipped, with the output folder after the
            // bar.
            QCOMPARE(m_summaries,
                     QStringList{QString("6001 Bilder nach %1 geschrieben.\n2 Emoji ausgelassen "
                                         "durch den Modus UCS-2: ihre Zeichen liegen über U+FFFF, "
                                         "was ältere Chatprogramme nicht kennen (UCS-4 nimmt sie "
                                         "mit).|%1")
                                     .arg(out)});
        }
    }
}

void WindowTest::aDroppedChartReplacesTheFirst()
{
    // No chart here at start: one dialog, an empty list; then a chart of any
    // name dropped on the window fills it.
    MainWindow form;
    // With no chart present, the constructor asked once and, answered Quit, left the list empty.
    QCOMPARE(m_questions.size(), 1);
    QCOMPARE(controlsOf(form).vendorList->count(), 0);
    const QString other = m_scratch.filePath("Full Emoji List, v16.0.html");
    QFile chart(other);
    QVERIFY(chart.open(QIODevice::WriteOnly));
    chart.write(chartText);
    chart.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(other)});
    // Entered first, as a real drag does: Qt delivers the drop where the entry was accepted.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QVERIFY(enter.isAccepted());
    // The drop is accepted only because the enter event above was accepted.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    QVERIFY(m_dialogs.isEmpty());
    QCOMPARE(controlsOf(form).vendorList->count(), 2);
    QCOMPARE(controlsOf(form).vendorList->itemText(1), QString("Twtr"));
    // The dropped chart's counts replace the seed numbers in the captions.
    QCOMPARE(controlsOf(form).ucs4Mode->text(),
             QString("UCS-4 (3 Stück, benötigt TeaSpeak-Server)"));

    // A file that is no chart brings the seed's numbers back.
    form.openChart(m_scratch.filePath("nothing.html").toStdU16String());
    QCOMPARE(controlsOf(form).ucs2Mode->text(),
             QString("UCS-2 (181 Stück, funktionieren überall)"));
}

void WindowTest::withoutAChartTheUserQuits()
{
    MainWindow form;
    form.show();
    QCOMPARE(m_questions.size(), 1);
    // With no choices queued, the answer is Quit, and the form hides itself through the event
    // loop, which QTRY_VERIFY waits for.
    QTRY_VERIFY(!form.isVisible());
}

void WindowTest::withoutAChartTheUserChoosesAFile()
{
    const QString chosen = m_scratch.filePath("Full Emoji List, v16.0.html");
    QFile chart(chosen);
    QVERIFY(chart.open(QIODevice::WriteOnly));
    chart.write(chartText);
    chart.close();
    const QString notAChart = m_scratch.filePath("hotel.html");
    QFile page(notAChart);
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><body>Bitte anmelden</body></html>");
    page.close();

    // The file dialog cancelled, a page that is no chart, then the chart:
    // each time the question again, the third with the page's reason.
    m_choices = {pictorel::ChartChoice::ChooseFile, pictorel::ChartChoice::ChooseFile,
                 pictorel::ChartChoice::ChooseFile};
    m_chosenFiles = {QString(), notAChart, chosen};
    MainWindow form(writingInto(m_scratch.filePath("emoticons")));
    QCOMPARE(m_questions.size(), 3);
    QVERIFY2(m_questions[2].contains("hotel.html"), qPrintable(m_questions[2]));
    QVERIFY(m_dialogs.isEmpty());
    QCOMPARE(controlsOf(form).vendorList->count(), 2);
    // The count of 1 shows the chosen chart was loaded, not the seed numbers.
    QCOMPARE(controlsOf(form).ucs2Mode->text(), QString("UCS-2 (1 Stück, funktionieren überall)"));
    // "Erstellen" reads the chosen chart.
    controlsOf(form).vendorList->setCurrentIndex(0);
    create(form);
    QVERIFY(m_dialogs.isEmpty());
    QCOMPARE(readAll(m_scratch.filePath("emoticons/263a.png")), QByteArray("GOOG-263a"));
}

void WindowTest::withoutAChartTheUserDownloadsIt()
{
    QTemporaryDir served;
    QFile chart(served.filePath(pictorel::chartFileName));
    QVERIFY(chart.open(QIODevice::WriteOnly));
    chart.write(chartText);
    chart.close();
    QProcess server;
    server.start("python3", {PICTOREL_CHART_SERVER_SCRIPT, served.path()});
    // The first line names the ports; the test authority's key may be written
    // to stderr before it, which wakes the wait too.
    while (!server.canReadLine() && server.waitForReadyRead(20000)) {
    }
    QVERIFY(server.canReadLine());
    // The second space-separated field of the first line is taken as the port.
    const QStringList started = QString::fromUtf8(server.readLine()).split(' ');
    QVERIFY(started.size() >= 2);
    const QString base = "http://127.0.0.1:" + started[1] + "/";

    // A server error: the question again, with the error and its address.
    pictorel::setChartAddress((base + "error/full-emoji-list.html").toStdString());
    m_choices = {pictorel::ChartChoice::Download};
    {
        MainWindow form;
        // Two questions: one at start, and one after the server error, which carries the address.
        // The second answer is Quit.
        QCOMPARE(m_questions.size(), 2);
        QVERIFY2(m_questions[1].contains("error/full-emoji-list.html"), qPrintable(m_questions[1]));
        QCOMPARE(controlsOf(form).vendorList->count(), 0);
    }
    // A download that stalls, cancelled in its progress dialog: asked again.
    m_questions.clear();
    pictorel::setChartAddress((base + "stall/full-emoji-list.html").toStdString());
    m_choices = {pictorel::ChartChoice::Download};
    QTimer canceller;
    // Every 50 ms, clicks the first push button of any visible progress dialog, which cancels the
    // stalled download.
    connect(&canceller, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(widget);
            if (progress != nullptr && progress->isVisible()) {
                QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
            }
        }
    });
    canceller.start(50);
    {
        MainWindow form;
        QCOMPARE(m_questions.size(), 2);
        QVERIFY2(m_questions[1].contains("Herunterladen abgebrochen."), qPrintable(m_questions[1]));
    }
    canceller.stop();
    // The cancelled download leaves no chart file behind.
    QVERIFY(!QFile::exists(m_scratch.filePath(pictorel::chartFileName)));

    // The chart: written where the window reads it, and listed.
    m_questions.clear();
    pictorel::setChartAddress((base + "charts/full-emoji-list.html").toStdString());
    m_choices = {pictorel::ChartChoice::Download};
    MainWindow form;
    // The default address is set back as soon as the form is built, so later tests and the form's
    // own later use do not reach the test server.
    pictorel::setChartAddress(std::string(pictorel::chartFolderAddress) + pictorel::chartFileName);
    // One question: the first answer, Download, succeeded and wrote the served chart byte for
    // byte.
    QCOMPARE(m_questions.size(), 1);
    QVERIFY(m_dialogs.isEmpty());
    QCOMPARE(controlsOf(form).vendorList->count(), 2);
    QCOMPARE(readAll(m_scratch.filePath(pictorel::chartFileName)), QByteArray(chartText));
    QCOMPARE(controlsOf(form).ucs4Mode->text(),
             QString("UCS-4 (3 Stück, benötigt TeaSpeak-Server)"));
}

void WindowTest::installedCopyWorksInTheWorkingFolder_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("working");
    QTest::newRow("started in a folder") << m_scratch.path() << m_scratch.path();
    // When started from "/", the expected working folder is the home folder inside scratch, and
    // the chart is written there.
    QTest::newRow("started from the desktop") << "/" << m_scratch.filePath("home");
}

// A program folder the user may not write: the chart is read from the working
// folder and the pack goes into its "emoticons", made when missing.
void WindowTest::installedCopyWorksInTheWorkingFolder()
{
    QFETCH(QString, current);
    QFETCH(QString, working);
    QVERIFY(QDir().mkpath(working));
    // The output folder is removed first, so the test also shows that it is created when missing.
    QVERIFY(QDir(m_scratch.filePath("emoticons")).removeRecursively());
    QFile chart(QDir(working).filePath(pictorel::chartFileName));
    QVERIFY(chart.open(QIODevice::WriteOnly));
    chart.write(chartText);
    chart.close();
    QVERIFY(QDir::setCurrent(current));

    pictorel::FolderFacts facts;
    facts.programFolder = QCoreApplication::applicationDirPath().toStdString();
    facts.currentFolder = current.toStdString();
    // Both rows claim a writable current folder; only the current path differs.
    facts.currentFolderWritable = true;
    facts.homeFolder = m_scratch.filePath("home").toStdString();
    MainWindow form(pictorel::chooseWindowFolders(facts));
    QCOMPARE(controlsOf(form).vendorList->count(), 2);
    controlsOf(form).vendorList->setCurrentIndex(1);
    create(form);
    QVERIFY(m_dialogs.isEmpty());
    const QString out = QDir(working).filePath("emoticons");
    // The pack goes into the working folder's "emoticons", not beside the program, and column 1
    // gives the TWTR text.
    QCOMPARE(form.outputFolder(), std::filesystem::path(out.toStdString()));
    QCOMPARE(readAll(out + "/263a.png"), QByteArray("TWTR-263a"));
    QCOMPARE(readAll(out + "/emoticons.txt"),
             QByteArray("\xEF\xBB\xBF") + "263a.png = \"\xE2\x98\xBA\"\r\n");
}

// The rule itself is the shared code's (tests/front); here only that the
// window lowers with Qt, which knows more than ASCII.
void WindowTest::applicationTitleLowersWithQt()
{
    // ".exe" is dropped and all but the first letter are lowered, so "ÄRGER" becomes "Ärger".
    QCOMPARE(pictorel::applicationTitle(QString::fromUtf8("/x/\u00C4RGER.exe")),
             QString::fromUtf8("\u00C4rger"));
}

void WindowTest::dialogText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // By the rows, the cut is at the full stop. A message ending in a character after it in code
    // order ('/', '?', a digit, a letter, an umlaut) gets a full stop appended. Endings before it
    // (space, '!', '-') or the full stop itself stay as they are, and an empty message stays
    // empty.
    QTest::newRow("letter") << "Stream-Schreibfehler"
                            << "Stream-Schreibfehler.";
    QTest::newRow("digit") << "Fehler 9"
                           << "Fehler 9.";
    QTest::newRow("question mark is above") << "Wo?"
                                            << "Wo?.";
    QTest::newRow("slash is above") << "a/"
                                    << "a/.";
    QTest::newRow("umlaut") << "Größe ü"
                            << "Größe ü.";
    QTest::newRow("full stop") << "Ende."
                               << "Ende.";
    QTest::newRow("hyphen is below") << "a-"
                                     << "a-";
    QTest::newRow("bang is below") << "Halt!"
                                   << "Halt!";
    QTest::newRow("space is below") << "a "
                                    << "a ";
    QTest::newRow("empty") << ""
                           << "";
}

void WindowTest::dialogText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(pictorel::errorDialogText(message), shown);
}

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
