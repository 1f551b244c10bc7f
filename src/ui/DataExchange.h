#pragma once

class QLineEdit;
class QWidget;

// Takes numbers out of dialog edits the way the user expects of this
// program's dialogs: a value that does not fit gets a window-modal warning,
// and once it is closed the focus goes back into the field; the dialog stays
// open on it.
namespace DataExchange {

// An integer from lower to upper.
bool ReadInt(QLineEdit* edit, int lower, int upper, int& value);
// A number from 0 to upper, as for a port.
bool ReadUnsigned(QLineEdit* edit, int upper, int& value);

} // namespace DataExchange
