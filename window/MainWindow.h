// The main window: a vendor list, two modes and the button that writes the pack.
#pragma once

#include <QWidget>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "front/MissingChart.h"
#include "front/WindowExport.h"
#include "front/WindowFolders.h"
#include "pack/PackEngine.h"
#include "pack/PackReport.h"

class QComboBox;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QPushButton;
class QRadioButton;

namespace pictorel {

// Reads the chart on creation and offers its vendor columns; "Erstellen"
// writes the chosen column's pack. The folders are windowFolders()'s: beside
// the program when it may write there, else the working folder. A failure in
// either handler is shown with showErrorMessage and the window goes on.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    // Builds the window and its controls, then runs loadChart.
    explicit MainWindow(QWidget* parent = nullptr);
    // The same with the folders given.
    explicit MainWindow(WindowFolders folders, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Where "Erstellen" writes.
    const std::filesystem::path& outputFolder() const { return m_folders.outputFolder; }

    // Reads another chart (one dropped on the window) in place of the first.
    void openChart(const std::filesystem::path& file);

    // Whether an export is running on its thread.
    bool exporting() const { return m_worker.joinable(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Discovers the vendor columns of the chart and lists their titles.
    void loadChart();
    // Without a chart: asks to download one, choose a file or quit, until a
    // chart is loaded or the user quits; `failure` says why none is loaded.
    void askForChart(std::string failure);
    // Fetches the chart with a progress dialog that can cancel; throws the
    // fetch's failure.
    void downloadChart(FetchRequest& request);
    // Starts writing the pack of the chosen column in the chosen mode on a
    // thread of its own; the window keeps answering meanwhile.
    void exportPack();
    // Back on the window's thread when the export has ended.
    void exportEnded(const WindowExportEnd& end);
    void stopExport();
    void listVendorColumns();

    // Named by their object names ("vendorList", …) for tests to find.
    QComboBox* m_vendorList;
    QLabel* m_vendorLabel;
    QRadioButton* m_ucs2Mode;
    QRadioButton* m_ucs4Mode;
    QPushButton* m_createButton;

    // The chart as far as it could be read: no tokenizer when reading failed.
    Chart m_chart;
    WindowFolders m_folders;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
};

// Shows the summary after an export, with a button that opens `folder`;
// replaceable so that tests can catch it.
using SummaryDialog = std::function<void(const QString& text, const QString& folder)>;
SummaryDialog setSummaryDialog(SummaryDialog dialog);

// Asks whether to stop a running export and close; replaceable for tests.
using StopQuestion = std::function<bool()>;
StopQuestion setStopQuestion(StopQuestion question);

// Asks which, with the reason no chart is loaded; replaceable for tests.
using ChartQuestion = std::function<ChartChoice(const QString& text)>;
ChartQuestion setChartQuestion(ChartQuestion question);
// Asks for a chart file, empty when cancelled; replaceable for tests.
using ChartFileDialog = std::function<QString()>;
ChartFileDialog setChartFileDialog(ChartFileDialog dialog);
// Where "Jetzt herunterladen" fetches the chart from (Unicode's chart unless
// replaced), and a certificate authority trusted besides the system's.
void setChartAddress(std::string address, std::filesystem::path extraAuthority = {});

// Shows a title and a message to the user; replaceable so that tests can catch it.
using ErrorDialog = std::function<void(const QString& title, const QString& text)>;

// Installs the way failures are shown and returns the previous one; an empty
// function restores the error message box.
ErrorDialog setErrorDialog(ErrorDialog dialog);

// Shows a failure's message with the application's title, as the default
// handler does for every failure that leaves an event handler.
void showErrorMessage(const QString& message);

// Runs a handler and shows whatever it throws; the program goes on.
void runHandler(const std::function<void()>& handler);

// pack's applicationTitle() with Qt's lower case: "C:/x/PICTOREL.EXE" gives "Pictorel".
QString applicationTitle(const QString& programFile);

// pack's errorDialogText(): a full stop appended when the last character is above U+002E.
QString errorDialogText(const QString& message);

// Makes "Tahoma" available: loads the metric-compatible font that Wine ships
// when the system has none. False when neither is there.
bool ensureTahoma();

}  // namespace pictorel
