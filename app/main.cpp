// Ostrane: start-up of the desktop program.
#include <QApplication>

#include "app/MainWindow.h"
#include "app/ProgramIcon.h"
#include "document/Settings.h"
#include "foundation/AtomicFile.h"
#include "platform/qt/PaintThreads.h"
#include "platform/qt/QtSeams.h"

int main(int argc, char** argv)
{
    // A file-size limit must make a save fail, not kill the program.
    IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    // Before anything is painted, while there is room for them.
    StartPaintThreads();
    QApplication::setApplicationName("Ostrane");
    QApplication::setWindowIcon(ProgramIcon());
    InstallQtSeams();
    InitSharedGlobals();
    int result = 0;
    {
        TMainForm mainForm;
        mainForm.show();
        result = QApplication::exec();
    }
    ExitSharedGlobals();
    return result;
}
