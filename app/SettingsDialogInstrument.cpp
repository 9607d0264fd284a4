// The settings dialog's instrument pages: the connection and its log,
// and the instrument's configuration.
#include "app/SettingsDialog.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/SettingsDialogWidgets.h"
#include "instrument/PvqConfig.h"

using namespace settingsui;

// ---------------------------------------------------------------------------
// "PVQ"
// ---------------------------------------------------------------------------

QWidget* TSettingsForm::BuildPVQPage()
{
    // Builds the PVQ page: a connection group with the address and time-out on the left and the
    // Connect and Disconnect buttons in column 2, then the link buttons, the log buttons and the
    // log view. The widgets go into the dialog's members, which this page's other methods read and
    // write, and each click or timer tick reaches its handler through Guard.
    auto* page = new QWidget;
    page->setObjectName("PVQTabSheet");
    auto* group = new QGroupBox(" Connection ", page);
    group->setObjectName("ConnectionGroupBox");
    IPComboBox = new QComboBox(group);
    IPComboBox->setObjectName("IPComboBox");
    IPComboBox->setEditable(true);
    // The typed text is never added as an item; ComboText reads the current text, so a typed
    // address still reaches pvqPage_.address.
    IPComboBox->setInsertPolicy(QComboBox::NoInsert);
    TimeOutEdit = Edit("TimeOutEdit", group);
    ConnectBtn = Button("ConnectBtn", "Connect", group);
    DisconnectBtn = Button("DisconnectBtn", "Disconnect", group);
    auto* g = new QGridLayout(group);
    g->addWidget(new QLabel("IP", group), 0, 0);
    g->addWidget(IPComboBox, 0, 1);
    g->addWidget(ConnectBtn, 0, 2);
    g->addWidget(new QLabel("Time-out, ms", group), 1, 0);
    g->addWidget(TimeOutEdit, 1, 1);
    g->addWidget(DisconnectBtn, 1, 2);

    // UpdateConnection enables Write, Read and Set system time only while connected; the info and
    // default buttons are never disabled here.
    PVQInfoBtn = LinkButton("PVQInfoBtn", "Read DLL and PVQ info", page);
    PVQDefaultBtn = LinkButton("PVQDefaultBtn", "Set default PVQ settings", page);
    PVQWriteBtn = LinkButton("PVQWriteBtn", "Write PVQ settings", page);
    PVQReadBtn = LinkButton("PVQReadBtn", "Read PVQ settings", page);
    PVQTimeBtn = LinkButton("PVQTimeBtn", "Set system time", page);
    SystemTimeEdit = Edit("SystemTimeEdit", page);
    // Read-only, and given the same MarkClean(true) that SetCombo gives a disabled list.
    SystemTimeEdit->setReadOnly(true);
    TEditFieldGroup::MarkClean(SystemTimeEdit, true);

    InfoMemo = new QPlainTextEdit(page);
    InfoMemo->setObjectName("InfoMemo");
    InfoMemo->setReadOnly(true);
    // With no wrapping and both scroll bars always shown, long log lines scroll sideways instead
    // of breaking.
    InfoMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    InfoMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    InfoMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TEditFieldGroup::MarkClean(InfoMemo, true);
    CopyLogBtn = new QToolButton(page);
    CopyLogBtn->setObjectName("CopyLogBtn");
    CopyLogBtn->setText("Copy");
    CopyLogBtn->setToolTip("Copy log to clipboard");
    ClearLogBtn = new QToolButton(page);
    ClearLogBtn->setObjectName("ClearLogBtn");
    ClearLogBtn->setText("Clear");
    ClearLogBtn->setToolTip("Clear log");

    // Parented to the dialog, not the page; once it runs, each 1000 ms tick rewrites
    // SystemTimeEdit through SystemTimeTimerTimer.
    SystemTimeTimer = new QTimer(this);
    SystemTimeTimer->setObjectName("SystemTimeTimer");
    SystemTimeTimer->setInterval(1000);

    auto* links = new QVBoxLayout;
    links->addWidget(PVQInfoBtn);
    links->addWidget(PVQDefaultBtn);
    links->addWidget(PVQWriteBtn);
    links->addWidget(PVQReadBtn);
    links->addWidget(PVQTimeBtn);
    links->addWidget(SystemTimeEdit);
    auto* logButtons = new QHBoxLayout;
    logButtons->addWidget(CopyLogBtn);
    logButtons->addWidget(ClearLogBtn);
    logButtons->addStretch(1);
    auto* v = new QVBoxLayout(page);
    v->addWidget(group);
    v->addLayout(links);
    v->addLayout(logButtons);
    // Stretch factor 1 gives the log view all the height the other rows leave.
    v->addWidget(InfoMemo, 1);

    // Only the address and time-out are registered with fields_; the buttons act at once through
    // their handlers.
    fields_->AddComboBox(IPComboBox);
    fields_->AddEdit(TimeOutEdit);
    connect(ConnectBtn, &QPushButton::clicked, this, [this] { Guard([this] { ConnectBtnClick(); }); });
    connect(DisconnectBtn, &QPushButton::clicked, this, [this] { Guard([this] { DisconnectBtnClick(); }); });
    connect(PVQInfoBtn, &QPushButton::clicked, this, [this] { Guard([this] { PVQInfoBtnClick(); }); });
    connect(PVQDefaultBtn, &QPushButton::clicked, this, [this] { Guard([this] { PVQDefaultBtnClick(); }); });
    connect(PVQWriteBtn, &QPushButton::clicked, this, [this] { Guard([this] { PVQWriteBtnClick(); }); });
    connect(PVQReadBtn, &QPushButton::clicked, this, [this] { Guard([this] { PVQReadBtnClick(); }); });
    connect(PVQTimeBtn, &QPushButton::clicked, this, [this] { Guard([this] { PVQTimeBtnClick(); }); });
    connect(CopyLogBtn, &QToolButton::clicked, this, [this] { Guard([this] { CopyLogBtnClick(); }); });
    connect(ClearLogBtn, &QToolButton::clicked, this, [this] { Guard([this] { ClearLogBtnClick(); }); });
    connect(SystemTimeTimer, &QTimer::timeout, this, [this] { Guard([this] { SystemTimeTimerTimer(); }); });
    return page;
}

