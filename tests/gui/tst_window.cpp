// The main window on the offscreen platform: layout, start state, keyboard,
// both handlers on a small chart, and the error dialog.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

#include "app/Discovery.h"
#include "app/Unit1.h"
#include "platform/Errors.h"

using pictorel::TForm1;

namespace {

// Records one call of the error dialog, including whether a busy cursor was still set when the
// dialog came up.
struct TDialog {
    QString Title;
    QString Text;
    bool CursorOverridden;
};

// Two vendor columns; 263a passes both modes, 1f600 and the ZWJ family only UCS-4.
// Pictures are the Base64 of short texts ("GOOG-263a", "TWTR-fam", ...): the
// export copies bytes and never looks at them.
const char ChartText[] =
    "<html><body><table>\n"
    "<tr><th colspan='6' class='bighead'><a href='#smileys' name='smileys'>Smileys</a></th></tr>\n"
    "<tr><th>No</th><th>Code</th><th>Browser</th>"
    "<th><a href='../format.html#col-vendor'>Goog</a></th>"
    "<th><a href='../format.html#col-vendor'>Twtr</a></th><th>Name</th></tr>\n"
    "<tr><td>1</td><td><a name='263a'>U+263A</a></td><td>x</td>"
    "<td><img src='data:image/png;base64,R09PRy0yNjNh'></td>"
    "<td><img src='data:image/png;base64,VFdUUi0yNjNh'></td><td>smile</td></tr>\n"
    "<tr><td>2</td><td><a name='1f600'>U+1F600</a></td><td>x</td>"
    "<td><img src='data:image/png;base64,R09PRy0xZjYwMA=='></td>"
    "<td><img src='data:image/png;base64,VFdUUi0xZjYwMA=='></td><td>grin</td></tr>\n"
    "<tr><td>3</td><td><a name='1f468_200d_1f469'>U+1F468</a></td><td>x</td>"
    "<td><img src='data:image/png;base64,R09PRy1mYW0='></td>"
    "<td><img src='data:image/png;base64,VFdUUi1mYW0='></td><td>family</td></tr>\n"
    "</table></body></html>\n";

// Returns the marker "<missing>" when the file cannot be opened, so a comparison with expected
// contents fails instead of matching an empty read.
QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

// Qt Test runs initTestCase once, then init, the slot and cleanup for every test slot; each *_data
// slot feeds rows to the slot of the same name.
class TWindowTest : public QObject {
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
    void applicationTitle_data();
    void applicationTitle();
    void dialogText_data();
    void dialogText();

private:
    void WriteChart();

