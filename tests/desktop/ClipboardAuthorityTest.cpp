// The X authority file of the paste check's question: the entry it takes
// is the one libXau takes for a connection of its own, and a path that
// names no small regular file (a FIFO nobody writes, a device, a folder, a
// huge file, a link to one of them) ends the question at once, with no
// cookie: the server answers when it admits clients without one, and does
// not when it asks for one.
#include <QGuiApplication>
#include <QProcess>
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xauth.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/ScratchDir.h"
#include "desktop/ClipboardHolder.h"
#include "desktop/DesktopSession.h"
#include "platform/qt/X11Authority.h"
#include "platform/qt/X11Clipboard.h"

namespace {

const std::string kCookie = "MIT-MAGIC-COOKIE-1";

struct Entry {
    std::uint16_t family;
    std::string address;
    std::string number;
    std::string name;
    std::string data;
};

std::string Short(std::size_t v) { return {static_cast<char>(v >> 8 & 0xff), static_cast<char>(v & 0xff)}; }
std::string Counted(const std::string& s) { return Short(s.size()) + s; }
std::string Bytes(const Entry& e)
{
    return Short(e.family) + Counted(e.address) + Counted(e.number) + Counted(e.name) + Counted(e.data);
}

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The value of an environment variable while the object lives.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvironmentValue()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// What libXau (as xcb uses it) takes from the file for the server: the
// cookie's data, or "(none)".
std::string LibXauChoice(const std::string& file, std::uint16_t family, const std::string& address,
                         const std::string& number)
{
    const EnvironmentValue authority("XAUTHORITY", file);
    char name[] = "MIT-MAGIC-COOKIE-1";
    char* names[] = {name};
    const int lengths[] = {static_cast<int>(sizeof name - 1)};
    Xauth* auth = XauGetBestAuthByAddr(family, static_cast<unsigned short>(address.size()), address.data(),
                                       static_cast<unsigned short>(number.size()), number.data(), 1, names, lengths);
    if (!auth)
        return "(none)";
    std::string data(auth->data, auth->data_length);
    XauDisposeAuth(auth);
    return data;
}

std::string OurChoice(const std::string& file, std::uint16_t family, const std::string& address,
                      const std::string& number)
{
    const auto auth = FindX11Authorization(file, family, address, number, kCookie);
    return auth ? auth->data : "(none)";
}

const std::string kLoopback2("\x7f\0\0\x02", 4);
const std::string kIpv6Loopback(std::string(15, '\0') + '\x01');

TEST(X11AuthorityFile, TheEntryIsTheOneLibXauTakes)
{
    ScratchDir dir("ost-xauth");
    ASSERT_TRUE(dir.ok());
    const std::vector<Entry> entries = {
        {kX11FamilyLocal, "host-a", "0", "XDM-AUTHORIZATION-1", "xdm-a0"},
        {kX11FamilyLocal, "host-a", "0", kCookie, "local-a0"},
        {kX11FamilyLocal, "host-a", "0", kCookie, "local-a0-later"},
        {kX11FamilyLocal, "host-a", "1", kCookie, "local-a1"},
        {kX11FamilyInternet, kLoopback2, "5", kCookie, "inet-5"},
        {kX11FamilyWild, "", "7", kCookie, "wild-7"},
        {kX11FamilyLocal, "host-b", "", kCookie, "local-b-any"},
        {kX11FamilyInternet6, kIpv6Loopback, "3", kCookie, "inet6-3"},
        {kX11FamilyLocal, "host-c", "4", "", "nameless"},
    };
    std::string all;
    for (const Entry& e : entries)
        all += Bytes(e);
    // The same entries cut short in the middle of the last one, and the
    // first cookie followed by far more zeros than a file is read for.
    const std::string file = dir / "authority";
    const std::string cut = dir / "cut";
    const std::string huge = dir / "huge";
    Write(file, all);
    Write(cut, all.substr(0, all.size() - 3) + Bytes(entries[1]).substr(0, 5));
    Write(huge, Bytes(entries[1]) + std::string(3 * kX11AuthorityMaxBytes, '\0'));

    struct Query {
        std::uint16_t family;
        std::string address, number;
    };
    const std::vector<Query> queries = {
        {kX11FamilyLocal, "host-a", "0"},      {kX11FamilyLocal, "host-a", "1"},
        {kX11FamilyLocal, "host-a", "7"},      {kX11FamilyLocal, "host-a", "2"},
        {kX11FamilyLocal, "host-b", "9"},      {kX11FamilyLocal, "host-c", "4"},
        {kX11FamilyLocal, "host-", "0"},       {kX11FamilyInternet, kLoopback2, "5"},
        {kX11FamilyInternet, kLoopback2, "6"}, {kX11FamilyInternet6, kIpv6Loopback, "3"},
        {kX11FamilyInternet6, kLoopback2, "3"}, {kX11FamilyLocal, "host-a", ""},
    };
    for (const std::string& path : {file, cut, huge, dir / "missing", std::string()})
        for (const Query& q : queries) {
            const std::string expected = LibXauChoice(path, q.family, q.address, q.number);
            EXPECT_EQ(OurChoice(path, q.family, q.address, q.number), expected)
                << "file " << path << ", family " << q.family << ", address " << q.address << ", display "
                << q.number;
        }
    // The table reaches the cases it is meant for.
    EXPECT_EQ(OurChoice(file, kX11FamilyLocal, "host-a", "0"), "local-a0");
    EXPECT_EQ(OurChoice(file, kX11FamilyLocal, "host-a", "7"), "wild-7");
    EXPECT_EQ(OurChoice(file, kX11FamilyLocal, "host-b", "9"), "local-b-any");
    EXPECT_EQ(OurChoice(huge, kX11FamilyLocal, "host-a", "0"), "local-a0");
}

TEST(X11AuthorityFile, TheFileIsTheOneLibXauReads)
{
    {
        const EnvironmentValue authority("XAUTHORITY", "/somewhere/auth");
        EXPECT_EQ(X11AuthorityFile(), "/somewhere/auth");
    }
    const char* xauthority = std::getenv("XAUTHORITY");
    const std::optional<std::string> kept = xauthority ? std::optional<std::string>(xauthority) : std::nullopt;
    unsetenv("XAUTHORITY");
    {
        const EnvironmentValue home("HOME", "/home/someone");
        EXPECT_EQ(X11AuthorityFile(), XauFileName());
        EXPECT_EQ(X11AuthorityFile(), "/home/someone/.Xauthority");
    }
    {
        const EnvironmentValue home("HOME", "/");
        EXPECT_EQ(X11AuthorityFile(), XauFileName());
    }
    if (kept)
        setenv("XAUTHORITY", kept->c_str(), 1);
}

// ---------------------------------------------------------------------------

// Runs body in a forked child and gives what it wrote back; nothing when it
// did not end within ms (it is killed then), so that a body that hangs
// fails the test instead of holding it.
std::optional<std::string> InChildWithin(const std::function<std::string()>& body, int ms)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        close(fds[0]);
        const std::string out = body();
        const char* p = out.data();
        for (std::size_t left = out.size(); left > 0;) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0)
                break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        char buf[256];
        const ssize_t got = read(fds[0], buf, sizeof buf);
        if (got <= 0) {
            ended = got == 0;
            break;
        }
        out.append(buf, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (!ended)
        kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return ended ? std::optional<std::string>(out) : std::nullopt;
}

