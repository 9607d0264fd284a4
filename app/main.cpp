// Ostrane: start-up of the desktop program.
#include <QApplication>
#include <QMainWindow>

#include "platform/qt/QtSeams.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InstallQtSeams();
    QMainWindow window;
    window.setWindowTitle("Ostrane");
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
