// The program in a process of its own, for what only a process of its own
// shows (the display Qt is told to use, the program's end): this test
// program started again with --program and a mode, Qt's own arguments
// (-display ...) after them. It installs the Qt seams as the program does,
// opens the main window with a new document and the control window, and
//  - "paste-check": lets the control window check the clipboard and says
//    "paste enabled" as soon as Paste data is enabled, or "paste disabled"
//    when it is not once the check has its answer;
//  - "exit": says "ready", waits for a line on its input and then for the
//    clipboard to change, checks it, closes the main window a moment later
//    and ends as the program does;
//  - "follow": says "ready" and runs as the program does, the control
//    window checking the clipboard as it changes; to "count" on its input
//    it checks at once, as the control window does at its next update,
//    and says "changes N" (the clipboard's change count); "quit" closes the
//    main window and ends it.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <string>

inline constexpr char kProgramOption[] = "--program";

// The child's main: argv[2] is the mode.
int RunProgram(int argc, char** argv);

class ProgramChild {
public:
    ProgramChild(const std::string& mode, const QStringList& qtArgs, const QProcessEnvironment& env);
    ~ProgramChild();
    ProgramChild(const ProgramChild&) = delete;
    ProgramChild& operator=(const ProgramChild&) = delete;

    // The next line it says (without its line end); empty when none came
    // within ms.
    std::string ReadLine(int ms);
    void Say(const std::string& line);
    // Whether it ended within ms, and how.
    bool WaitForEnd(int ms);
    int ExitCode() const { return process_.exitCode(); }
    qint64 Pid() const { return process_.processId(); }

private:
    QProcess process_;
};
