// The Window menu's list of document windows: the menu numbers the first
// kWindowMenuEntries windows; past them, its last item ("More Windows...")
// opens this dialog, which lists every document window by its title, the
// active one selected. OK or a double-click brings up the window chosen;
// Cancel (or Esc) leaves every window as it is.
#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

// Windows the Window menu lists by number before "More Windows...".
inline constexpr int kWindowMenuEntries = 9;
// The caption of the item that opens the dialog.
inline constexpr const char* kMoreWindowsCaption = "More &Windows...";

class TWindowListDialog final : public QDialog {
    Q_OBJECT
public:
    explicit TWindowListDialog(QWidget* parent = nullptr);

    // The titles in the order given, row `current` selected and in view
    // (none when it is not a row).
    void Fill(const QStringList& titles, int current);
    // The row chosen; -1 when none is.
    int ChosenRow() const;

    QListWidget* WindowList;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
};
