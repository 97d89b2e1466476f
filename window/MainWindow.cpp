#include "window/MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <string_view>
#include <utility>

#include "front/WindowExport.h"
#include "front/WindowText.h"

namespace pictorel {

namespace {

constexpr char wineTahoma[] = "/usr/share/wine/fonts/tahoma.ttf";

QString qstring(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QRect rectangle(const ControlPlace& place)
{
    return {place.left, place.top, place.width, place.height};
}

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
      m_vendorLabel(new QLabel(qstring(vendorLabelCaption), this)),
      m_ucs2Mode(new QRadioButton(qstring(ucs2ModeCaption), this)),
      m_ucs4Mode(new QRadioButton(qstring(ucs4ModeCaption), this)),
      m_createButton(new QPushButton(qstring(createButtonCaption), this)),
      m_folders(std::move(folders))
{
    m_vendorList->setObjectName(QStringLiteral("vendorList"));
    m_vendorLabel->setObjectName(QStringLiteral("vendorLabel"));
    m_ucs2Mode->setObjectName(QStringLiteral("ucs2Mode"));
    m_ucs4Mode->setObjectName(QStringLiteral("ucs4Mode"));
    m_createButton->setObjectName(QStringLiteral("createButton"));

    setWindowTitle(qstring(windowCaption));
    setFixedSize(windowClientWidth, windowClientHeight);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    QFont font(qstring(windowFontFamily));
    font.setPixelSize(windowFontPixels);
    setFont(font);

    m_vendorLabel->setGeometry(rectangle(vendorLabelPlace));
    m_vendorLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_vendorList->setGeometry(rectangle(vendorListPlace));
    m_vendorList->setEditable(false);
    m_ucs2Mode->setGeometry(rectangle(ucs2ModePlace));
    m_ucs2Mode->setChecked(true);
    m_ucs4Mode->setGeometry(rectangle(ucs4ModePlace));
    m_createButton->setGeometry(rectangle(createButtonPlace));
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

    setAcceptDrops(true);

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

namespace {

// The one local file a drag carries, empty for anything else.
QString droppedFile(const QMimeData* data)
{
    if (data == nullptr || data->urls().size() != 1 || !data->urls().front().isLocalFile()) {
        return {};
    }
    return data->urls().front().toLocalFile();
}

}  // namespace

void MainWindow::openChart(const std::filesystem::path& file)
{
    m_folders.chartFile = file;
    m_vendorList->clear();
    runHandler([this] { loadChart(); });
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QString file = droppedFile(event->mimeData());
    if (!file.isEmpty()) {
        event->acceptProposedAction();
        openChart(std::filesystem::path(file.toStdU16String()));
    }
}

// Lists what the discovery got to, also when it failed half-way.
void MainWindow::listVendorColumns()
{
    for (const std::u16string& title : m_chart.titles) {
        m_vendorList->addItem(qstring(title));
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
    } catch (...) {
        showErrorMessage(QString::fromStdString(currentFailureMessage()));
    }
}

QString applicationTitle(const QString& programFile)
{
    return qstring(pictorel::applicationTitle(
        programFile.toStdU16String(),
        [](std::u16string_view name) { return qstring(name).toLower().toStdU16String(); }));
}

QString errorDialogText(const QString& message)
{
    return qstring(pictorel::errorDialogText(message.toStdU16String()));
}

bool ensureTahoma()
{
    if (QFontDatabase::hasFamily(qstring(windowFontFamily))) {
        return true;
    }
    return QFontDatabase::addApplicationFont(QString::fromLatin1(wineTahoma)) >= 0;
}

}  // namespace pictorel
