#pragma once

#include <QString>

// The Update program's own resources: its dialog, controls and strings. Its
// numbers overlap the main program's, as each program has a table of its own.
namespace UpdateRes {

enum DialogId : int {
    IDD_UPDATE_ABOUTBOX = 100,
    IDD_UPDATE_DIALOG = 102,
};

enum ControlId : int {
    IDC_UPDATE_CANCEL = 2,
    IDC_UPDATE_PROGRESS = 1000,
    IDC_UPDATE_RECEIVED = 1001,
    IDC_UPDATE_TEST = 1002,
};

enum StringId : int {
    IDS_UPDATE_ABOUTBOX = 101,
    IDS_UPDATE_FAILED = 102,
    IDS_UPDATE_NOT_NEWER = 103,
};

// The text of one of the Update program's string ids; empty for another id.
QString LoadUpdateString(int id);

} // namespace UpdateRes
