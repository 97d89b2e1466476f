/*
 * Builds a fixed-size window whose controls sit at ControlPlace positions, reads the chart into
 * m_chart and lists its vendor column titles. When the first read fails, askForChart hands the
 * free askForChart callbacks for asking, choosing a file, downloading and re-reading. An export
 * runs on m_worker; its progress and its end come back through queued invokeMethod calls, so
 * widgets change only on the window's thread, and m_stop lets closing or destruction end it early.
 * Every dialog checks the static Hooks record first, and a non-empty hook answers in place of the
 * real box.
 */
#include "window/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QUrl>

#include <string_view>
#include <utility>

#include "pack/ChartFetch.h"

#include "front/WindowExport.h"
#include "front/WindowText.h"
#include "pack/RowCount.h"

namespace pictorel {

namespace {

// Tried by ensureTahoma only when the font database lacks the window's font family.
constexpr char wineTahoma[] = "/usr/share/wine/fonts/tahoma.ttf";

// Copies by pointer and length, so the view need not end in a null character.
QString qstring(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Maps a ControlPlace to a QRect in the left, top, width, height order that QRect's constructor
// takes.
QRect rectangle(const ControlPlace& place)
{
    return {place.left, place.top, place.width, place.height};
}

// What tests put in place of the dialogs, each empty for the real one, and
// where "Jetzt herunterladen" fetches the chart from.
struct Hooks {
    ErrorDialog error;
    SummaryDialog summary;
    StopQuestion stopQuestion;
    ChartQuestion chartQuestion;
    ChartFileDialog chartFile;
    // Filled only by setChartAddress and passed unchanged to the free askForChart.
    ChartSource chartSource;
};

// A function-local static is built on first use, so setters called before any window exists still
// take effect, and every window shares the same hooks.
Hooks& hooks()
{
    static Hooks installed;
    return installed;
}

// The box is modal over the active window, or has no parent when no window is active.
void showErrorBox(const QString& title, const QString& text)
{
    QWidget* parent = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.exec();
}

void showSummaryBox(const QString& text, const QString& folder)
{
    QMessageBox box(QMessageBox::Information, qstring(windowCaption), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    // The folder opens only when this extra button, not OK, closed the box.
    QPushButton* open = box.addButton(qstring(openFolderCaption), QMessageBox::ActionRole);
    box.exec();
    if (box.clickedButton() == open) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
}

ChartChoice askChartChoice(const QString& text)
{
    // A set hook answers instead of the box.
    if (const ChartQuestion& question = hooks().chartQuestion) {
        return question(text);
    }
    QMessageBox box(QMessageBox::Warning, qstring(windowCaption), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QPushButton* download = box.addButton(qstring(downloadChartCaption), QMessageBox::AcceptRole);
    QPushButton* choose = box.addButton(qstring(chooseChartCaption), QMessageBox::ActionRole);
    // Enter picks download and Escape picks quit; any close other than the two named buttons
    // counts as Quit.
    QPushButton* quit = box.addButton(qstring(quitCaption), QMessageBox::RejectRole);
    box.setDefaultButton(download);
    box.setEscapeButton(quit);
    box.exec();
    if (box.clickedButton() == download) {
        return ChartChoice::Download;
    }
    return box.clickedButton() == choose ? ChartChoice::ChooseFile : ChartChoice::Quit;
}

QString askChartFile()
{
    // Returns an empty string on cancel, which chooseFile turns into an empty path.
    if (const ChartFileDialog& dialog = hooks().chartFile) {
        return dialog();
    }
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), qstring(chooseChartTitle),
                                        QDir::homePath(), qstring(chartFilterName));
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : MainWindow(windowFolders(QDir::homePath().toStdU16String()), parent)
{
}

// The flags leave out a maximize button, and setFixedSize keeps the size fixed.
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
    // UCS-2 starts checked; as sibling radio buttons the two modes exclude each other, so exactly
    // one is on.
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
    // Focus starts on the vendor list.
    m_vendorList->setFocus();

    // The click goes through runHandler, so a throw from checkExportSettings is shown and the
    // window stays.
    connect(m_createButton, &QPushButton::clicked, this,
            [this] { runHandler([this] { exportPack(); }); });

    setAcceptDrops(true);

    // Centres the window on the primary screen's full geometry; it is skipped when there is no
    // screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }

    // A first read that fails with any exception type leads to the missing-chart dialogs, carrying
    // its message.
    try {
        loadChart();
    } catch (...) {
        askForChart(currentFailureMessage());
    }
}

// Destruction during an export sets m_stop and joins, so the worker does not outlive the members
// it reads.
MainWindow::~MainWindow() { stopExport(); }

void MainWindow::loadChart()
{
    // Titles found before a failure are still listed, then the failure is rethrown;
    // listVendorColumns runs once on either path. It only appends, so callers clear the list
    // before a new read.
    try {
        pictorel::loadChart(m_folders.chartFile, m_chart);
    } catch (...) {
        listVendorColumns();
        throw;
    }
    listVendorColumns();
}

void MainWindow::askForChart(std::string failure)
{
    MissingChartDialogs dialogs;
    // ask and chooseFile go through the hooks; read replaces the chart file, clears the list and
    // reloads.
    dialogs.ask = [](const std::u16string& text) { return askChartChoice(qstring(text)); };
    dialogs.chooseFile = [] { return std::filesystem::path(askChartFile().toStdU16String()); };
    dialogs.download = [this](FetchRequest& request) { downloadChart(request); };
    dialogs.read = [this](const std::filesystem::path& file) {
        m_folders.chartFile = file;
        m_vendorList->clear();
        loadChart();
    };
    // An empty result means no chart was loaded. The close is queued, not called, so it runs from
    // the event loop after the window is shown.
    if (pictorel::askForChart(std::move(failure), m_folders.chartFile, hooks().chartSource, dialogs)
            .empty()) {
        // Once the window is up: closing the last window ends the program.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

// The fetch runs on a worker thread while a local QEventLoop keeps the dialog answering. The
// worker reaches the dialog only through queued calls, and joining after the loop keeps the
// captured locals alive for as long as it runs.
void MainWindow::downloadChart(FetchRequest& request)
{
    // The range is 0 to 100 for percentages; automatic reset and close are off, so the dialog
    // stays until this function returns.
    QProgressDialog dialog(qstring(downloadingChartTitle), qstring(cancelCaption), 0, 100, this);
    dialog.setObjectName(QStringLiteral("downloadDialog"));
    dialog.setWindowTitle(qstring(windowCaption));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setValue(0);
    // Shown at once: the download takes seconds at least, and cancel must be at hand.
    dialog.show();
    // Cancel only sets the flag; the fetch reads it through goOn, so it stops at its next check.
    std::atomic<bool> cancelled{false};
    connect(&dialog, &QProgressDialog::canceled, &dialog, [&cancelled] { cancelled = true; });
    request.goOn = [&cancelled] { return !cancelled; };
    // Runs on the worker: it computes the percent and text there and posts the widget update. A
    // negative percent sets maximum 0 and value 0; for example, 42 shows 42 of 100.
    request.progress = [&dialog](const FetchProgress& progress) {
        const int percent = fetchPercent(progress);
        const QString text =
            qstring(downloadingChartTitle) + "\n" + qstring(downloadProgressText(progress));
        QMetaObject::invokeMethod(
            &dialog,
            [&dialog, percent, text] {
                dialog.setLabelText(text);
                // An unknown size shows a busy bar.
                dialog.setMaximum(percent < 0 ? 0 : 100);
                dialog.setValue(percent < 0 ? 0 : percent);
            },
            Qt::QueuedConnection);
    };

    // Written only by the worker and read after join, which orders the two accesses.
    std::string failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            fetchChart(request);
        } catch (...) {
            failure = currentFailureMessage();
        }
        // Queued, so the quit is delivered by the loop even when it is posted before loop.exec
        // starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    // The worker's failure is rethrown on this thread as a PictorelError with the same message.
    if (!failure.empty()) {
        throw PictorelError(failure);
    }
}

namespace {

// The one local file a drag carries, empty for anything else.
QString droppedFile(const QMimeData* data)
{
    // No MIME data, several URLs or a non-local URL all give an empty string.
    if (data == nullptr || data->urls().size() != 1 || !data->urls().front().isLocalFile()) {
        return {};
    }
    return data->urls().front().toLocalFile();
}

}  // namespace

void MainWindow::openChart(const std::filesystem::path& file)
{
    // The list is cleared first because listVendorColumns only appends. runHandler shows a failed
    // read, and whatever titles were read stay listed.
    m_folders.chartFile = file;
    m_vendorList->clear();
    runHandler([this] { loadChart(); });
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Only a single local file is accepted, so the drop cursor appears only for those.
    if (!droppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QString file = droppedFile(event->mimeData());
    // Drops are refused while an export runs, since the worker reads m_chart.
    if (!file.isEmpty() && !exporting()) {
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
    // The captions count the loaded chart's rows; without one they keep the seed's numbers.
    if (m_chart.read() && !m_chart.titles.empty()) {
        const ModeCounts counts = countModeRows(m_chart);
        m_ucs2Mode->setText(qstring(countedModeCaption(ucs2ModeCaption, counts.ucs2)));
        m_ucs4Mode->setText(qstring(countedModeCaption(ucs4ModeCaption, counts.ucs4)));
    } else {
        m_ucs2Mode->setText(qstring(ucs2ModeCaption));
        m_ucs4Mode->setText(qstring(ucs4ModeCaption));
    }
}

// A second start is ignored while m_worker is joinable. checkExportSettings runs before any state
// changes, so its throw leaves the button enabled.
void MainWindow::exportPack()
{
    if (exporting()) {
        return;
    }
    ExportSettings settings;
    // Holds -1 while nothing is chosen; checkExportSettings judges it.
    settings.columnIndex = m_vendorList->currentIndex();
    settings.ucs4 = m_ucs4Mode->isChecked();
    settings.outputFolder = m_folders.outputFolder;
    settings.createOutputFolder = m_folders.createOutputFolder;
    checkExportSettings(m_chart, settings);
    // Reset before each run, because stopExport leaves it set.
    m_stop = false;
    settings.progress = stoppableExportProgress(m_chart, m_stop, [this](int percent) {
        // Posted from the worker. The exporting() check drops updates that arrive after the worker
        // was joined, so the plain caption is not overwritten.
        QMetaObject::invokeMethod(
            this,
            [this, percent] {
                if (exporting()) {
                    setWindowTitle(qstring(exportingTitle(percent)));
                }
            },
            Qt::QueuedConnection);
    });
    m_createButton->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setWindowTitle(qstring(exportingTitle(0)));
    // settings is copied into the thread, but m_chart is read by reference and must not change
    // until the worker is joined.
    m_worker = std::thread([this, settings] {
        WindowExportEnd end = runWindowExport(m_chart, settings);
        QMetaObject::invokeMethod(
            this, [this, end = std::move(end)] { exportEnded(end); }, Qt::QueuedConnection);
    });
}

void MainWindow::exportEnded(const WindowExportEnd& end)
{
    // When stopExport has already joined the worker, that path has restored the controls, so this
    // queued call does nothing.
    if (!m_worker.joinable()) {
        return;  // stopped and joined by closing
    }
    m_worker.join();
    QApplication::restoreOverrideCursor();
    m_createButton->setEnabled(true);
    setWindowTitle(qstring(windowCaption));
    // A stopped export shows nothing, a failure shows the error box, and otherwise the summary is
    // shown, through the hook when one is set.
    if (end.stopped) {
        return;
    }
    if (!end.failure.empty()) {
        showErrorMessage(QString::fromStdString(end.failure));
        return;
    }
    const QString text = qstring(exportSummaryText(end.report));
    const QString folder = QString::fromStdU16String(end.report.folder.u16string());
    if (const SummaryDialog& dialog = hooks().summary) {
        dialog(text, folder);
    } else {
        showSummaryBox(text, folder);
    }
}

// Stops a running export at its next row; every file written so far is whole.
void MainWindow::stopExport()
{
    // The flag is read through the callback from stoppableExportProgress, and join waits for the
    // worker to see it. The controls are restored here because exportEnded returns early once the
    // worker is joined.
    if (m_worker.joinable()) {
        m_stop = true;
        m_worker.join();
        QApplication::restoreOverrideCursor();
        m_createButton->setEnabled(true);
        setWindowTitle(qstring(windowCaption));
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Only a running export asks; a No ignores the close and the export goes on.
    if (exporting()) {
        const StopQuestion& question = hooks().stopQuestion;
        const bool stop =
            question ? question()
                     : QMessageBox::question(this, qstring(windowCaption),
                                             qstring(stopExportQuestion)) == QMessageBox::Yes;
        if (!stop) {
            event->ignore();
            return;
        }
        stopExport();
    }
    event->accept();
}

SummaryDialog setSummaryDialog(SummaryDialog dialog)
{
    // Each setter swaps in the new hook and returns the previous one for restoring; an empty
    // function restores the real dialog.
    return std::exchange(hooks().summary, std::move(dialog));
}

StopQuestion setStopQuestion(StopQuestion question)
{
    return std::exchange(hooks().stopQuestion, std::move(question));
}

ChartQuestion setChartQuestion(ChartQuestion question)
{
    return std::exchange(hooks().chartQuestion, std::move(question));
}

ChartFileDialog setChartFileDialog(ChartFileDialog dialog)
{
    return std::exchange(hooks().chartFile, std::move(dialog));
}

void setChartAddress(std::string address, std::filesystem::path extraAuthority)
{
    // Unlike the other setters, it replaces the source outright and returns nothing.
    hooks().chartSource = {std::move(address), std::move(extraAuthority)};
}

ErrorDialog setErrorDialog(ErrorDialog dialog)
{
    return std::exchange(hooks().error, std::move(dialog));
}

void showErrorMessage(const QString& message)
{
    // The title comes from the program file's name, not from the window caption.
    const QString title = applicationTitle(QCoreApplication::applicationFilePath());
    const QString text = errorDialogText(message);
    if (const ErrorDialog& dialog = hooks().error) {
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
        // Catches every exception type; currentFailureMessage turns the active one into text.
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
    // addApplicationFont returns -1 when the file cannot be loaded, so this gives false.
    return QFontDatabase::addApplicationFont(QString::fromLatin1(wineTahoma)) >= 0;
}

}  // namespace pictorel
