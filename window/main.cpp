// Start-up: the help or version when asked, else the application, the main
// window and the message loop.
#include <QApplication>

#include <clocale>
#include <cstdio>
#include <optional>
#include <string>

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

    pictorel::MainWindow form;
    form.show();
    return QApplication::exec();
}
