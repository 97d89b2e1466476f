// Start-up: the help or version when asked, else the application, the main
// window and the message loop.
#include <QApplication>
#include <QDir>
#include <QStringList>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "window/MainWindow.h"
#include "window/StartOptions.h"

namespace {

// Qt's messages while the application connects to the display: held back,
// since a missing display ends in a fatal one that is told in German instead.
std::string heldMessages;

void holdMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fputs(
            "Keine Anzeige: Pictorel braucht eine grafische Oberfläche (DISPLAY oder "
            "WAYLAND_DISPLAY), und keine ist erreichbar. Ohne sie schreibt pictorel-cli "
            "dasselbe Paket, etwa: pictorel-cli export --vendor 0\n",
            stderr);
        std::_Exit(1);
    }
    heldMessages += message.toLocal8Bit().toStdString() + "\n";
}

}  // namespace

int main(int argc, char* argv[])
{
    // System error texts in the user's language.
    std::setlocale(LC_ALL, "");
    // Help, version and wrong arguments need no display.
    if (const std::optional<pictorel::StartAnswer> answer =
            pictorel::startOptionAnswer(argc, argv)) {
        std::fputs(answer->text.c_str(), answer->exitCode == 0 ? stdout : stderr);
        return answer->exitCode;
    }
    qInstallMessageHandler(holdMessage);
    QApplication application(argc, argv);
    qInstallMessageHandler(nullptr);
    std::fputs(heldMessages.c_str(), stderr);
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
