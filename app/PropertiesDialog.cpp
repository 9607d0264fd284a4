#include "app/PropertiesDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/Dialogs.h"
#include "app/EditField.h"
#include "app/SmallDialogs.h"
#include "document/Doc.h"
#include "foundation/Messages.h"
#include "foundation/NumText.h"
#include "platform/qt/QtSeams.h"

namespace {

QPointer<TPropertiesForm> s_form;

// Re(Z0) as the field shows it.
std::string Z0Text(double z0Re) { return FormatNumber(z0Re, 6); }

} // namespace

std::string CommentsForMemo(const std::string& comments)
{
    std::string text;
    text.reserve(comments.size());
    for (std::size_t i = 0; i < comments.size(); ++i) {
        if (comments[i] == '\r') {
            text += '\n';
            if (i + 1 < comments.size() && comments[i + 1] == '\n')
                ++i;
        } else {
            text += comments[i];
        }
    }
    return text;
}

std::string CommentsFromMemo(const std::string& memoText)
{
    std::string comments;
    comments.reserve(memoText.size() + memoText.size() / 16);
    for (char c : memoText) {
        if (c == '\n')
            comments += "\r\n";
        else
            comments += c;
    }
    return comments;
}

namespace {

// A text document costs a few microseconds and a few hundred bytes per
// paragraph, and a paragraph is laid out whole when it is shown. Comments
// of many lines therefore go into the memo as paragraphs of up to
// kLinesPerParagraph lines (about kParagraphChars characters), their lines
// ended by line separators within a paragraph; shorter comments have a
// paragraph per line.
constexpr qsizetype kLinesForOneParagraphEach = 10000;
constexpr int kLinesPerParagraph = 64;
constexpr qsizetype kParagraphChars = 8192;
// A single line is laid out whole too, at about a second per megabyte: the
// memo shows a line only up to this length.
constexpr qsizetype kMemoLineChars = 100000;

qsizetype CountLines(const std::string& comments)
{
    qsizetype lines = 1;
    for (std::size_t i = 0; i < comments.size(); ++i)
        if (comments[i] == '\n' || (comments[i] == '\r' && (i + 1 == comments.size() || comments[i + 1] != '\n')))
            ++lines;
    return lines;
}

} // namespace

QString MemoTextFromComments(const std::string& comments, bool* cut)
{
    if (cut)
        *cut = false;
    const bool grouped = CountLines(comments) > kLinesForOneParagraphEach;
    QString text = QStringFromBytes(comments);
    QChar* const begin = text.data();
    const QChar* const end = begin + text.size();
    QChar* out = begin;
    QChar* paragraph = begin;
    QChar* line = begin;
    int lines = 0;
    for (const QChar* p = begin; p != end; ++p) {
        const char16_t c = p->unicode();
        if (c != u'\r' && c != u'\n') {
            if (out - line < kMemoLineChars) {
                *out++ = *p;
            } else if (out - line == kMemoLineChars) {
                // The rest of the line is left out ("…" in its place),
                // never half of a surrogate pair.
                if (out[-1].isHighSurrogate())
                    --out;
                *out++ = QChar(0x2026);
                line = out - kMemoLineChars - 1;
                if (cut)
                    *cut = true;
            }
            continue;
        }
        if (c == u'\r' && p + 1 != end && p[1] == u'\n')
            ++p;
        if (grouped && ++lines < kLinesPerParagraph && out - paragraph < kParagraphChars) {
            *out++ = QChar(QChar::LineSeparator);
        } else {
            *out++ = QChar(QChar::ParagraphSeparator);
            paragraph = out;
            lines = 0;
        }
        line = out;
    }
    text.truncate(out - begin);
    return text;
}

namespace {

// The memo's text with every line end a line feed, as QPlainTextEdit's
// toPlainText gives it, but without its other changes (a no-break space
// stays one).
QString MemoLines(const QTextDocument* memo)
{
    QString text = memo->toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    return text;
}

} // namespace

