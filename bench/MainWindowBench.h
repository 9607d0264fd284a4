// What the benchmarks that open documents through the real main window
// share: the main window made in a configuration folder of its own, the
// wait for its events, the data-set commands of the control window's Data
// page, and the program's main around the run.
#pragma once

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSize>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "app/ControlWindow.h"
#include "app/DataSetList.h"
#include "app/MainWindow.h"
#include "app/SmallDialogs.h"
#include "document/Doc.h"
#include "document/Settings.h"
#include "instrument/PvqBinding.h"
#include "platform/qt/PaintThreads.h"
#include "platform/qt/QtSeams.h"

using SteadyClock = std::chrono::steady_clock;

inline double Since(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

inline void Settle()
{
    for (int k = 0; k < 4; ++k)
        QApplication::processEvents();
}

inline CDoc& ActiveDoc() { return *g_ActiveDoc; }

// One repaint of every window of the active document, seconds.
inline double RepaintSeconds()
{
    const auto start = SteadyClock::now();
    ActiveDoc().RepaintWindows(false);
    Settle();
    return Since(start);
}

// The Data page's data-set commands.
enum EDataSetCommand { kSelect, kRename, kRemove };

// Selects a row of the Data page's list of data sets as a click does.
inline void SelectDataSet(TViewControlForm& control, int row, QItemSelectionModel::SelectionFlags how)
{
    QAbstractItemView* list = control.DataListBox;
    list->selectionModel()->select(list->model()->index(row, 0), how);
}

// Accepts the rename dialog once it is up, with a new label.
inline void AnswerRenameDialog()
{
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<TRenameForm*>(QApplication::activeModalWidget())) {
            static int n = 0;
            dialog->LabelEdit->setText(QString("label %1").arg(++n));
            dialog->accept();
        }
    });
}

// A data-set command as the user gives it, with one data set selected:
// select row `also` as well, rename the selected one (through its dialog),
// or remove it; seconds until its events are done.
inline double DataSetCommandSeconds(TViewControlForm& control, EDataSetCommand command, int also)
{
    const auto start = SteadyClock::now();
    switch (command) {
    case kSelect:
        SelectDataSet(control, also, QItemSelectionModel::Select);
        break;
    case kRename:
        AnswerRenameDialog();
        control.RenameDataAction->trigger();
        break;
    case kRemove:
        control.RemoveDataAction->trigger();
        break;
    }
    Settle();
    return Since(start);
}

// A shown main window of 1600 x 1000 whose configuration files go to `dir`,
// with the control window shown too when asked; File > Open's dialog
// answers nothing (the benchmarks open their files by name).
inline std::unique_ptr<TMainForm> MakeBenchMainWindow(const QTemporaryDir& dir, bool withControl)
{
    setenv("OSTRANE_CONFIG_DIR", dir.path().toUtf8().constData(), 1);
    SetPVQDriverPath(OST_DRIVER_PATH);
    auto form = std::make_unique<TMainForm>();
    form->chooseOpenFile = [](QWidget*) { return std::string(); };
    form->resize(1600, 1000);
    form->show();
    Settle();
    if (withControl) {
        form->ControlWindow()->show();
        Settle();
    }
    return form;
}

// The main window of a benchmark program (made once, the control window
// shown) and the document files its cases made, in a folder of its own
// that goes with it; each file is known by a key of the case's choice.
template <class Key>
class CBenchMainWindow {
public:
    CBenchMainWindow() { form_ = MakeBenchMainWindow(dir_, true); }
    ~CBenchMainWindow()
    {
        for (const auto& [key, path] : files_)
            std::remove(path.c_str());
    }
    CBenchMainWindow(const CBenchMainWindow&) = delete;
    CBenchMainWindow& operator=(const CBenchMainWindow&) = delete;

    TMainForm& Form() { return *form_; }
    TViewControlForm& Control() { return *form_->ControlWindow(); }

    // Closes every document and waits for its events.
    void CloseAll()
    {
        while (CDoc* doc = form_->GetDocument(0))
            form_->CloseDocument(doc);
        Settle();
    }

protected:
    QTemporaryDir dir_;
    std::unique_ptr<TMainForm> form_;
    std::map<Key, std::string> files_;
};

// File > Open of `path` as the user meets it: the file dialog is the active
// window while the file is read, and the main window comes back after it.
// Seconds until the main window is back and its events are done.
inline double OpenFromFileDialog(TMainForm& form, const std::string& path)
{
    QWidget dialog;
    dialog.resize(400, 300);
    dialog.show();
    dialog.activateWindow();
    while (!dialog.isActiveWindow())
        QApplication::processEvents();
    const auto start = SteadyClock::now();
    form.OpenFile(path);
    dialog.close();
    form.activateWindow();
    while (!form.isActiveWindow())
        QApplication::processEvents();
    Settle();
    return Since(start);
}

// The main of such a benchmark: an offscreen application, one `Bench` made
// for the whole run and published in `current` while the benchmarks run.
// A desktop size given makes the offscreen screen that size, as the user's
// (stored window sizes are cut to it); else it is the platform's default.
template <class Bench>
int RunMainWindowBenchmarks(int argc, char** argv, Bench*& current, QSize desktop = QSize())
{
    QTemporaryDir screens;
    QByteArray platform = "offscreen";
    if (desktop.isValid()) {
        const QString config = screens.filePath("screen.json");
        QFile file(config);
        if (file.open(QIODevice::WriteOnly))
            file.write(QString(R"({"screens":[{"name":"desk","x":0,"y":0,"width":%1,"height":%2,"logicalDpi":96}]})")
                           .arg(desktop.width())
                           .arg(desktop.height())
                           .toUtf8());
        platform += ":configfile=" + config.toUtf8();
    }
    qputenv("QT_QPA_PLATFORM", platform);
    QApplication app(argc, argv);
    StartPaintThreads();
    InstallQtSeams();
    InitSharedGlobals();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        Bench bench;
        current = &bench;
        benchmark::RunSpecifiedBenchmarks();
        current = nullptr;
    }
    benchmark::Shutdown();
    ExitSharedGlobals();
    return 0;
}
