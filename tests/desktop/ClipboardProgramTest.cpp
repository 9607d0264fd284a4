// The paste check of the program in a process of its own, as the user
// starts it: it asks the display the program shows on (Qt's -display, not
// $DISPLAY), it keeps one question open at a time however often the
// clipboard changes, and the program's end does not wait for it, whatever
// step of its question the X server, the clipboard's owner or the X
// authority file holds it in.
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/SpinUntil.h"
#include "desktop/ClipboardHolder.h"
#include "desktop/DesktopSession.h"
#include "desktop/ProgramChild.h"
#include "desktop/StallingProxy.h"

namespace {

const std::string kDataSets =
    "<OSTData><DataSets><DataSet name=\"held\" label=\"\" selected=\"1\" /></DataSets></OSTData>";
const std::string kTable = "t\tV 13.56 MHz\r\n0.1\t12.5";

class DesktopProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DESKTOP();
        ASSERT_TRUE(dir.isValid());
        env.insert("OSTRANE_CONFIG_DIR", dir.path());
    }

    std::string WriteFile(const std::string& name, const std::string& text)
    {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The program's X authority file: a plain file (empty: the tests'
    // own server admits everyone) at its start, replaced by a FIFO that
    // nobody writes once the program runs.
    std::string AuthorityToBeReplaced()
    {
        const std::string path = WriteFile("authority", "");
        env.insert("XAUTHORITY", QString::fromStdString(path));
        return path;
    }
    static bool ReplaceByFifo(const std::string& path)
    {
        return unlink(path.c_str()) == 0 && mkfifo(path.c_str(), 0600) == 0;
    }

    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

// The names of a process's threads.
std::vector<std::string> ThreadNamesOf(qint64 pid)
{
    std::vector<std::string> names;
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream comm(tasks.filePath(task + "/comm").toStdString());
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

// Its threads but those of Qt's pool (which come and go as painting needs
// them).
int ThreadsOf(qint64 pid)
{
    int count = 0;
    for (const std::string& name : ThreadNamesOf(pid))
        count += name != "Thread (pooled)";
    return count;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string all;
    for (const std::string& name : names)
        all += (all.empty() ? "" : ", ") + name;
    return all;
}

// ---------------------------------------------------------------------------

// Adds the cookie of the tests' servers for a display to an authority file.
bool AddCookie(const std::string& file, const std::string& display)
{
    return QProcess::execute("xauth", {"-f", QString::fromStdString(file), "add", QString::fromStdString(display),
                                       ".", "0123456789abcdef0123456789abcdef"}) == 0;
}

// The authority file of the clients this process starts, while it lives.
class AuthorityFor {
public:
    explicit AuthorityFor(const std::string& file)
    {
        if (const char* old = std::getenv("XAUTHORITY"))
            old_ = old;
        if (!file.empty())
            setenv("XAUTHORITY", file.c_str(), 1);
    }
    ~AuthorityFor()
    {
        if (old_)
            setenv("XAUTHORITY", old_->c_str(), 1);
        else
            unsetenv("XAUTHORITY");
    }
    AuthorityFor(const AuthorityFor&) = delete;
    AuthorityFor& operator=(const AuthorityFor&) = delete;

private:
    std::optional<std::string> old_;
};

struct DisplayCase {
    const char* name;
    const char* elsewhere;    // what $DISPLAY's server holds; null: DISPLAY is unset
    const std::string* shown; // what the display the program shows on holds
    bool tcp = false;         // the program reaches that display over TCP
    bool cookie = false;      // that display admits only the clients with its cookie
};
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

class DesktopProgramDisplay : public DesktopProgram, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(DesktopProgramDisplay, ThePasteCheckAsksTheDisplayTheProgramShowsOn)
{
    const DisplayCase& c = GetParam();
    DesktopSession shown;
    const std::string authority = dir.filePath("authority").toStdString();
    if (c.cookie) {
        // The server takes its cookie from the file; the clients look it
        // up there under the display's number, known once it runs.
        if (!AddCookie(authority, ":0"))
            GTEST_SKIP() << "xauth is not installed";
        env.insert("XAUTHORITY", QString::fromStdString(authority));
    }
    ASSERT_TRUE(shown.StartServer(c.tcp, c.cookie ? authority : "")) << shown.Reason();
    if (c.cookie) {
        ASSERT_TRUE(AddCookie(authority, shown.Display()));
    }
    const AuthorityFor holders(c.cookie ? authority : "");
    ClipboardHolder there("text", WriteFile("shown.txt", *c.shown), shown.Display());
    ASSERT_TRUE(there.Holding()) << there.Error();
    std::unique_ptr<ClipboardHolder> elsewhere;
    if (c.elsewhere) {
        elsewhere = std::make_unique<ClipboardHolder>("text", WriteFile("elsewhere.txt", c.elsewhere));
        ASSERT_TRUE(elsewhere->Holding()) << elsewhere->Error();
    } else {
        env.remove("DISPLAY");
    }

    const std::string display = (c.tcp ? "127.0.0.1" : "") + shown.Display();
    ProgramChild program("paste-check", {"-display", QString::fromStdString(display)}, env);
    EXPECT_EQ(program.ReadLine(kDesktopWaitMs), c.shown == &kDataSets ? "paste enabled" : "paste disabled");
}

INSTANTIATE_TEST_SUITE_P(
    Displays, DesktopProgramDisplay,
    ::testing::Values(DisplayCase{"DisplayUnset", nullptr, &kDataSets},
                      DisplayCase{"DisplayNamesAnotherServerWithATable", kTable.c_str(), &kDataSets},
                      DisplayCase{"DisplayNamesAnotherServerWithDataSets", kDataSets.c_str(), &kTable},
                      DisplayCase{"ShownOverTcp", kTable.c_str(), &kDataSets, true},
                      DisplayCase{"ShownWithACookie", kTable.c_str(), &kDataSets, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST_F(DesktopProgram, ManyChangesOfTheClipboardKeepOneQuestionOpenWhateverTheAuthorityFile)
{
    const std::string authority = AuthorityToBeReplaced();
    ProgramChild program("follow", {}, env);
    ASSERT_EQ(program.ReadLine(kDesktopWaitMs), "ready");
    ASSERT_TRUE(ReplaceByFifo(authority));
    const int before = ThreadsOf(program.Pid());
    const std::string namesBefore = Joined(ThreadNamesOf(program.Pid()));
    ASSERT_GT(before, 0);

    // The program's checks count its clipboard's changes (and the answers
    // of its questions).
    const auto count = [&program]() -> std::uint64_t {
        program.Say("count");
        const std::string line = program.ReadLine(kDesktopWaitMs);
        return line.rfind("changes ", 0) == 0 ? std::stoull(line.substr(8)) : 0;
    };
    std::uint64_t seen = count();

    // This test program takes the clipboard again and again, each time once
    // the program has checked it (and asks its new owner), and answers the
    // program's questions meanwhile.
    constexpr int kChanges = 100;
    QClipboard* cb = QGuiApplication::clipboard();
    for (int k = 0; k < kChanges; ++k) {
        const std::uint64_t heard = seen;
        cb->setText(QString("change %1").arg(k));
        ASSERT_TRUE(SpinUntil([&] {
            seen = std::max(seen, count());
            return seen > heard;
        })) << "the program did not hear of change " << k;
    }
    // At most the last question is under way (its thread and the thread of
    // its time-out), whatever became of the earlier ones.
    int threads = 0;
    EXPECT_TRUE(SpinUntil([&] { return (threads = ThreadsOf(program.Pid())) <= before + 2; }, kDesktopWaitMs))
        << threads << " threads (" << Joined(ThreadNamesOf(program.Pid())) << "), " << before << " before the changes ("
        << namesBefore << ")";

    program.Say("quit");
    EXPECT_TRUE(program.WaitForEnd(kDesktopWaitMs));
    EXPECT_EQ(program.ExitCode(), 0);
}

// ---------------------------------------------------------------------------

struct StallCase {
    const char* name;
    int hold; // how the proxy holds the check's connection (-1: not at all)
    bool ownerStalls;
    bool fifoAuthority = false; // the X authority file becomes a FIFO nobody writes
};
void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class DesktopProgramEnd : public DesktopProgram, public ::testing::WithParamInterface<StallCase> {};

TEST_P(DesktopProgramEnd, TheProgramEndsAtOnceWhateverStepTheCheckWaitsIn)
{
    const StallCase& c = GetParam();
    // The program shows through the proxy; the check's own connection to
    // the same display is held (far longer than the check's time-out).
    StallingProxy proxy(TheDesktop().Display(), 15);
    ASSERT_TRUE(proxy.Running()) << proxy.Error();
    env.insert("DISPLAY", QString::fromStdString(proxy.Display()));
    // The proxy passes bytes, not descriptors: no shared-memory images.
    env.insert("QT_XCB_NO_MITSHM", "1");
    const std::string authority = c.fifoAuthority ? AuthorityToBeReplaced() : "";
    ProgramChild program("exit", {}, env);
    ASSERT_EQ(program.ReadLine(kDesktopWaitMs), "ready");
    if (c.fifoAuthority) {
        ASSERT_TRUE(ReplaceByFifo(authority));
    }
    if (c.hold >= 0)
        proxy.StallFromNowOn(static_cast<StallingProxy::Hold>(c.hold));
    // Another program takes the clipboard: the check asks it, and waits.
    ClipboardHolder holder("text", WriteFile("held.txt", kDataSets));
    ASSERT_TRUE(holder.Holding()) << holder.Error();
    holder.Pause(c.ownerStalls);

    QElapsedTimer t;
    t.start();
    program.Say("quit");
    EXPECT_TRUE(program.WaitForEnd(4000)) << "the program's end waited for the check";
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_EQ(program.ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DesktopProgramEnd,
    ::testing::Values(StallCase{"Greeting", static_cast<int>(StallingProxy::Hold::Greeting), false},
                      StallCase{"AtomsAndOwner", static_cast<int>(StallingProxy::Hold::AfterGreeting), false},
                      StallCase{"Transfer", -1, true},
                      StallCase{"AuthorityFileIsAFifo", -1, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
