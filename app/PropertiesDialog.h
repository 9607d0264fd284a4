// The document properties dialog: one document's name, location and time
// stamps, its context texts (Tool, Operator, Batch, Recipe, Comments) and
// the real part of its reference impedance Z0. Application-modal; it closes
// when its document stops being the active one or starts running. Edited fields turn pale yellow; Enter in a field or the
// Apply button stores every page, Esc reverts every field.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

class CDoc;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TEditFieldGroup;

class TPropertiesForm final : public QDialog {
    Q_OBJECT
public:
    explicit TPropertiesForm(QWidget* parent = nullptr);

    // The document shown (not owned): the active document, or null. The
    // dialog stores into it only while it is still the active document,
    // so a document closed behind the dialog's back is never reached.
    CDoc* doc = nullptr;
    // Set while FillFromDocument fills the fields.
    bool busy = false;

    // Shows `document` (null: nothing, with every field disabled). Apply is
    // disabled when the document changes.
    void SetDocument(CDoc* document);
    // Every field from the document; yellow marks go. Apply is not touched.
    void FillFromDocument();
    // Stores, in order: the four texts and the comments, then Re(Z0) when it
    // is a number above zero; then shows the stored values again and
    // disables Apply. A field still showing what was filled leaves its value
    // in the document as it is (so a value the field cannot show exactly is
    // not rewritten). A change of any value marks the document modified; a
    // new Z0 also repaints its windows.
    void ApplyToDocument();
    // A user edit: Apply enabled (not while filling).
    void Changed();

    QTabWidget* Pages;
    QLabel* DocumentLabel;
    QLineEdit* LocationEdit;  // read-only
    QLabel* CreatedLabel;
    QLabel* ModifiedLabel;
    QLineEdit* ToolEdit;
    QLineEdit* OperatorEdit;
    QLineEdit* BatchEdit;
    QLineEdit* RecipeEdit;
    QPlainTextEdit* CommentsMemo;
    QLineEdit* Z0ReEdit;
    QLineEdit* Z0ImEdit;  // disabled, never filled or read
    QPushButton* ApplyBtn;
    QPushButton* CloseBtn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Stores into the document, unless it stopped being the active one
    // (then the dialog follows the active document instead).
    bool StillShown() const;

    TEditFieldGroup* fields_;
    // The memo's text changed since FillFromDocument.
    bool memoChanged_ = false;
};

// Release the dialog (with DestroyOtherDialogs), and the one made so far.
void DestroyPropertiesDialog();
TPropertiesForm* PropertiesFormInstance();

// The comments as the memo shows them (line ends as line feeds) and as the
// document keeps them (every line end CR LF).
std::string CommentsForMemo(const std::string& comments);
std::string CommentsFromMemo(const std::string& memoText);
// The comments as the memo's document takes them: every line end (CR LF,
// CR or LF) a paragraph separator, or for a comment of many lines a line
// separator within paragraphs of a few dozen lines. A line longer than the
// memo shows (100,000 characters) is cut, "…" in place of its rest, and
// *cut (if given) tells whether any was.
QString MemoTextFromComments(const std::string& comments, bool* cut = nullptr);
