// A main window on its own configuration folder, with every message box
// recorded (questions answered from a script) and no real pauses when the
// driver library is released.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/MainWindow.h"
#include "common/Recorders.h"
#include "instrument/PvqBinding.h"
#include "instrument/RunThread.h"
#include "views/WindowPlacement.h"

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::setQuitOnLastWindowClosed(false);
        ASSERT_TRUE(dir.isValid());
        const char* old = std::getenv("OSTRANE_CONFIG_DIR");
        if (old)
            oldConfigDir = old;
        setenv("OSTRANE_CONFIG_DIR", dir.path().toUtf8().constData(), 1);
        SetPVQSleep([](int) {});
    }

    void TearDown() override
    {
        form.reset();
        QApplication::sendPostedEvents(nullptr, 0);
        StopAcquisition();
        SetAcquisitionPacing(EAcquisitionPacing::Timed);
        SetAcquisitionHoldAtStart(false);
        SetPVQDriverPath("");
        SetPVQSleep(nullptr);
        if (oldConfigDir)
            setenv("OSTRANE_CONFIG_DIR", oldConfigDir->c_str(), 1);
        else
            unsetenv("OSTRANE_CONFIG_DIR");
    }

    // The main window, shown (which runs its start-up once it is on the
    // screen) unless told not to.
    TMainForm& Make(bool show = true)
    {
        form = std::make_unique<TMainForm>();
        form->chooseOpenFile = [](QWidget*) { return std::string(); };
        form->chooseSaveFile = [this](QWidget*, const std::string& title, const std::string& folder,
                                      const std::string& name) {
            saveTitle = title;
            saveFolder = folder;
            saveName = name;
            return saveAnswer;
        };
        if (show) {
            form->show();
            QApplication::processEvents();
        }
        return *form;
    }

    std::string File(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WriteAll(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    MessageRecorder messages;
    QTemporaryDir dir;
    std::optional<std::string> oldConfigDir;
    std::unique_ptr<TMainForm> form;

    // What the save dialog was given, and what it answers.
    std::string saveTitle, saveFolder, saveName, saveAnswer;
};

// The same with a frame around every top-level window, as a window manager
// draws it: a title bar of 30 px and borders of 4 px (the offscreen
// platform draws next to none).
class FramedMainWindowFixture : public MainWindowFixture {
protected:
    static inline const QMargins kFrame{4, 30, 4, 4};

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        SetWindowFrameMarginsOverride(kFrame);
    }
    void TearDown() override
    {
        SetWindowFrameMarginsOverride(std::nullopt);
        MainWindowFixture::TearDown();
    }

    // The frame of a window as the (injected) window system draws it.
    static QRect FrameOf(const QWidget* w) { return w->geometry().marginsAdded(kFrame); }
};
