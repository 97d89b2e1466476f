// Start-up: the application, the main window and the message loop.
#include <QApplication>

#include <clocale>

#include "window/MainWindow.h"

int main(int argc, char* argv[])
{
    // System error texts in the user's language.
    std::setlocale(LC_ALL, "");
    QApplication application(argc, argv);
    pictorel::ensureTahoma();

    pictorel::MainWindow form;
    form.show();
    return QApplication::exec();
}
