#pragma once

class QDialog;
class QHBoxLayout;

namespace DialogButtons {

// The row of "确定" (OK, id 1, the default button) and "取消" (Cancel, id 2),
// at the right, wired to the dialog's accept and reject.
QHBoxLayout* OkCancel(QDialog* dialog);

} // namespace DialogButtons
