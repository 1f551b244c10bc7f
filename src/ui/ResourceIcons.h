#pragma once

#include <QCursor>
#include <QIcon>

// The program's icons and cursors, looked up by resource number. The icons are
// drawn for this program at run time, so they stay sharp at any size.
namespace ResourceIcons {

QIcon icon(int id);
QCursor cursor(int id);

} // namespace ResourceIcons
