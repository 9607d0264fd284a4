/*
 * Tracks a set of line edits and editable combo boxes, watching their keys through an event filter
 * and their user-edit signals. A user change paints the field pale yellow and sets a flag in a
 * widget property. Because of that property, the static paint and query helpers work on any
 * widget, with or without a group. Enter and Esc run the group's handlers. While a fill counter is
 * held, edit signals do nothing, so values set through SetText never count as edits. Exceptions
 * from handlers are caught and reported and never reach the event loop.
 */
#include "app/EditField.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <exception>

#include "app/SmallDialogs.h"
#include "foundation/Messages.h"
#include "platform/qt/QtSeams.h"

namespace {

// The edited flag lives on the widget itself, which is why IsEdited can be static.
const char* const kEditedProperty = "ostEdited";

// An exception escaping a handler is told in a box under the name of the
// window it came from, with the reason; it never reaches the event loop.
void RunHandler(const std::function<void()>& handler)
{
    // An unset handler is skipped, so a form may leave any of the three empty.
    if (!handler)
        return;
    try {
        handler();
    } catch (...) {
        const std::exception_ptr raised = std::current_exception();
        ReportCommandFailure(ActiveWindowName(), raised);
    }
}

bool IsReadOnly(const QWidget* field)
{
    // Only a QLineEdit counts as read-only here; a combo box never does.
    if (auto* edit = qobject_cast<const QLineEdit*>(field))
        return edit->isReadOnly();
    return false;
}

} // namespace

TEditFieldGroup::TEditFieldGroup(QObject* parent) : QObject(parent) {}

void TEditFieldGroup::AddEdit(QLineEdit* edit)
{
    if (!edit)
        return;
    fields_.push_back(edit);
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { UserEdited(edit); });
    // Removing a destroyed field keeps MarkAllClean from touching a deleted widget.
    connect(edit, &QObject::destroyed, this, [this, edit] { std::erase(fields_, edit); });
}

void TEditFieldGroup::AddComboBox(QComboBox* combo)
{
    if (!combo)
        return;
    fields_.push_back(combo);
    combo->installEventFilter(this);
    // Keys normally reach the combo box (its edit passes focus to it); should
    // the edit itself have the focus, it is watched as well.
    if (combo->lineEdit())
        combo->lineEdit()->installEventFilter(this);
    if (combo->lineEdit())
        connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, combo] { UserEdited(combo); });
    // activated also fires when the user picks the item already shown, so that counts as an edit
    // too.
    connect(combo, &QComboBox::activated, this, [this, combo] { UserEdited(combo); });
    connect(combo, &QObject::destroyed, this, [this, combo] { std::erase(fields_, combo); });
}

void TEditFieldGroup::UserEdited(QWidget* field)
{
    if (Filling())
        return;
    // A read-only field stays unpainted, but onChanged still runs.
    if (!IsReadOnly(field))
        MarkEdited(field);
    RunHandler(onChanged);
}

void TEditFieldGroup::MarkEdited(QWidget* field)
{
    if (!field)
        return;
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, QColor(QRgb(kEditedFieldRgb)));
    field->setPalette(pal);
    field->setProperty(kEditedProperty, true);
    // The combo's own line edit draws the text area, so it gets the same palette.
    if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
        combo->lineEdit()->setPalette(pal);
}

void TEditFieldGroup::MarkClean(QWidget* field)
{
    if (!field)
        return;
    MarkClean(field, !field->isEnabled() || IsReadOnly(field));
}

void TEditFieldGroup::MarkClean(QWidget* field, bool faded)
{
    if (!field)
        return;
    QPalette pal = field->palette();
    // The colours come from a default QPalette rather than the field's own, so an earlier yellow
    // is not carried over.
    pal.setColor(QPalette::Base, faded ? QPalette().color(QPalette::Button)
                                       : QPalette().color(QPalette::Base));
    field->setPalette(pal);
    field->setProperty(kEditedProperty, false);
    if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
        combo->lineEdit()->setPalette(pal);
}

bool TEditFieldGroup::IsEdited(const QWidget* field)
{
    return field && field->property(kEditedProperty).toBool();
}

void TEditFieldGroup::MarkAllClean()
{
    for (QWidget* field : fields_)
        MarkClean(field);
}

void TEditFieldGroup::SetText(QLineEdit* edit, const std::string& text)
{
    if (!edit)
        return;
    TEditFillGuard fill(*this);
    edit->setText(QStringFromBytes(text));
    // Putting the cursor at 0 shows the start of a text wider than the field.
    edit->setCursorPosition(0);
    MarkClean(edit);
}

void TEditFieldGroup::SetText(QComboBox* combo, const std::string& text)
{
    if (!combo)
        return;
    TEditFillGuard fill(*this);
    combo->setEditText(QStringFromBytes(text));
    MarkClean(combo);
}

bool TEditFieldGroup::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QWidget*>(watched);
    if (!field)
        return false;
    // Keys that reach a combo's line edit are treated as the combo's, so painting and the
    // read-only check apply to the combo.
    if (auto* combo = qobject_cast<QComboBox*>(field->parentWidget()); combo && combo->lineEdit() == field)
        field = combo;
    if (event->type() == QEvent::ShortcutOverride) {
        // Enter and Esc belong to the field, not to a shortcut or a button.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
            key->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        RunHandler(onEnter);
        return true;
    case Qt::Key_Escape:
        RunHandler(onEscape);
        return true;
    // These keys may produce no printable text, so they are painted here; returning false lets the
    // edit still delete.
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (!IsReadOnly(field))
            MarkEdited(field);
        return false;
    default:
        break;
    }
    const QString text = key->text();
    // Printable keys without Ctrl, Alt or Meta paint the field, e.g. typing 'a' does and Ctrl+C
    // does not; the painting happens at the key press, before the edit has changed its text.
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (!IsReadOnly(field))
            MarkEdited(field);
    }
    return false;
}
