// The OK and Cancel buttons the program's dialogs share.
#pragma once

#include <initializer_list>

class QDialog;
class QHBoxLayout;
class QPushButton;

// "OK" (the default button) and "Cancel" (never the default), children of
// the dialog, named "OkBtn" and "CancelBtn". With acceptReject, OK accepts
// the dialog and Cancel rejects it; otherwise the caller connects them.
void MakeOkCancelButtons(QDialog* dialog, QPushButton** ok, QPushButton** cancel, bool acceptReject);

// A row holding the buttons at its right end, in the order given.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);
