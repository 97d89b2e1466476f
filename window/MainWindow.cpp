#include "window/MainWindow.h"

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
#include <new>
#include <utility>

#include "pack/PackExport.h"
#include "pack/VendorColumns.h"

namespace pictorel {

namespace {

constexpr char wineTahoma[] = "/usr/share/wine/fonts/tahoma.ttf";

ErrorDialog& currentDialog()
{
    static ErrorDialog dialog;
    return dialog;
}

void showErrorBox(const QString& title, const QString& text)
{
    QWidget* parent = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.exec();
}

// Restores the cursor however the export ends.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      vendorList(new QComboBox(this)),
      vendorLabel(new QLabel(QStringLiteral("Satz:"), this)),
      ucs2Mode(new QRadioButton(QStringLiteral("UCS-2 (181 Stück, funktionieren überall)"), this)),
      ucs4Mode(
          new QRadioButton(QStringLiteral("UCS-4 (2623 Stück, benötigt TeaSpeak-Server)"), this)),
      createButton(new QPushButton(QStringLiteral("Erstellen"), this))
{
    setWindowTitle(QStringLiteral("Pictorel"));
    setFixedSize(272, 128);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    vendorLabel->setGeometry(8, 8, 25, 13);
    vendorLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    vendorList->setGeometry(8, 24, 256, 21);
    vendorList->setEditable(false);
    ucs2Mode->setGeometry(8, 56, 256, 16);
    ucs2Mode->setChecked(true);
    ucs4Mode->setGeometry(8, 72, 256, 16);
    createButton->setGeometry(100, 96, 72, 24);
    createButton->setAutoDefault(false);
    createButton->setDefault(false);

    // Qt's tab chain stops only at the checked one of the two modes, and the
    // arrow keys move between them, as in a radio group.
    setTabOrder(vendorList, ucs2Mode);
    setTabOrder(ucs2Mode, ucs4Mode);
    setTabOrder(ucs4Mode, createButton);
    vendorList->setFocus();

    connect(createButton, &QPushButton::clicked, this,
            [this] { runHandler([this] { exportPack(); }); });

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }

    runHandler([this] { loadChart(); });
}

MainWindow::~MainWindow() = default;

void MainWindow::loadChart()
{
    std::vector<std::u16string> titles;
    try {
        discoverVendorColumns(chartFileName, m_parser, titles);
    } catch (...) {
        takeVendorColumns(titles);
        throw;
    }
    takeVendorColumns(titles);
}

// Keeps what the discovery got to, also when it failed half-way.
void MainWindow::takeVendorColumns(std::vector<std::u16string>& titles)
{
    if (m_parser) {
        m_rowsStart = m_parser->mark();
    }
    for (const std::u16string& title : titles) {
        vendorList->addItem(QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size())));
    }
    // Adding to an empty list selects its first item; nothing is chosen at start.
    vendorList->setCurrentIndex(-1);
}

void MainWindow::exportPack()
{
    ExportSettings settings;
    settings.columnIndex = vendorList->currentIndex();
    settings.ucs4 = ucs4Mode->isChecked();
    settings.outputFolder = outputFolder();
    settings.chartFile = chartFileName;
    WaitCursor wait;
    exportEmojiPack(m_parser.get(), m_rowsStart, settings);
}

std::filesystem::path MainWindow::outputFolder() const
{
    return m_outputDir.empty() ? defaultOutputFolder() : m_outputDir;
}

ErrorDialog setErrorDialog(ErrorDialog dialog)
{
    return std::exchange(currentDialog(), std::move(dialog));
}

void showErrorMessage(const QString& message)
{
    const QString title = applicationTitle(QCoreApplication::applicationFilePath());
    const QString text = errorDialogText(message);
    if (const ErrorDialog& dialog = currentDialog()) {
        dialog(title, text);
    } else {
        showErrorBox(title, text);
    }
}

void runHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::bad_alloc&) {
        // The core names the file; this is for what it could not catch.
        showErrorMessage(QStringLiteral("Nicht genug Arbeitsspeicher."));
    } catch (const std::exception& e) {
        showErrorMessage(QString::fromUtf8(e.what()));
    } catch (...) {
        showErrorMessage(QStringLiteral("Unbekannter Fehler"));
    }
}

QString applicationTitle(const QString& programFile)
{
    QString name = QFileInfo(programFile).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        name.truncate(dot);
    }
    if (name.isEmpty()) {
        return name;
    }
    const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(first) + name.mid(first).toLower();
}

QString errorDialogText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.') {
        return message + QLatin1Char('.');
    }
    return message;
}

bool ensureTahoma()
{
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
        return true;
    }
    return QFontDatabase::addApplicationFont(QString::fromLatin1(wineTahoma)) >= 0;
}

}  // namespace pictorel