    // Scratch is every test's working folder; StartDir is the working folder from before, which
    // cleanup puts back.
    QTemporaryDir Scratch;
    QString StartDir;
    // Dialogs collects the error dialogs each test causes; Previous holds the handler replaced in
    // init so cleanup can restore it.
    QList<TDialog> Dialogs;
    pictorel::TErrorDialog Previous;
};

void TWindowTest::initTestCase()
{
    QVERIFY(Scratch.isValid());
    // The layout test expects the Tahoma family, so the run stops here unless EnsureTahoma
    // succeeds.
    QVERIFY(pictorel::EnsureTahoma());
    StartDir = QDir::currentPath();
}

void TWindowTest::init()
{
    Dialogs.clear();
    // The recording handler stands in for the real dialog, so no modal window blocks the offscreen
    // run; it notes whether an override cursor is active at that moment.
    Previous = pictorel::SetErrorDialog([this](const QString& title, const QString& text) {
        Dialogs.append({title, text, QApplication::overrideCursor() != nullptr});
    });
    // Each test starts from an emptied scratch folder that holds only emoticons, made the working
    // folder, where the form looks for the chart.
    QDir(Scratch.path()).removeRecursively();
    QVERIFY(QDir().mkpath(Scratch.path() + "/emoticons"));
    QVERIFY(QDir::setCurrent(Scratch.path()));
}

void TWindowTest::cleanup()
{
    pictorel::SetErrorDialog(Previous);
    QDir::setCurrent(StartDir);
}

void TWindowTest::WriteChart()
{
    // The chart is written under the name the form looks for in the working folder that init sets.
    QFile chart(Scratch.filePath(pictorel::ChartFileName));
    QVERIFY(chart.open(QIODevice::WriteOnly));
    chart.write(ChartText);
}

void TWindowTest::layoutAndCaptions()
{
    WriteChart();
    TForm1 form;
    // The title comes from the program's file name. The size is fixed, since the minimum and
    // maximum sizes match, and there is no maximize button.
    QCOMPARE(form.windowTitle(), QString("Pictorel"));
    QCOMPARE(form.size(), QSize(272, 128));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(form.font().pixelSize(), 11);
    QCOMPARE(QFontInfo(form.font()).family(), QString("Tahoma"));

    // These are the expected parent, geometry, font and caption of each control. Labels and
    // buttons are checked by their text; the combo box is checked by geometry only. The mode
    // captions keep 181 and 2623 although this chart has three rows.
    const struct {
        QWidget* Control;
        QRect Geometry;
        QString Caption;
    } controls[] = {
        {form.Label1, {8, 8, 25, 13}, "Satz:"},
        {form.ComboBox1, {8, 24, 256, 21}, ""},
        {form.RadioButton1, {8, 56, 256, 16}, "UCS-2 (181 Stück, funktionieren überall)"},
        {form.RadioButton2, {8, 72, 256, 16}, "UCS-4 (2623 Stück, benötigt TeaSpeak-Server)"},
        {form.Button1, {100, 96, 72, 24}, "Erstellen"},
    };
    for (const auto& c : controls) {
        QCOMPARE(c.Control->parentWidget(), &form);
        QCOMPARE(c.Control->geometry(), c.Geometry);
        QCOMPARE(c.Control->font(), form.font());
        if (auto* label = qobject_cast<QLabel*>(c.Control)) {
            QCOMPARE(label->text(), c.Caption);
        }
        if (auto* button = qobject_cast<QAbstractButton*>(c.Control)) {
            QCOMPARE(button->text(), c.Caption);
        }
    }

    QVERIFY(!form.ComboBox1->isEditable());
    // Both vendor columns are listed in chart order, but nothing is chosen yet.
    QCOMPARE(form.ComboBox1->currentIndex(), -1);
    QCOMPARE(form.ComboBox1->count(), 2);
    QCOMPARE(form.ComboBox1->itemText(0), QString("Goog"));
    QCOMPARE(form.ComboBox1->itemText(1), QString("Twtr"));
    QVERIFY(form.RadioButton1->isChecked());
    QVERIFY(!form.RadioButton2->isChecked());
    QVERIFY(!form.Button1->isDefault());
    QVERIFY(!form.Button1->autoDefault());
    QVERIFY(Dialogs.isEmpty());

    // The pack goes beside the program's own file.
    QCOMPARE(
        form.OutputFolder(),
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "emoticons");
}

void TWindowTest::captionsFitWithTheFontInUse()
{
    TForm1 form;
    // Each caption must fit the room its widget gives it in the form's font. For the label that
    // room is its width; for the radio buttons and the push button it is the contents rectangle
    // the style reserves.
    const QFontMetrics metrics(form.font());
    QVERIFY2(metrics.horizontalAdvance(form.Label1->text()) <= form.Label1->width(), "Satz:");
    // The label's height is allowed one pixel of slack.
    QVERIFY(metrics.height() <= form.Label1->height() + 1);
    for (QRadioButton* radio : {form.RadioButton1, form.RadioButton2}) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        const QRect contents =
            radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
        QVERIFY2(metrics.horizontalAdvance(radio->text()) <= contents.width(),
                 qPrintable(radio->text()));
        QVERIFY(contents.right() < radio->width());
    }
    QStyleOptionButton option;
    option.initFrom(form.Button1);
    const QRect contents =
        form.Button1->style()->subElementRect(QStyle::SE_PushButtonContents, &option, form.Button1);
    QVERIFY(metrics.horizontalAdvance(form.Button1->text()) <= contents.width());
}

