// Update: brings the installation in its own folder up to date and starts
// the program again.

#include "CUpdateDlg.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Update"));
    QString directory = QCoreApplication::applicationDirPath();
    if (!directory.endsWith('/'))
        directory += '/';
    CUpdateDlg dialog(directory);
    dialog.show();
    dialog.Start();
    return app.exec();
}
