// Message boxes (each after the alert beep) and small utilities.
#pragma once

#include <functional>
#include <string>

void BeepAlert();
int WarningBox(const std::string& caption, const std::string& text);
void ShowWarning(const std::string& caption, const std::string& text);
bool AskYesNo(const std::string& caption, const std::string& text);
int InfoBox(const std::string& caption, const std::string& text);

// Where ReportDriverError gets the driver's text for a code (the driver
// binding installs it). With none installed, or one that throws, the text is
// "Unknown error".
using DriverErrorTextProvider = std::function<std::string(int code)>;
void SetDriverErrorTextProvider(DriverErrorTextProvider provider);

// True and nothing shown for the driver's success code 0x2000002
// (PVQ_SUCCESS of driver/PvqDriver.h); else a warning with the driver's text
// under `caption`, and false.
bool ReportDriverError(const std::string& caption, int code);

// Shows the hour-glass cursor while it lives.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// The local date and time, "2024/01/04 09:05:07".
std::string NowText();
void GetLocalDateTime(int* year, int* month, int* day, int* hour, int* minute, int* second);

// The colour dialogs' sixteen custom colours, shared by every colour dialog
// of the program and kept in the preferences: comma text of "ColorA=RRGGBB"
// to "ColorP=..." entries, each six hex digits of the colour value 0xBBGGRR.
extern std::string g_CustomColors;