// Refreshes pvqPage_ from the stored settings under a TEditFillGuard on fields_, puts address and
// time-out into the controls, sets the instrument buttons by connection state, and disables Apply
// because the controls now match what is stored.
void TSettingsForm::ShowPVQPage()
{
    TEditFillGuard fill(*fields_);
    ::ShowPVQPage(pvqPage_);
    fields_->SetText(IPComboBox, pvqPage_.address);
    SetEdit(TimeOutEdit, pvqPage_.timeout);
    UpdateConnection();
    ApplyBtn->setEnabled(false);
}

// ::ApplyPVQPage stores the address before parsing the time-out, so a bad time-out warns and
// returns false with the new address already kept.
bool TSettingsForm::ApplyPVQPage()
{
    pvqPage_.address = ComboText(IPComboBox);
    pvqPage_.timeout = B(TimeOutEdit->text());
    return ::ApplyPVQPage(pvqPage_);
}

// Any g_ConnectState above 0 counts as connected; 0 or a negative state disables the three
// instrument buttons.
void TSettingsForm::UpdateConnection()
{
    const bool connected = g_ConnectState > 0;
    PVQWriteBtn->setEnabled(connected);
    PVQReadBtn->setEnabled(connected);
    PVQTimeBtn->setEnabled(connected);
}

// Hands the typed address and time-out straight to ConnectInstrument; the page is re-read only on
// success, so after a failure the typed values stay in the controls.
void TSettingsForm::ConnectBtnClick()
{
    pvqPage_.address = ComboText(IPComboBox);
    pvqPage_.timeout = B(TimeOutEdit->text());
    if (ConnectInstrument(pvqPage_))
        ShowPVQPage();
}

// The page is re-shown whatever DisconnectInstrument does, which also resets the enabled buttons.
void TSettingsForm::DisconnectBtnClick()
{
    DisconnectInstrument(pvqPage_);
    ShowPVQPage();
}

// On success the cursor moves to the start and is made visible, so the log shows its first line
// rather than the end where ShowLog leaves it.
void TSettingsForm::PVQInfoBtnClick()
{
    if (ReadInstrumentInfo()) {
        QTextCursor cursor = InfoMemo->textCursor();
        cursor.movePosition(QTextCursor::Start);
        InfoMemo->setTextCursor(cursor);
        InfoMemo->ensureCursorVisible();
    }
}

// The two callbacks let ReadInstrumentConfig refresh the frequency and configuration pages with
// what it read.
void TSettingsForm::PVQReadBtnClick()
{
    ReadInstrumentConfig([this] { ShowFreqPage(); }, [this] { ShowConfigPage(); });
}

void TSettingsForm::PVQWriteBtnClick() { WriteInstrumentConfig(); }

void TSettingsForm::PVQDefaultBtnClick()
{
    SetDefaultStdConfig();
    ShowAllPages();
}

void TSettingsForm::PVQTimeBtnClick() { SetInstrumentTime(); }

void TSettingsForm::SystemTimeTimerTimer() { SystemTimeEdit->setText(Q(InstrumentClockText())); }

// Empties the stored log; InfoMemo reflects that only once ShowLog rebuilds the view.
void TSettingsForm::ClearLogBtnClick() { InstrumentLog().Clear(); }

void TSettingsForm::CopyLogBtnClick() { CopyInstrumentLog(); }

