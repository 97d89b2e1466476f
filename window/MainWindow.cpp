#include "window/MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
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
    : MainWindow(windowFolders(QDir::homePath().toStdU16String()), parent)
{
}

MainWindow::MainWindow(WindowFolders folders, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_vendorList(new QComboBox(this)),
      m_vendorLabel(new QLabel(QStringLiteral("Satz:"), this)),
      m_ucs2Mode(
          new QRadioButton(QStringLiteral("UCS-2 (181 Stück, funktionieren überall)"), this)),
      m_ucs4Mode(
          new QRadioButton(QStringLiteral("UCS-4 (2623 Stück, benötigt TeaSpeak-Server)"), this)),
      m_createButton(new QPushButton(QStringLiteral("Erstellen"), this)),
      m_folders(std::move(folders))
{
    m_vendorList->setObjectName(QStringLiteral("vendorList"));
    m_vendorLabel->setObjectName(QStringLiteral("vendorLabel"));
    m_ucs2Mode->setObjectName(QStringLiteral("ucs2Mode"));
    m_ucs4Mode->setObjectName(QStringLiteral("ucs4Mode"));
    m_createButton->setObjectName(QStringLiteral("createButton"));

    setWindowTitle(QStringLiteral("Pictorel"));
    setFixedSize(272, 128);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    m_vendorLabel->setGeometry(8, 8, 25, 13);
    m_vendorLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_vendorList->setGeometry(8, 24, 256, 21);
    m_vendorList->setEditable(false);
    m_ucs2Mode->setGeometry(8, 56, 256, 16);
    m_ucs2Mode->setChecked(true);
    m_ucs4Mode->setGeometry(8, 72, 256, 16);
    m_createButton->setGeometry(100, 96, 72, 24);
    m_createButton->setAutoDefault(false);
    m_createButton->setDefault(false);

    // Qt's tab chain stops only at the checked one of the two modes, and the
    // arrow keys move between them, as in a radio group.
    setTabOrder(m_vendorList, m_ucs2Mode);
    setTabOrder(m_ucs2Mode, m_ucs4Mode);
    setTabOrder(m_ucs4Mode, m_createButton);
    m_vendorList->setFocus();

    connect(m_createButton, &QPushButton::clicked, this,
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
    try {
        pictorel::loadChart(m_folders.chartFile, m_chart);
    } catch (...) {
        listVendorColumns();
        throw;
    }
    listVendorColumns();
}

// Lists what the discovery got to, also when it failed half-way.
void MainWindow::listVendorColumns()
{
    for (const std::u16string& title : m_chart.titles) {
        m_vendorList->addItem(
            QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size())));
    }
    // Adding to an empty list selects its first item; nothing is chosen at start.
    m_vendorList->setCurrentIndex(-1);
}

void MainWindow::exportPack()
{
    ExportSettings settings;
    settings.columnIndex = m_vendorList->currentIndex();
    settings.ucs4 = m_ucs4Mode->isChecked();
    settings.outputFolder = outputFolder();
    settings.createOutputFolder = m_outputDir.empty() && m_folders.createOutputFolder;
    WaitCursor wait;
    exportEmojiPack(m_chart, settings);
}

std::filesystem::path MainWindow::outputFolder() const
{
    return m_outputDir.empty() ? m_folders.outputFolder : m_outputDir;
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
