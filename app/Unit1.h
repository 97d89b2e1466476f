// The main window: a vendor list, two modes and the button that writes the pack.
#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "markup/CorvidXML.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace pictorel {

// Reads the chart in the current directory on creation and offers its vendor
// columns; "Erstellen" writes the chosen column's pack. A failure in either
// handler is shown with ShowException and the window goes on.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Builds the window and its controls, then runs FormCreate.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Where "Erstellen" writes: DefaultOutputFolder() unless replaced.
    std::filesystem::path OutputFolder() const;
    void SetOutputFolder(std::filesystem::path folder) { OutputDir = std::move(folder); }

    QComboBox* ComboBox1;
    QLabel* Label1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QPushButton* Button1;

    // Discovers the vendor columns of the chart and lists their titles.
    void FormCreate();
    // Writes the pack of the chosen column in the chosen mode.
    void Button1Click();

private:
    void TakeDiscovery(std::vector<std::u16string>& titles);

    std::unique_ptr<TCorvidXML> Parser;
    // Where the header row ends: every export starts its walk here.
    TCorvidXML::TBookmark RowsStart;
    // Empty for the folder beside the program.
    std::filesystem::path OutputDir;
};

// Shows a title and a message to the user; replaceable so that tests can catch it.
using TErrorDialog = std::function<void(const QString& title, const QString& text)>;

// Installs the way failures are shown and returns the previous one; an empty
// function restores the error message box.
TErrorDialog SetErrorDialog(TErrorDialog dialog);

// Shows a failure's message with the application's title, as the default
// handler does for every failure that leaves an event handler.
void ShowException(const QString& message);

// Runs a handler and shows whatever it throws; the program goes on.
void RunHandler(const std::function<void()>& handler);

// The program file's name without folder, cut at its first full stop, every
// character after the first in lower case: "C:/x/PICTOREL.EXE" gives "Pictorel".
QString ApplicationTitle(const QString& programFile);

// The message with a full stop appended when its last character is above U+002E.
QString ErrorDialogText(const QString& message);

// Makes "Tahoma" available: loads the metric-compatible font that Wine ships
// when the system has none. False when neither is there.
bool EnsureTahoma();

}  // namespace pictorel
