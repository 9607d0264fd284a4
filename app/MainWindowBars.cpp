#include "app/MainWindow.h"

#include "app/ControlWindow.h"
#include "app/Dialogs.h"
#include "app/MainWindowInternal.h"
#include "app/NavBar.h"
#include "app/PrefsFile.h"
#include "app/StatusBar.h"
#include "app/WindowFactory.h"
#include "document/Doc.h"
#include "document/RunControl.h"
#include "document/Wins.h"
#include "foundation/XmlNode.h"
#include "views/WindowPlacement.h"

// ---------------------------------------------------------------------------
// Bars
// ---------------------------------------------------------------------------

void TMainForm::PaintNavigationBar()
{
    if (navBar_)
        navBar_->Render();
}

void TMainForm::RepaintStatusBar()
{
    if (statusBar_)
        statusBar_->SetStates(RunControl().connectionState, RunControl().runState, RunControl().stopReason);
}

void TMainForm::UpdateControlWindow()
{
    // The control window follows the active window; an open properties
    // dialog closes when its document is no longer the active one.
    if (controlWindow_)
        controlWindow_->UpdateForActiveWindow();
    UpdatePropertiesDialog();
}

void TMainForm::NavigationHit(const SNavHit& hit)
{
    CDoc* doc = docs_.GetDocument(hit.doc);
    if (!doc)
        return;
    switch (hit.what) {
    case ENavHit::Close:
        if (!FileClose(doc))
            return;
        break;
    case ENavHit::Icon:
        if (CWin* win = doc->wins->Get(hit.win))
            factory_->ShowWindow(win);
        break;
    case ENavHit::Tab:
        if (doc == g_ActiveDoc)
            return;
        docs_.Activate(doc, doc->wins->Get(0));
        UpdateControlWindow();
        break;
    default:
        return;
    }
    PaintNavigationBar();
    UpdateActions();
}

// ---------------------------------------------------------------------------
// Preferences file
// ---------------------------------------------------------------------------

bool TMainForm::XchgWindowPlacement(CXMLNode* node)
{
    if (!node)
        return false;
    SWindowPlacement p = PlacementOf(this);
    // The window cannot be made smaller than its menus, tool bar and status
    // bar allow: it is kept on the screen at the size it takes.
    // A stored size that cannot be used gives the window its first size.
    XchgPlacement(node, &p, &AvailableAreaFor, WindowFrameMargins(this), this, defaultSize_);
    if (node->storing) {
        node->SetAttr("Navigation", !navPanel_->isHidden());
        return true;
    }
    ApplyPlacement(this, p);
    navPanel_->setVisible(node->GetAttr("Navigation", true));
    return true;
}
