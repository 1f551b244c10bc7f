#pragma once

#include "FileTransfer.h"

#include <QObject>

class CMusicListCtrl;
class QModelIndex;
class QWidget;

// The commands of the download list 1012 on its rows and finished files:
// addresses, the folder, copy and move into another folder, delete (finished
// files to the desktop's trash), and the double click on a finished row.
class DownloadListCommands : public QObject {
    Q_OBJECT
public:
    DownloadListCommands(CMusicListCtrl& list, QWidget* window);

    // True for the ids this class carries out.
    static bool Handles(int id);
    void Run(int id);
    void OnDoubleClick(const QModelIndex& index);

    void CopyAddresses();
    void OpenFolder();
    void CopyOrMoveTo(FileTransfer::Kind kind);
    void Delete();

signals:
    // A finished file to play in the audition player.
    void auditionRequested(const QString& path);

private:
    // Moved rows point at their files' new places.
    void FollowMovedFiles(const QList<FileTransfer::Result>& results,
                          const QHash<QString, int>& jobIds);

    CMusicListCtrl& m_list;
    QWidget* m_window;
};
