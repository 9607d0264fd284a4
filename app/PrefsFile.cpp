/*
 * Reads and writes the preferences file and turns stored window placement into one that fits the
 * screen. Each window owner's exchange function sits in a three-slot table indexed by
 * EPrefsWindow, and the global reset clears that table. LoadSavePreferences builds the root node
 * and hands XchgAllPreferences to ExchangeConfigFile, which visits "Windows" and then
 * "Preferences" in the direction the node gives. XchgPlacement writes the state and bounds, or
 * reads them and makes them usable. PlacementOf and ApplyPlacement convert between a widget and a
 * placement.
 */
#include "app/PrefsFile.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>

#include <algorithm>
#include <cstdint>

#include "document/ConfigBackup.h"
#include "document/Preferences.h"
#include "foundation/XmlNode.h"
#include "platform/GlobalReset.h"

namespace {

// One slot per EPrefsWindow value, in the enum's order, matched by kWindowElement below.
PrefsXchgFn g_windowXchg[3];

void ResetPrefsWindows()
{
    for (auto& fn : g_windowXchg)
        fn = nullptr;
}
// The bool is kept only so the registration runs during static initialisation.
const bool g_prefsWindowsReset = RegisterGlobalReset(&ResetPrefsWindows);

PrefsXchgFn& Slot(EPrefsWindow which) { return g_windowXchg[static_cast<int>(which)]; }

// Indexed like g_windowXchg, so it must stay in the enum's order.
const char* const kWindowElement[3] = {"Main", "Control", "Monitor"};

// The smallest extent a window read from a file gets: the 100 px that stay
// on the desktop need at least that much window.
constexpr int kMinWindowExtent = 100;

} // namespace

void SetPrefsWindowXchg(EPrefsWindow which, PrefsXchgFn fn) { Slot(which) = std::move(fn); }

namespace {

// "Windows" (each registered window's element) and "Preferences", both ways.
void XchgAllPreferences(CXMLNode& root)
{
    // A file without "Windows", or without one window's element, skips that exchange and leaves
    // those windows as they are.
    if (CXMLNode* windows = root.Child("Windows")) {
        for (int k = 0; k < 3; ++k) {
            const PrefsXchgFn& fn = g_windowXchg[k];
            if (!fn)
                continue;
            if (CXMLNode* node = windows->Child(kWindowElement[k]))
                fn(node);
        }
    }
    if (CXMLNode* prefs = root.Child("Preferences"))
        XchgPreferences(prefs);
}

} // namespace

bool LoadSavePreferences(bool save, const std::string& path, std::string* error)
{
    CXMLNode root("OST_preferences");
    return ExchangeConfigFile(save, root, path, error, XchgAllPreferences, "Invalid preferences file");
}

// ---------------------------------------------------------------------------
// Placement
// ---------------------------------------------------------------------------

int UsableExtent(int stored, int minimum, int desktopExtent)
{
    // Raising the top to at least minimum keeps std::clamp's lower bound no greater than its
    // upper. For example, stored 50, minimum 100, desktop 80 gives 100, and stored 2000 on a 1280
    // desktop gives 1280.
    const int most = std::max(minimum, desktopExtent);
    return std::clamp(stored, minimum, most);
}

int UsableWindowState(int stored) { return stored == 1 || stored == 2 ? stored : 0; }

bool XchgPlacement(CXMLNode* node, SWindowPlacement* p, const TRect& area, const QMargins& frame)
{
    return XchgPlacement(node, p, [area](const SWindowBounds&) { return area; }, frame);
}

bool XchgPlacement(CXMLNode* node, SWindowPlacement* p, const PlacementAreaFn& areaFor, const QMargins& frame,
                   QWidget* window, const QSize& defaultSize)
{
    if (!node || !p)
        return false;
    if (node->storing) {
        node->SetAttr("State", p->state);
        // A maximised window stores only its state, so reading it back leaves the bounds already
        // held in p.
        if (p->state != 2) {
            node->SetAttr("Top", p->top);
            node->SetAttr("Left", p->left);
            node->SetAttr("Width", p->width);
            node->SetAttr("Height", p->height);
        }
        return true;
    }
    // The state is read first because a stored 2 skips the bounds entirely.
    p->state = UsableWindowState(node->GetAttr("State", p->state));
    if (p->state != 2) {
        SWindowBounds b;
        b.top = node->GetAttr("Top", p->top);
        b.left = node->GetAttr("Left", p->left);
        b.width = node->GetAttr("Width", p->width);
        b.height = node->GetAttr("Height", p->height);
        // Without an area function, a 1024x768 area at the origin is used.
        const TRect area = areaFor ? areaFor(b) : TRect{0, 0, 1024, 768};
        if (defaultSize.isValid())
            b = WithUsableSize(b, defaultSize, area);
        b.width = UsableExtent(b.width, kMinWindowExtent, area.Width());
        b.height = UsableExtent(b.height, kMinWindowExtent, area.Height());
        if (window) {
            const QSize takes = SizeWindowTakes(window, b.width, b.height);
            b.width = takes.width();
            b.height = takes.height();
        }
        // Fitting comes last so the frame stays inside the area even after SizeWindowTakes has
        // grown the size.
        b = FitClientIntoArea(b, frame, area);
        p->top = b.top;
        p->left = b.left;
        p->width = b.width;
        p->height = b.height;
    }
    return true;
}

SWindowPlacement PlacementOf(const QWidget* window)
{
    SWindowPlacement p;
    if (!window)
        return p;
    const Qt::WindowStates s = window->windowState();
    // Maximised is tested before minimised, so a window with both flags counts as 2.
    p.state = (s & Qt::WindowMaximized) ? 2 : (s & Qt::WindowMinimized) ? 1 : 0;
    // For a non-normal state, normalGeometry gives the restored bounds; when it is invalid, the
    // current geometry is used instead.
    const QRect r = p.state == 0 ? window->geometry() : window->normalGeometry();
    const QRect use = r.isValid() ? r : window->geometry();
    p.top = use.top();
    p.left = use.left();
    p.width = use.width();
    p.height = use.height();
    return p;
}

void ApplyPlacement(QWidget* window, const SWindowPlacement& p)
{
    if (!window)
        return;
    if (p.state == 2) {
        // The minimised flag is cleared so the window shows maximised; its normal geometry is left
        // untouched.
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        return;
    }
    // Both flags are cleared before setGeometry so the geometry sets the normal bounds, which
    // minimising afterwards keeps as the restore bounds.
    window->setWindowState(window->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    window->setGeometry(p.left, p.top, p.width, p.height);
    if (p.state == 1)
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
}