void TWindowTest::missingChartShowsOneDialogAndAnEmptyList()
{
    TForm1 form;
    // Without WriteChart the form finds no chart while it is built, and shows exactly one dialog.
    QCOMPARE(Dialogs.size(), 1);
    QCOMPARE(Dialogs[0].Title, pictorel::ApplicationTitle(QCoreApplication::applicationFilePath()));
    // The expected text is FileOpenError for the chart's full path in the scratch folder with
    // ENOENT, plus the full stop the dialog adds.
    const QString message = QString::fromUtf8(
        pictorel::FileOpenError(
            QDir(Scratch.path()).filePath(pictorel::ChartFileName).toStdString(), ENOENT)
            .what());
    QCOMPARE(Dialogs[0].Text, message + ".");
    QCOMPARE(form.ComboBox1->count(), 0);
    QCOMPARE(form.ComboBox1->currentIndex(), -1);

    // Without a chart the button still ends in a dialog, not in a crash.
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(Dialogs.size(), 2);
    QVERIFY(!Dialogs[1].CursorOverridden);
    QVERIFY(!QFile::exists(Scratch.filePath("emoticons/emoticons.txt")));
}

void TWindowTest::tabOrderAndArrowKeys()
{
    WriteChart();
    TForm1 form;
    form.show();
    // Focus and key handling need an active window, so the test waits for activation on the
    // offscreen platform.
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.ComboBox1);

    // Tab goes from the list to UCS-2, then to the button and round to the list; Backtab from the
    // list goes back to the button.
    const QList<QWidget*> forward = {form.RadioButton1, form.Button1, form.ComboBox1};
    for (QWidget* expected : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), form.Button1);

    // Arrow keys move between the modes and check; the tab stop follows the check.
    form.RadioButton1->setFocus();
    QTest::keyClick(form.RadioButton1, Qt::Key_Down);
    QVERIFY(form.RadioButton2->isChecked());
    QVERIFY(!form.RadioButton1->isChecked());
    QCOMPARE(QApplication::focusWidget(), form.RadioButton2);
    // After Down has checked UCS-4, Tab from the list lands on RadioButton2 rather than
    // RadioButton1, and Tab from there goes on to the button.
    form.ComboBox1->setFocus();
    QTest::keyClick(form.ComboBox1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.RadioButton2);
    QTest::keyClick(form.RadioButton2, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.Button1);
}

