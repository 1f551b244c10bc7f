#pragma once

#include <QMenu>

// A context menu in the program's flat look. Every context menu of the
// program is one of these, so they all look alike whatever the desktop style.
class COwnerDrawMenu : public QMenu {
    Q_OBJECT
public:
    explicit COwnerDrawMenu(QWidget* parent = nullptr);
    // One style for all menus, owned by the application.
    static QStyle* FlatStyle();
};