// What one question of the paste check gives, asked with the X authority
// file `authority` of a server this process is connected to: "text:" and
// the text's start, or "none" for no answer.
std::string AskWith(xcb_connection_t* connection, const std::string& authority)
{
    setenv("XAUTHORITY", authority.c_str(), 1);
    const std::optional<X11Server> server = X11ServerOf(connection);
    if (!server)
        return "no server";
    const std::optional<std::string> text = PeekX11ClipboardText(*server, 14, 3000);
    return text ? "text:" + *text : "none";
}

const std::string kHeld = "<OSTData><DataSets><DataSet name=\"held\" label=\"\" selected=\"1\" /></DataSets></OSTData>";

struct FileCase {
    const char* name;
    // Makes the file in the folder; its path.
    std::function<std::string(const ScratchDir&)> make;
    bool cookieServer = false; // the server admits only the clients with a cookie
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

std::string Fifo(const ScratchDir& dir)
{
    const std::string path = dir / "fifo";
    return mkfifo(path.c_str(), 0600) == 0 ? path : "";
}
std::string Link(const ScratchDir& dir, const std::string& target)
{
    const std::string path = dir / "link";
    return !target.empty() && symlink(target.c_str(), path.c_str()) == 0 ? path : "";
}
std::string Huge(const ScratchDir& dir)
{
    // Zeros read as empty entries: a file of entries with nothing in them.
    const std::string path = dir / "huge";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const bool made = fd >= 0 && ftruncate(fd, off_t{8} << 30) == 0;
    if (fd >= 0)
        close(fd);
    return made ? path : "";
}

class X11AuthorityFileOfTheQuestion : public ::testing::TestWithParam<FileCase> {
protected:
    void SetUp() override { SKIP_WITHOUT_DESKTOP(); }
};

TEST_P(X11AuthorityFileOfTheQuestion, ANoRegularFileEndsTheQuestionAtOnceWithNoCookie)
{
    const FileCase& c = GetParam();
    ScratchDir dir("ost-xauth");
    ASSERT_TRUE(dir.ok());
    const std::string authority = c.make(dir);
    ASSERT_FALSE(authority.empty()) << "the file could not be made";

    // The text is held on the tests' desktop (which admits everyone), or on
    // a server of the test's own that asks for a cookie.
    DesktopSession cookieServer;
    std::string display = TheDesktop().Display();
    std::unique_ptr<EnvironmentValue> cookies;
    if (c.cookieServer) {
        const std::string file = dir / "cookies";
        const auto add = [&file](const std::string& d) {
            return QProcess::execute("xauth", {"-f", QString::fromStdString(file), "add", QString::fromStdString(d),
                                               ".", "0123456789abcdef0123456789abcdef"}) == 0;
        };
        if (!add(":0"))
            GTEST_SKIP() << "xauth is not installed";
        ASSERT_TRUE(cookieServer.StartServer(false, file)) << cookieServer.Reason();
        display = cookieServer.Display();
        ASSERT_TRUE(add(display));
        cookies = std::make_unique<EnvironmentValue>("XAUTHORITY", file);
    }
    const std::string held = dir / "held.txt";
    Write(held, kHeld);
    ClipboardHolder holder("text", held, c.cookieServer ? display : "");
    ASSERT_TRUE(holder.Holding()) << holder.Error();

    // The question's own connection is made in a child, from the server
    // this process reaches (with its cookie, where one is asked for).
    xcb_connection_t* connection = nullptr;
    xcb_connection_t* own = nullptr;
    if (c.cookieServer) {
        own = xcb_connect(display.c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(own), 0);
        connection = own;
    } else {
        const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        ASSERT_NE(x11, nullptr);
        connection = x11->connection();
    }
    const std::optional<std::string> answer =
        InChildWithin([connection, authority] { return AskWith(connection, authority); }, 15000);
    if (own)
        xcb_disconnect(own);
    ASSERT_TRUE(answer.has_value()) << "the question did not end";
    EXPECT_EQ(*answer, c.cookieServer ? "none" : "text:" + kHeld.substr(0, 14));
}

INSTANTIATE_TEST_SUITE_P(
    Files, X11AuthorityFileOfTheQuestion,
    ::testing::Values(FileCase{"FifoNobodyWrites", Fifo}, FileCase{"DevZero", [](const ScratchDir&) {
                                                                       return std::string("/dev/zero");
                                                                   }},
                      FileCase{"Folder", [](const ScratchDir& dir) { return dir.path; }},
                      FileCase{"HugeFile", Huge},
                      FileCase{"LinkToAFifo", [](const ScratchDir& dir) { return Link(dir, Fifo(dir)); }},
                      FileCase{"LinkToDevZero", [](const ScratchDir& dir) { return Link(dir, "/dev/zero"); }},
                      FileCase{"FifoBeforeAServerThatAsksForACookie", Fifo, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