TPropertiesForm::TPropertiesForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Properties");
    // Application-modal: while it is open no other window of the program
    // takes input.
    setModal(true);
    fields_ = new TEditFieldGroup(this);

    Pages = new QTabWidget(this);

    auto* documentPage = new QWidget(Pages);
    DocumentLabel = new QLabel("Noname", documentPage);
    LocationEdit = new QLineEdit(documentPage);
    LocationEdit->setReadOnly(true);
    CreatedLabel = new QLabel("Never", documentPage);
    ModifiedLabel = new QLabel("Never", documentPage);
    auto* documentLayout = new QFormLayout(documentPage);
    documentLayout->addRow("Name:", DocumentLabel);
    documentLayout->addRow("Location:", LocationEdit);
    documentLayout->addRow("Created:", CreatedLabel);
    documentLayout->addRow("Modified:", ModifiedLabel);
    Pages->addTab(documentPage, "Document");

    auto* headerPage = new QWidget(Pages);
    ToolEdit = new QLineEdit(headerPage);
    OperatorEdit = new QLineEdit(headerPage);
    BatchEdit = new QLineEdit(headerPage);
    RecipeEdit = new QLineEdit(headerPage);
    CommentsMemo = new QPlainTextEdit(headerPage);
    CommentsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    CommentsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CommentsMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CommentsMemo->setTabChangesFocus(true);
    auto* headerLayout = new QFormLayout(headerPage);
    headerLayout->addRow("Tool:", ToolEdit);
    headerLayout->addRow("Operator:", OperatorEdit);
    headerLayout->addRow("Batch:", BatchEdit);
    headerLayout->addRow("Recipe:", RecipeEdit);
    headerLayout->addRow("Comments:", CommentsMemo);
    Pages->addTab(headerPage, "Header");

    auto* settingsPage = new QWidget(Pages);
    Z0ReEdit = new QLineEdit(settingsPage);
    Z0ImEdit = new QLineEdit("0", settingsPage);
    Z0ImEdit->setEnabled(false);
    TEditFieldGroup::MarkClean(Z0ImEdit);
    auto* settingsLayout = new QFormLayout(settingsPage);
    settingsLayout->addRow("Re (Z0):", Z0ReEdit);
    settingsLayout->addRow("Im (Z0):", Z0ImEdit);
    Pages->addTab(settingsPage, "Settings");

    ApplyBtn = new QPushButton("Apply", this);
    ApplyBtn->setAutoDefault(false);
    ApplyBtn->setEnabled(false);
    CloseBtn = new QPushButton("Close", this);
    CloseBtn->setAutoDefault(false);
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { ApplyToDocument(); }); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);

    for (QLineEdit* edit : {ToolEdit, OperatorEdit, BatchEdit, RecipeEdit, Z0ReEdit})
        fields_->AddEdit(edit);
    fields_->onEnter = [this] { ApplyToDocument(); };
    fields_->onEscape = [this] { FillFromDocument(); };
    fields_->onChanged = [this] { Changed(); };
    CommentsMemo->installEventFilter(this);
    connect(CommentsMemo, &QPlainTextEdit::textChanged, this, [this] {
        if (!busy)
            memoChanged_ = true;
        Changed();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ApplyBtn);
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addLayout(buttons);

    SetDocument(nullptr);
}

void TPropertiesForm::SetDocument(CDoc* document)
{
    if (document != doc) {
        doc = document;
        ApplyBtn->setEnabled(false);
    }
    for (QWidget* field : {static_cast<QWidget*>(ToolEdit), static_cast<QWidget*>(OperatorEdit),
                           static_cast<QWidget*>(BatchEdit), static_cast<QWidget*>(RecipeEdit),
                           static_cast<QWidget*>(CommentsMemo), static_cast<QWidget*>(Z0ReEdit)})
        field->setEnabled(doc != nullptr);
    FillFromDocument();
}

void TPropertiesForm::FillFromDocument()
{
    busy = true;
    TEditFillGuard filling(*fields_);
    DocumentLabel->setText(doc ? QStringFromBytes(doc->title) : QString("Noname"));
    fields_->SetText(LocationEdit, doc ? doc->fileName : std::string());
    CreatedLabel->setText(doc ? QStringFromBytes(doc->created) : QString("Never"));
    ModifiedLabel->setText(doc ? QStringFromBytes(doc->modifiedDate) : QString("Never"));
    fields_->SetText(ToolEdit, doc ? doc->tool : std::string());
    fields_->SetText(OperatorEdit, doc ? doc->operatorName : std::string());
    fields_->SetText(RecipeEdit, doc ? doc->recipe : std::string());
    fields_->SetText(BatchEdit, doc ? doc->batch : std::string());
    bool cut = false;
    CommentsMemo->setPlainText(MemoTextFromComments(doc ? doc->comments : std::string(), &cut));
    // A comment the memo shows shortened is kept as it is: it cannot be
    // edited here.
    CommentsMemo->setReadOnly(cut);
    CommentsMemo->setToolTip(cut ? QString("Lines too long to show whole: the comments cannot be edited here")
                                 : QString());
    memoChanged_ = false;
    TEditFieldGroup::MarkClean(CommentsMemo);
    fields_->SetText(Z0ReEdit, doc ? Z0Text(doc->z0Re) : std::string());
    busy = false;
}

