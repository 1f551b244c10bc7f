#pragma once

#include "FileTransfer.h"

#include <QObject>

class CDownloadManager;
class CMusicListCtrl;
class QModelIndex;
class QWidget;

// The commands of the download list 1012: its context menu 132, the stop
// button 1022 and the double click. Jobs are started and stopped through the
// download manager; finished files are opened, copied, moved and deleted
// here, the deleted ones to the desktop's trash.
class DownloadListCommands : public QObject {
    Q_OBJECT
public:
    DownloadListCommands(CMusicListCtrl& list, CDownloadManager& manager, QWidget* window);

    // True for the ids this class carries out.
    static bool Handles(int id);
    void Run(int id);
    void OnDoubleClick(const QModelIndex& index);

    // Restarts the selected stopped jobs.
    void Restart();
    // Stops the selected queued and downloading jobs (menu and button 1022).
    void Stop();
    void CopyAddresses();
    void OpenFolder();
    // Asks for a folder; the selected finished files go there once it is chosen.
    void CopyOrMoveTo(FileTransfer::Kind kind);
    // Asks whether the finished files go too; the selected rows go once answered.
    void Delete();

signals:
    // A finished file to play in the audition player.
    void auditionRequested(const QString& path);

private:
    void CopyOrMoveTo(FileTransfer::Kind kind, const QString& folder);
    void DeleteSelected(bool deleteFiles);
    // Moved rows point at their files' new places.
    void FollowMovedFiles(const QList<FileTransfer::Result>& results,
                          const QHash<QString, int>& jobIds);

    CMusicListCtrl& m_list;
    CDownloadManager& m_manager;
    QWidget* m_window;
};
