// Another client holding the clipboard: this test program started again
// with --hold-clipboard, on the same display (or on the one it is given).
// It puts a file's bytes on the clipboard, as Ostrane copies a text
// ("ostrane") or as any Qt program sets a text ("text"), says so on its
// output and serves the clipboard until it is ended; asked to (Take), it
// takes the clipboard again from whoever owns it then.
#pragma once

#include <QProcess>
#include <string>

inline constexpr char kHoldClipboardOption[] = "--hold-clipboard";

// The holder's main: argv[2] is the kind, argv[3] the file.
int HoldClipboard(int argc, char** argv);

class ClipboardHolder {
public:
    ClipboardHolder(const std::string& kind, const std::string& file, const std::string& display = "");
    ~ClipboardHolder();
    ClipboardHolder(const ClipboardHolder&) = delete;
    ClipboardHolder& operator=(const ClipboardHolder&) = delete;

    // True once the holder owns the clipboard.
    bool Holding() const { return holding_; }
    // What went wrong when it does not.
    const std::string& Error() const { return error_; }
    // Stops the holder where it is (it answers nobody), or lets it go on.
    void Pause(bool paused);
    // The holder takes the clipboard again (another client owns it now);
    // true once it holds it.
    bool Take();

private:
    // Reads the holder's output until it says it holds the clipboard.
    bool AwaitHeld();

    QProcess process_;
    bool holding_ = false;
    std::string error_;
};
