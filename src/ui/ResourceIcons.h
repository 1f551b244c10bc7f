#pragma once

#include <QCursor>
#include <QIcon>

// The program's icons and cursors, looked up by resource number. They are
// drawn for this program as SVG images (res/icons), rendered at each size so
// they stay sharp at any scaling. An unknown number gives the program's icon.
namespace ResourceIcons {

bool exists(int id);
QIcon icon(int id);
QCursor cursor(int id);

} // namespace ResourceIcons