void TWindowTest::buttonWritesThePackOfTheChosenColumnAndMode()
{
    WriteChart();
    TForm1 form;
    const QString out = Scratch.filePath("emoticons");
    // The pack goes into the scratch emoticons folder that init made, not beside the program.
    form.SetOutputFolder(out.toStdString());
    // emoticons.txt is expected to start with the bytes in bom and to end each line with CR LF.
    const QByteArray bom("\xEF\xBB\xBF");

    // Nothing chosen yet: the export is asked for column -1, the row's third
    // cell, which holds no picture.
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(QDir(out).entryList({"*.png"}).isEmpty());
    // The first press may or may not show a dialog; only the absence of pictures is required.
    QVERIFY(Dialogs.size() <= 1);
    Dialogs.clear();

    // Column 1 in UCS-2 writes only 263a, using the second vendor's picture; 1f600 is left out.
    form.ComboBox1->setCurrentIndex(1);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // The busy cursor is gone by the time the click returns.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QCOMPARE(ReadAll(out + "/emoticons.txt"), bom + "263a.png = \"\xE2\x98\xBA\"\r\n");
    QCOMPARE(ReadAll(out + "/263a.png"), QByteArray("TWTR-263a"));
    QVERIFY(!QFile::exists(out + "/1f600.png"));

    // Only RadioButton2's state counts; choosing UCS-4 and back leaves UCS-2.
    QTest::mouseClick(form.RadioButton2, Qt::LeftButton);
    QVERIFY(!form.RadioButton1->isChecked());
    QTest::mouseClick(form.RadioButton1, Qt::LeftButton);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(!QFile::exists(out + "/1f600.png"));

    // A further press exports the whole chart again, here in UCS-4 from column 0.
    QTest::mouseClick(form.RadioButton2, Qt::LeftButton);
    // UCS-4 from column 0 rewrites the index with all three rows, including the ZWJ family under
    // its full code sequence; the single line from the earlier export does not remain.
    form.ComboBox1->setCurrentIndex(0);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(ReadAll(out + "/emoticons.txt"),
             bom +
                 "263a.png = \"\xE2\x98\xBA\"\r\n"
                 "1f600.png = \"\xF0\x9F\x98\x80\"\r\n"
                 "1f468_200d_1f469.png = \"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\"\r\n");
    QCOMPARE(ReadAll(out + "/1f468_200d_1f469.png"), QByteArray("GOOG-fam"));
    QVERIFY(Dialogs.isEmpty());
}

void TWindowTest::failedExportShowsOneDialogAndWindowGoesOn()
{
    WriteChart();
    TForm1 form;
    const QString missing = Scratch.filePath("nowhere");
    // The missing folder is not created here. The first picture's file cannot be made, so
    // FileCreateError with ENOENT is shown once, after the cursor is restored.
    form.SetOutputFolder(missing.toStdString());
    form.ComboBox1->setCurrentIndex(0);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(Dialogs.size(), 1);
    QVERIFY(!Dialogs[0].CursorOverridden);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    const QString message = QString::fromUtf8(
        pictorel::FileCreateError((missing + "/263a.png").toStdString(), ENOENT).what());
    QCOMPARE(Dialogs[0].Text, message + ".");

    // The same form then exports to a valid folder with no new dialog, so the failure left no
    // state behind.
    form.SetOutputFolder(Scratch.filePath("emoticons").toStdString());
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(Dialogs.size(), 1);
    QCOMPARE(ReadAll(Scratch.filePath("emoticons/263a.png")), QByteArray("GOOG-263a"));
}

void TWindowTest::applicationTitle_data()
{
    QTest::addColumn<QString>("programFile");
    QTest::addColumn<QString>("title");
    // The QString form cuts at the first full stop, keeps the first character and lowers the rest,
    // umlauts included: ÄRGER.exe becomes Ärger.
    QTest::newRow("plain") << "/usr/bin/pictorel"
                           << "pictorel";
    QTest::newRow("first kept, rest lowered") << "C:/Programme/PICTOREL.EXE"
                                              << "Pictorel";
    QTest::newRow("cut at first full stop") << "/opt/My.Tool.bin"
                                            << "My";
    QTest::newRow("name only") << "Pictorel"
                               << "Pictorel";
    QTest::newRow("dot first") << "/home/u/.hidden"
                               << "";
    QTest::newRow("umlauts") << "/x/ÄRGER.exe"
                             << "Ärger";
}

void TWindowTest::applicationTitle()
{
    QFETCH(QString, programFile);
    QFETCH(QString, title);
    QCOMPARE(pictorel::ApplicationTitle(programFile), title);
}

void TWindowTest::dialogText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // A full stop is appended when the last character's code is above that of ".": letters,
    // digits, umlauts, "?" and "/". A trailing "-", "!", space or "." itself stays as it is, and
    // an empty message stays empty.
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

void TWindowTest::dialogText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(pictorel::ErrorDialogText(message), shown);
}

QTEST_MAIN(TWindowTest)
#include "tst_window.moc"
