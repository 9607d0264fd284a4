// Fuzz target: a document file opened through the main window (offscreen),
// its windows painted, then closed. The input either is the file itself
// (first byte even) or describes one: its windows' kinds, states and sizes,
// a table's column widths and font, legend positions, a data set's name and
// its series text, so that every run reaches the windows with values no
// screen can show, and the blanks inside its tags. A fault is a crash, a
// leak, undefined behaviour, an allocation above the malloc limit (a bitmap
// as large as a stored size), a run beyond the time limit, and any of:
// - a window larger than the available desktop;
// - a window caption or a message line longer than a title bar or a box
//   can show.
#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Settings.h"
#include "document/Wins.h"
#include "platform/Seams.h"
#include "platform/qt/QtSeams.h"
#include "tests/common/TagBlanks.h"
#include "views/WindowPlacement.h"

namespace {

// Longest caption or message line accepted.
constexpr std::size_t kLongestLine = 1000;

[[noreturn]] void Fault(const char* what)
{
    std::fprintf(stderr, "open_document fault: %s\n", what);
    std::abort();
}

void CheckLines(const std::string& text, const char* what)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        if ((end == std::string::npos ? text.size() : end) - start > kLongestLine)
            Fault(what);
        if (end == std::string::npos)
            return;
        start = end + 1;
    }
}

// Boxes are not shown; what they would show is checked.
class CheckedMessages : public IMessages {
public:
    void Beep() override {}
    int Show(MessageKind kind, const std::string& caption, const std::string& text) override
    {
        CheckLines(caption, "a message caption is longer than a box can show");
        CheckLines(text, "a message line is longer than a box can show");
        return kind == MessageKind::Question ? ID_NO : ID_OK;
    }
};

struct Harness {
    QTemporaryDir dir;
    CheckedMessages messages;
    TMainForm* form = nullptr;
    std::string path;
};

Harness* g_harness = nullptr;

std::string Attr(const char* name, long long value) { return std::string(" ") + name + "=\"" + std::to_string(value) + "\""; }

std::string Attr(const char* name, const std::string& value) { return std::string(" ") + name + "=\"" + value + "\""; }

// Text that may stand in an attribute value or an element text: no byte
// that would end it.
std::string Plain(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != '"' && c != '<' && c != '>' && c != '\0')
            out += c;
    return out;
}

// A window extent from one byte, so that short inputs already reach sizes
// no screen has: 0 to 1270 in steps of 10, or a power of two up to 2^30.
int Extent(FuzzedDataProvider& in)
{
    const int b = in.ConsumeIntegral<std::uint8_t>();
    return b < 128 ? b * 10 : 1 << (b % 31);
}

// A document described by the input.
std::string DescribedDocument(FuzzedDataProvider& in)
{
    std::string windows;
    const int count = in.ConsumeIntegralInRange(1, 3);
    for (int k = 0; k < count; ++k) {
        // Kind, state and size first: a few bytes reach them.
        const int kind = in.ConsumeIntegralInRange(0, 2);
        const char* name = kind == 0 ? "Run" : kind == 1 ? "Smith" : "Table";
        const int state = in.ConsumeIntegralInRange(0, 3);
        const int width = Extent(in);
        const int height = Extent(in);
        std::string window = std::string("<Window") + Attr("state", state) + Attr("width", width) +
                             Attr("height", height) + Attr("top", in.ConsumeIntegral<short>()) +
                             Attr("left", in.ConsumeIntegral<short>()) + " />";
        std::string body;
        if (kind == 2) {
            body = "<Table" + Attr("id", in.ConsumeIntegralInRange(-1, 3)) + Attr("freq", in.ConsumeIntegralInRange(-1, 2)) +
                   Attr("t0", std::string("true")) + Attr("t4", std::string(in.ConsumeBool() ? "true" : "false")) +
                   Attr("font", in.ConsumeIntegral<int>()) + Attr("col1", in.ConsumeIntegral<int>()) +
                   Attr("col2", in.ConsumeIntegral<int>()) + " />";
        } else {
            const std::string legend = "<Legend" + Attr("visible", std::string("true")) +
                                       Attr("x", std::to_string(in.ConsumeFloatingPoint<double>())) +
                                       Attr("y", std::to_string(in.ConsumeFloatingPoint<double>())) + " />";
            const std::string trace = "<Traces><Trace" + Attr("type", std::string("V")) +
                                      Attr("Freq", std::string("13560000,1,0,0,13560000")) +
                                      Attr("name", Plain(in.ConsumeRandomLengthString(64))) + " /></Traces>";
            std::string extra;
            if (kind == 0)
                extra = "<Cursor" + Attr("visible", std::string(in.ConsumeBool() ? "true" : "false")) +
                        Attr("height", in.ConsumeIntegral<int>()) + Attr("col0", in.ConsumeIntegral<int>()) +
                        Attr("font", in.ConsumeIntegral<int>()) + " />";
            else
                extra = "<Screen" + Attr("scale", std::to_string(in.ConsumeFloatingPoint<double>())) + " />";
            body = trace + extra + legend;
        }
        windows += std::string("<") + name + ">" + body + window + "</" + name + ">\r\n";
    }
    // A data set name of up to a few megabytes: its length from the input,
    // its letters repeated.
    const int nameLength = in.ConsumeIntegralInRange(0, 4 << 20);
    const std::string seed = Plain(in.ConsumeRandomLengthString(16));
    std::string name;
    if (!seed.empty())
        while (name.size() < static_cast<std::size_t>(nameLength))
            name += seed;
    // The blanks inside the tags (any of space, tab, CR and LF where XML
    // allows one) and whether a script trimmed the blank and the line break
    // after each "Data" start tag.
    const std::string blanks = in.ConsumeBytesAsString(4);
    const bool trimmed = in.ConsumeBool();
    const std::string series = Plain(in.ConsumeRemainingBytesAsString());
    std::string sets;
    for (int id = 1; id <= 2; ++id)
        sets += "<DataSet" + Attr("name", name) + Attr("id", id) + "><Data" +
                Attr("Freq", std::string("13560000,1,0,0,13560000")) + (trimmed ? ">" : "> \r\n") +
                "t,status,f,v,i,phase\r\n" + series + "\r\n1,0,13.56,1,0.5,-30\r\n</Data></DataSet>\r\n";
    const std::string text = "<?xml version=\"1.0\"?>\r\n<Ostrane>\r\n<Doc>\r\n<Windows>\r\n" + windows +
                             "</Windows>\r\n<DataSets id=\"2\">\r\n" + sets + "</DataSets>\r\n</Doc>\r\n</Ostrane>\r\n";
    if (blanks.empty())
        return text;
    std::size_t next = 0;
    return ReformatTags(text, [&](TagBlank where) {
        return BlankRun(static_cast<unsigned char>(blanks[next++ % blanks.size()]), where);
    });
}

