#pragma once

#include "LibraryFiles.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QLabel;
class QProgressBar;

// Moves or copies library files into a folder, window-modal with a bar and
// "取消". One file is handled per turn of the event loop, so the window keeps
// painting; a file in the way is asked about over this dialog and a file
// that cannot be handled is reported, each before the next file.
class CLibraryTransferDlg : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Move, Copy };
    // rows[i] is the list row of paths[i].
    CLibraryTransferDlg(Kind kind, const QList<int>& rows, const QStringList& paths,
                        const QString& folder, QWidget* parent);

    // Opens the dialog and begins with the first file.
    void Start();
    // Stops before the next file; what was done so far is still reported.
    void reject() override;

signals:
    // Once, at the end or after 取消: the rows whose files reached the folder.
    void transferred(const QList<int>& rows, const QString& folder);

private:
    void Next();
    void Handle(LibraryFiles::Result result);
    void Advance();
    LibraryFiles::Result Transfer(bool overwrite) const;

    Kind m_kind;
    QList<int> m_rows;
    QStringList m_paths;
    QString m_folder;
    QList<int> m_done;
    int m_index = 0;
    bool m_cancelled = false;
    QLabel* m_current;
    QProgressBar* m_bar;
};