// Rebuilds the whole view from InstrumentLog: lines are joined with a newline between them and
// none after the last, so {"a", "b"} gives "a\nb"; the cursor is then put after the newest line.
void TSettingsForm::ShowLog()
{
    QString text;
    const std::vector<std::string>& lines = InstrumentLog().Lines();
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k > 0)
            text += '\n';
        text += Q(lines[k]);
    }
    InfoMemo->setPlainText(text);
    QTextCursor cursor = InfoMemo->textCursor();
    cursor.movePosition(QTextCursor::End);
    InfoMemo->setTextCursor(cursor);
}

// ---------------------------------------------------------------------------
// "Configuration"
// ---------------------------------------------------------------------------

QWidget* TSettingsForm::BuildConfigPage()
{
    auto* page = new QWidget;
    page->setObjectName("ConfigTabSheet");
    AttControlCheckBox = Check("AttControlCheckBox", "Manual gain control", page);
    // The items are the numbers of kAttenuationItems and kResetDelayItems in order, so an item's
    // index is the position ApplyConfigPage turns back into its value.
    AttVdBComboBox = List("AttVdBComboBox", NumberItems(kAttenuationItems), page);
    AttIdBComboBox = List("AttIdBComboBox", NumberItems(kAttenuationItems), page);
    AttDelayComboBox = List("AttDelayComboBox", NumberItems(kResetDelayItems), page);
    AvgControlCheckBox = Check("AvgControlCheckBox", "Averaging", page);
    // Editable, with items "1" to kAvgSizeItems all visible at once; a size not listed can be
    // typed, since the text, not the index, is stored.
    AvgSizeComboBox = new QComboBox(page);
    AvgSizeComboBox->setObjectName("AvgSizeComboBox");
    AvgSizeComboBox->setEditable(true);
    AvgSizeComboBox->setInsertPolicy(QComboBox::NoInsert);
    for (int k = 1; k <= kAvgSizeItems; ++k)
        AvgSizeComboBox->addItem(QString::number(k));
    AvgSizeComboBox->setMaxVisibleItems(kAvgSizeItems);
    DataUpdateRateEdit = Edit("DataUpdateRateEdit", page);

    auto* form = new QFormLayout(page);
    form->addRow(AttControlCheckBox);
    form->addRow("Voltage attenuation, dB", AttVdBComboBox);
    form->addRow("Current attenuation, dB", AttIdBComboBox);
    form->addRow("AGS reset delay, ms", AttDelayComboBox);
    form->addRow(AvgControlCheckBox);
    form->addRow("Size", AvgSizeComboBox);
    form->addRow("Data update rate, ms", DataUpdateRateEdit);

    // Only the size and rate go through fields_; the check boxes and lists store and re-show the
    // whole page at once through ConfigChanged.
    fields_->AddComboBox(AvgSizeComboBox);
    fields_->AddEdit(DataUpdateRateEdit);
    for (QCheckBox* box : {AttControlCheckBox, AvgControlCheckBox})
        connect(box, &QCheckBox::clicked, this, [this] { Guard([this] { ConfigChanged(); }); });
    for (QComboBox* list : {AttVdBComboBox, AttIdBComboBox, AttDelayComboBox})
        connect(list, &QComboBox::activated, this, [this] { Guard([this] { ConfigChanged(); }); });
    return page;
}

// Re-reads configPage_ from the stored settings under a fill guard, sets each control with its
// signals blocked by the helpers, and disables Apply.
void TSettingsForm::ShowConfigPage()
{
    TEditFillGuard fill(*fields_);
    ::ShowConfigPage(configPage_);
    SetCheck(AttControlCheckBox, configPage_.agc);
    SetCombo(AttVdBComboBox, configPage_.attV);
    SetCombo(AttIdBComboBox, configPage_.attI);
    SetCombo(AttDelayComboBox, configPage_.delay);
    SetCheck(AvgControlCheckBox, configPage_.avg);
    fields_->SetText(AvgSizeComboBox, configPage_.avgSize);
    SetEdit(DataUpdateRateEdit, configPage_.dataRate);
    ApplyBtn->setEnabled(false);
}

// A list index of -1 (no selection) leaves the stored value unchanged; if the size does not parse,
// the rate is not stored either.
bool TSettingsForm::ApplyConfigPage()
{
    SConfigPage& p = configPage_;
    p.agc = AttControlCheckBox->isChecked();
    p.attV = AttVdBComboBox->currentIndex();
    p.attI = AttIdBComboBox->currentIndex();
    p.delay = AttDelayComboBox->currentIndex();
    p.avg = AvgControlCheckBox->isChecked();
    p.avgSize = ComboText(AvgSizeComboBox);
    p.dataRate = B(DataUpdateRateEdit->text());
    return ::ApplyConfigPage(p);
}

// Does nothing while updating() is true; otherwise stores the whole page and shows it again, so a
// value the store adjusts shows at once, e.g. a typed rate of 0 comes back as 100.
void TSettingsForm::ConfigChanged()
{
    if (updating())
        return;
    ApplyConfigPage();
    ShowConfigPage();
}
