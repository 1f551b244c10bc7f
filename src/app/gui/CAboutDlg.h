#pragma once

#include <QDialog>

// The About box: the program's icon, name and version, and links to its home
// page and mail address.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr auto kHomePage = "https://melodex.example.org/";
    static constexpr auto kMailAddress = "mailto:support@melodex.example.org";

    explicit CAboutDlg(QWidget* parent = nullptr);
};
