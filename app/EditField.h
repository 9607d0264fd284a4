// The edit protocol shared by the settings dialog, the control window and
// the document properties dialog: in an edit field Enter applies the page
// and Esc reverts it (both keys are eaten, so a dialog's default button and
// its Esc-close never see them); a field the user has edited turns pale
// yellow (#FFFFCC) until the page is applied or shown again.
//
// A form keeps one TEditFieldGroup per form (or per page), attaches its
// text edits and editable combo boxes, and sets the three handlers. While
// the form fills its controls it holds a TEditFillGuard: change handlers
// then do nothing, so a fill never counts as an edit.
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QWidget;

// The pale yellow of an edited field.
inline constexpr unsigned kEditedFieldRgb = 0xFFFFCC;

class TEditFieldGroup final : public QObject {
    Q_OBJECT
public:
    explicit TEditFieldGroup(QObject* parent = nullptr);

    // Enter in an attached field (the page is applied, then shown again).
    std::function<void()> onEnter;
    // Esc in an attached field (the page shows its stored values again).
    std::function<void()> onEscape;
    // A user edit of an attached field, or a list item picked in an
    // attached combo box (typically: enable the Apply button). Not called
    // while the group is filling.
    std::function<void()> onChanged;

    // A text edit: keys as above; typing, Delete, Backspace and any edit by
    // the user paint it yellow (not when it is read-only).
    void AddEdit(QLineEdit* edit);
    // An editable combo box: the same keys; picking a list item paints it
    // yellow as well.
    void AddComboBox(QComboBox* combo);

    // True while a TEditFillGuard of this group is alive.
    bool Filling() const { return filling_ > 0; }

    // Paint a field (an attached one or any other edit) yellow, or back to
    // its normal colour (the window colour; the button-face colour when it
    // is disabled or read-only).
    static void MarkEdited(QWidget* field);
    static void MarkClean(QWidget* field);
    // Back to clean in the given colour: the button-face colour when
    // `faded` (a field shown as not in use, though it may stay enabled),
    // else the window colour.
    static void MarkClean(QWidget* field, bool faded);
    // True when the field is painted as edited.
    static bool IsEdited(const QWidget* field);

    // Every attached field back to its normal colour.
    void MarkAllClean();
    // Set an edit's text and paint it clean, without counting as an edit.
    void SetText(QLineEdit* edit, const std::string& text);
    void SetText(QComboBox* combo, const std::string& text);

    const std::vector<QWidget*>& Fields() const { return fields_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TEditFillGuard;
    void UserEdited(QWidget* field);

    int filling_ = 0;
    std::vector<QWidget*> fields_;
};

// Marks a group as filling for its lifetime (nests).
class TEditFillGuard {
public:
    explicit TEditFillGuard(TEditFieldGroup& group) : group_(group) { ++group_.filling_; }
    ~TEditFillGuard() { --group_.filling_; }
    TEditFillGuard(const TEditFillGuard&) = delete;
    TEditFillGuard& operator=(const TEditFillGuard&) = delete;

private:
    TEditFieldGroup& group_;
};