bool TPropertiesForm::StillShown() const { return doc && doc == g_ActiveDoc; }

void TPropertiesForm::ApplyToDocument()
{
    if (!doc)
        return;
    if (!StillShown()) {
        SetDocument(g_ActiveDoc);
        return;
    }
    // A field whose text is what the document's value shows as is left out.
    bool changed = false;
    auto store = [&](const QString& shown, std::string& value) {
        if (shown == QStringFromBytes(value))
            return;
        std::string typed = BytesFromQString(shown);
        if (typed != value) {
            value = std::move(typed);
            changed = true;
        }
    };
    store(ToolEdit->text(), doc->tool);
    store(OperatorEdit->text(), doc->operatorName);
    store(RecipeEdit->text(), doc->recipe);
    store(BatchEdit->text(), doc->batch);
    // The memo's text is only looked at when it was edited since it was
    // filled: a long comment is not converted on every apply.
    if (memoChanged_) {
        const QString memo = MemoLines(CommentsMemo->document());
        if (memo != QStringFromBytes(CommentsForMemo(doc->comments))) {
            std::string typed = CommentsFromMemo(BytesFromQString(memo));
            if (typed != doc->comments) {
                doc->comments = std::move(typed);
                changed = true;
            }
        }
    }
    if (changed)
        doc->SetModified();

    const std::string z0 = BytesFromQString(Z0ReEdit->text());
    if (z0 != Z0Text(doc->z0Re)) {
        QPointer<TPropertiesForm> self(this);
        double value = 0;
        if (!TryParseDouble(z0, &value)) {
            WarningBox("", "Re (Z0): wrong number format");
        } else if (!(value > 0)) {
            WarningBox("", "Re (Z0) <= 0");
        } else if (value != doc->z0Re) {
            doc->z0Re = value;
            doc->SetModified();
            doc->RepaintWindows(false);
        }
        // A warning box runs an event loop: the dialog or the document may
        // be gone by now.
        if (!self)
            return;
        if (!StillShown()) {
            SetDocument(g_ActiveDoc);
            return;
        }
    }
    FillFromDocument();
    ApplyBtn->setEnabled(false);
}

void TPropertiesForm::Changed()
{
    if (!busy && !fields_->Filling())
        ApplyBtn->setEnabled(true);
}

bool TPropertiesForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != CommentsMemo)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        RunGuarded([this] { FillFromDocument(); });
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return false;  // a new line, nothing more
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (!CommentsMemo->isReadOnly())
            TEditFieldGroup::MarkEdited(CommentsMemo);
        return false;
    default:
        break;
    }
    const QString text = key->text();
    if (!CommentsMemo->isReadOnly() && !text.isEmpty() && text.at(0).isPrint() &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        TEditFieldGroup::MarkEdited(CommentsMemo);
    return false;
}

void ShowPropertiesDialog(QWidget* parent, CDoc* doc)
{
    if (!s_form)
        s_form = new TPropertiesForm(parent);
    s_form->SetDocument(doc);
    s_form->show();
    s_form->raise();
    s_form->activateWindow();
}

void UpdatePropertiesDialog()
{
    if (!s_form)
        return;
    // Only the run timer changes the active document while the dialog is
    // open: it closes rather than edit a running or another document. The
    // running flag is read only while the document is the active one (so
    // known to exist). The document an open dialog shows is not filled in
    // again (a long comment is not converted anew, and what the user typed
    // stays).
    if (s_form->isVisible() &&
        (!s_form->doc || s_form->doc != g_ActiveDoc || s_form->doc->running))
        s_form->reject();
    // A closed dialog lets go of its document and of the copy of its texts;
    // it is given a document when it is shown.
    if (!s_form->isVisible() && s_form->doc)
        s_form->SetDocument(nullptr);
}

void DestroyPropertiesDialog() { delete s_form.data(); }

TPropertiesForm* PropertiesFormInstance() { return s_form.data(); }
