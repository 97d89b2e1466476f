/*
 * Builds the main window's controls in the constructor and then runs FormCreate through
 * RunHandler, which reads the chart, fills the vendor list and records where the header row ended.
 * Button1Click collects the chosen column, the mode, the output folder and the chart name into
 * TExportSettings and passes them, with the stored parser and bookmark, to ExportEmojiPack. An
 * exception leaving either handler reaches ShowException, which uses the dialog installed with
 * SetErrorDialog or, when that is empty, a critical message box. Parser and RowsStart are the
 * state that discovery leaves for every later export.
 */
#include "app/Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <exception>
#include <utility>

#include "app/Discovery.h"
#include "app/Export.h"

namespace pictorel {

namespace {

// The font that EnsureTahoma registers only when no "Tahoma" family is installed.
constexpr char WineTahoma[] = "/usr/share/wine/fonts/tahoma.ttf";

// A function-local static, so it is built on first use; while it holds an empty function,
// ShowException falls back to the message box.
TErrorDialog& CurrentDialog()
{
    static TErrorDialog dialog;
    return dialog;
}

void ShowErrorBox(const QString& title, const QString& text)
{
    // The active window may be null, in which case the box has no parent.
    QWidget* parent = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.exec();
}

// Restores the cursor however the export ends.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    // Not copyable, so each override set in the constructor is undone by exactly one destructor.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ComboBox1(new QComboBox(this)),
      Label1(new QLabel(QStringLiteral("Satz:"), this)),
      RadioButton1(
          new QRadioButton(QStringLiteral("UCS-2 (181 Stück, funktionieren überall)"), this)),
      RadioButton2(
          new QRadioButton(QStringLiteral("UCS-4 (2623 Stück, benötigt TeaSpeak-Server)"), this)),
      Button1(new QPushButton(QStringLiteral("Erstellen"), this))
{
    setWindowTitle(QStringLiteral("Pictorel"));
    // Fixed size, because every control below sits at an absolute pixel position inside these 272
    // by 128 pixels.
    setFixedSize(272, 128);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    // An 11-pixel Tahoma for every child; the family comes from the system or from EnsureTahoma.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    Label1->setGeometry(8, 8, 25, 13);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ComboBox1->setGeometry(8, 24, 256, 21);
    ComboBox1->setEditable(false);
    RadioButton1->setGeometry(8, 56, 256, 16);
    RadioButton1->setChecked(true);
    RadioButton2->setGeometry(8, 72, 256, 16);
    Button1->setGeometry(100, 96, 72, 24);
    Button1->setAutoDefault(false);
    Button1->setDefault(false);

    // Qt's tab chain stops only at the checked one of the two modes, and the
    // arrow keys move between them, as in a radio group.
    setTabOrder(ComboBox1, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, Button1);
    ComboBox1->setFocus();

    // The click goes through RunHandler, so an export failure is shown in a dialog and does not
    // leave the event loop.
    connect(Button1, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button1Click(); }); });

    // Centres on the primary screen's full geometry; without a primary screen the window keeps its
    // default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }

    // Runs last, once ComboBox1 exists for TakeDiscovery to fill; a failure is shown, and
    // construction still completes.
    RunHandler([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    std::vector<std::u16string> titles;
    try {
        // DiscoverVendorColumns creates Parser before it scans, so after a throw Parser may
        // already be set and titles may be partly filled.
        DiscoverVendorColumns(ChartFileName, Parser, titles);
    } catch (...) {
        // Takes the partial result before rethrowing, so that the list shows the titles that were
        // found while RunHandler reports the error.
        TakeDiscovery(titles);
        throw;
    }
    TakeDiscovery(titles);
}

// Keeps what the discovery got to, also when it failed half-way.
void TForm1::TakeDiscovery(std::vector<std::u16string>& titles)
{
    if (Parser) {
        // Without a parser, RowsStart stays default, and ExportEmojiPack then reports the missing
        // table because it receives a null pointer.
        RowsStart = Parser->Mark();
    }
    for (const std::u16string& title : titles) {
        ComboBox1->addItem(QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size())));
    }
    // Adding to an empty list selects its first item; nothing is chosen at start.
    ComboBox1->setCurrentIndex(-1);
}

void TForm1::Button1Click()
{
    TExportSettings settings;
    // Is -1 while nothing is chosen, which ExportEmojiPack refuses with its request to choose a
    // set first.
    settings.ColumnIndex = ComboBox1->currentIndex();
    settings.Ucs4 = RadioButton2->isChecked();
    settings.OutputFolder = OutputFolder();
    settings.ChartFile = ChartFileName;
    // Declared after settings are filled and just before the export, so the wait cursor covers
    // only ExportEmojiPack.
    TWaitCursor wait;
    ExportEmojiPack(Parser.get(), RowsStart, settings);
}

std::filesystem::path TForm1::OutputFolder() const
{
    return OutputDir.empty() ? DefaultOutputFolder() : OutputDir;
}

TErrorDialog SetErrorDialog(TErrorDialog dialog)
{
    // Stores the new dialog in the static and hands back the old one, so a caller can put it back
    // afterwards.
    return std::exchange(CurrentDialog(), std::move(dialog));
}

void ShowException(const QString& message)
{
    const QString title = ApplicationTitle(QCoreApplication::applicationFilePath());
    const QString text = ErrorDialogText(message);
    // An empty std::function tests false, which selects the message box.
    if (const TErrorDialog& dialog = CurrentDialog()) {
        dialog(title, text);
    } else {
        ShowErrorBox(title, text);
    }
}

void RunHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        // Messages from std::exception are read as UTF-8; any other thrown value gets the fixed
        // German text.
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unbekannter Fehler"));
    }
}

QString ApplicationTitle(const QString& programFile)
{
    QString name = QFileInfo(programFile).fileName();
    // Cuts at the first dot, so "a.b.exe" gives "a".
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        name.truncate(dot);
    }
    // A name that starts with a dot, such as ".exe", becomes empty and is returned as it is.
    if (name.isEmpty()) {
        return name;
    }
    // A leading surrogate pair is kept whole as the first character; only the characters after it
    // are lowered, so "PICTOREL" gives "P" and "ictorel".
    const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(first) + name.mid(first).toLower();
}

QString ErrorDialogText(const QString& message)
{
    // Letters, digits, '?' and ':' lie above '.', so a message ending in one of them gets a full
    // stop; one ending in '.', '!', ')' or a space is left as it is.
    if (!message.isEmpty() && message.back().unicode() > u'.') {
        return message + QLatin1Char('.');
    }
    return message;
}

bool EnsureTahoma()
{
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
        return true;
    }
    // addApplicationFont returns -1 when the file cannot be loaded, so a missing Wine font gives
    // false.
    return QFontDatabase::addApplicationFont(QString::fromLatin1(WineTahoma)) >= 0;
}

}  // namespace pictorel
