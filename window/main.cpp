// Start-up: the help or version when asked, else the application, the main
// window and the message loop.
#include <QApplication>
#include <QDir>
#include <QStringList>

#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "window/MainWindow.h"
#include "window/StartOptions.h"

int main(int argc, char* argv[])
{
    // System error texts in the user's language.
    std::setlocale(LC_ALL, "");
    // Help and version need no display.
    if (const std::optional<std::string> text = pictorel::startOptionText(argc, argv)) {
        std::fputs(text->c_str(), stdout);
        return 0;
    }
    QApplication application(argc, argv);
    pictorel::ensureTahoma();

    // A chart given as the only argument (a file opened with the program).
    pictorel::WindowFolders folders = pictorel::windowFolders(QDir::homePath().toStdU16String());
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 2) {
        folders.chartFile = std::filesystem::path(arguments[1].toStdU16String());
    }
    pictorel::MainWindow form(std::move(folders));
    form.show();
    return QApplication::exec();
}