void CheckWindow(QWidget* frame)
{
    if (!frame)
        return;
    const TRect desktop = AvailableDesktop();
    if (frame->width() > std::max(desktop.Width(), 150) || frame->height() > std::max(desktop.Height(), 150))
        Fault("a window is larger than the desktop");
    CheckLines(frame->windowTitle().toStdString(), "a window caption is longer than a title bar can show");
}

} // namespace

// Leaks inside the system libraries Qt loads (as tests/lsan.supp).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libglib\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // A stored size must not make a bitmap the size of the whole address
    // space, nor a document take seconds to open: unless told otherwise,
    // one allocation above 1 GB and a run of more than 10 s are faults.
    static std::vector<char*> args(*argv, *argv + *argc);
    bool hasMalloc = false, hasTimeout = false;
    for (char* a : args) {
        hasMalloc = hasMalloc || std::strncmp(a, "-malloc_limit_mb=", 17) == 0;
        hasTimeout = hasTimeout || std::strncmp(a, "-timeout=", 9) == 0;
    }
    static char mallocLimit[] = "-malloc_limit_mb=1024";
    static char timeout[] = "-timeout=10";
    if (!hasMalloc)
        args.push_back(mallocLimit);
    if (!hasTimeout)
        args.push_back(timeout);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("OST_DRIVER_PATH", "/nonexistent/libostpvq2.so", 0);
    static int qtArgc = 1;
    static char qtName[] = "fuzz_open_document";
    static char* qtArgv[] = {qtName, nullptr};
    new QApplication(qtArgc, qtArgv);
    QApplication::setQuitOnLastWindowClosed(false);
    g_harness = new Harness;
    setenv("OSTRANE_CONFIG_DIR", g_harness->dir.path().toUtf8().constData(), 1);
    SetMessages(&g_harness->messages);
    InitSharedGlobals();
    g_harness->form = new TMainForm;
    g_harness->form->resize(800, 600);
    g_harness->form->show();
    QApplication::processEvents();
    g_harness->path = g_harness->dir.filePath("fuzz.ost").toStdString();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    Harness& h = *g_harness;
    std::string text;
    if (size > 0 && bytes[0] % 2 == 0) {
        text.assign(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    } else {
        FuzzedDataProvider in(bytes, size);
        text = DescribedDocument(in);
    }
    {
        std::ofstream out(h.path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    h.form->OpenFile(h.path);
    QApplication::processEvents();
    TMainForm& form = *h.form;
    for (int d = 0; d < form.Documents().Count(); ++d) {
        CDoc* doc = form.GetDocument(d);
        for (int k = 0; doc && k < doc->wins->Count(); ++k) {
            CWin* win = doc->wins->Get(k);
            if (!win || !win->form)
                continue;
            win->form->Repaint(true);
            if (auto* widget = dynamic_cast<QWidget*>(win->form))
                CheckWindow(HostFrame(widget));
        }
    }
    // Everything painted as the screen would show it, frames and captions
    // included.
    (void)form.grab();
    RunPostedTasks();
    while (form.Documents().Count() > 0)
        form.CloseDocument(form.GetDocument(0));
    QApplication::sendPostedEvents(nullptr, 0);
    QApplication::processEvents();
    return 0;
}
