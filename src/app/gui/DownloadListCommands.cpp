/*
 * Turns menu and button ids into actions on the selected rows of the download list. Job control
 * goes to the download manager by row number. Copy, move, open and delete work on the path column
 * of finished rows. Copy, move and delete ask the user first and continue in callbacks, so the
 * selection is read only when the answer arrives. A move's results are matched back to rows
 * through job ids, because rows can change while files move.
 */
#include "DownloadListCommands.h"

#include "CDownloadManager.h"
#include "CFileTransferDlg.h"
#include "CFolderPicker.h"
#include "CMusicListCtrl.h"
#include "ResourceIds.h"
#include "StringTable.h"
#include "UserQuestion.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

using namespace Res;

DownloadListCommands::DownloadListCommands(CMusicListCtrl& list, CDownloadManager& manager,
                                           QWidget* window)
    : QObject(window), m_list(list), m_manager(manager), m_window(window) {}

// Lets a caller check an id before calling Run; Run does nothing for ids outside this list.
bool DownloadListCommands::Handles(int id) {
    switch (id) {
    case ID_RESTART_DOWNLOADS:
    case ID_STOP_DOWNLOADS:
    case IDC_STOP:
    case ID_COPY_DOWNLOAD_URLS:
    case ID_OPEN_DOWNLOAD_FOLDER:
    case ID_COPY_DOWNLOADS_TO:
    case ID_MOVE_DOWNLOADS_TO:
    case ID_SELECT_ALL_DOWNLOADS:
    case ID_DELETE_DOWNLOADS:
        return true;
    default:
        return false;
    }
}

void DownloadListCommands::Run(int id) {
    switch (id) {
    case ID_RESTART_DOWNLOADS:
        Restart();
        break;
    case ID_STOP_DOWNLOADS:
    // The stop button shares the menu entry's action.
    case IDC_STOP:
        Stop();
        break;
    case ID_COPY_DOWNLOAD_URLS:
        CopyAddresses();
        break;
    case ID_OPEN_DOWNLOAD_FOLDER:
        OpenFolder();
        break;
    case ID_COPY_DOWNLOADS_TO:
        CopyOrMoveTo(FileTransfer::Kind::Copy);
        break;
    case ID_MOVE_DOWNLOADS_TO:
        CopyOrMoveTo(FileTransfer::Kind::Move);
        break;
    case ID_SELECT_ALL_DOWNLOADS:
        m_list.SelectAllRows();
        break;
    case ID_DELETE_DOWNLOADS:
        Delete();
        break;
    default:
        break;
    }
}

// Only stopped jobs are restarted; queued, running, completed and failed ones are skipped.
// StartJob may queue a job instead of running it when the active limit is reached.
void DownloadListCommands::Restart() {
    // Starting a job never adds or removes rows, so the selection's rows stay put.
    for (const int row : m_list.SelectedRows())
        if (m_list.Model().Job(row)->nState == DownloadJob::Stopped)
            m_manager.StartJob(row);
}

void DownloadListCommands::Stop() {
    // StopJob ignores rows that are neither queued nor downloading, so finished rows in the
    // selection have no effect.
    for (const int row : m_list.SelectedRows())
        m_manager.StopJob(row);
}

void DownloadListCommands::CopyAddresses() {
    // Empty when nothing suitable is selected; the clipboard then keeps its old contents.
    const QString addresses = m_list.SelectedAddresses();
    if (!addresses.isEmpty())
        QApplication::clipboard()->setText(addresses);
}

// Opens the folder of the first selected row that has a finished file and then stops; rows without
// a path are skipped.
void DownloadListCommands::OpenFolder() {
    const ResultListModel& rows = m_list.Model();
    for (const int row : m_list.SelectedRows()) {
        const QString path = rows.Text(row, ResultListModel::PathColumn);
        if (path.isEmpty())
            continue;
        // A desktop without a file manager shows nothing, as a failed start would.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).path() + '/'));
        return;
    }
}

// The folder picker answers later, and the second overload reads the selection as it is at that
// moment.
void DownloadListCommands::CopyOrMoveTo(FileTransfer::Kind kind) {
    CFolderPicker::Browse(m_window, CFolderPicker::Media::WritableOnly,
                          [this, kind](const QString& folder) { CopyOrMoveTo(kind, folder); });
}

void DownloadListCommands::CopyOrMoveTo(FileTransfer::Kind kind, const QString& folder) {
    const ResultListModel& rows = m_list.Model();
    QStringList sources;
    // Keyed by path, so two selected rows with the same path keep only the last job id.
    QHash<QString, int> jobIds;
    for (const int row : m_list.SelectedRows()) {
        const QString path = rows.Text(row, ResultListModel::PathColumn);
        if (path.isEmpty())
            continue;
        sources << path;
        jobIds.insert(path, rows.Job(row)->nId);
    }
    // No dialog appears when no selected row has a finished file.
    if (sources.isEmpty())
        return;
    auto* dialog = new CFileTransferDlg(kind, sources, folder, m_window);
    // A copy leaves the rows unchanged; only a move repoints them, using a copy of jobIds captured
    // for after this call returns.
    if (kind == FileTransfer::Kind::Move)
        connect(dialog, &CFileTransferDlg::transferFinished, this,
                [this, jobIds](const QList<FileTransfer::Result>& results) {
                    FollowMovedFiles(results, jobIds);
                });
    // Connected before Start, so a finish reported during Start is still followed.
    dialog->Start();
}

void DownloadListCommands::FollowMovedFiles(const QList<FileTransfer::Result>& results,
                                            const QHash<QString, int>& jobIds) {
    ResultListModel& rows = m_list.Model();
    for (const FileTransfer::Result& result : results) {
        // Items that were not moved keep their old path.
        if (result.outcome != FileTransfer::Outcome::Done)
            continue;
        // The row may have gone while the files moved.
        const int row = rows.FindRowById(jobIds.value(result.source, -1));
        // Skips rows that are gone and rows whose path no longer equals the move's source.
        if (row < 0 || rows.Text(row, ResultListModel::PathColumn) != result.source)
            continue;
        // Both the shown column and the job's final path change, so later commands and the manager
        // use the new place.
        rows.SetText(row, ResultListModel::PathColumn, result.target);
        rows.Job(row)->strFinalPath = result.target;
    }
}

void DownloadListCommands::Delete() {
    // The callback's argument says whether the files go too.
    UserQuestion::Ask(m_window, LoadResString(IDS_DELETE_DOWNLOADED_FILES),
                      [this](bool deleteFiles) { DeleteSelected(deleteFiles); });
}

void DownloadListCommands::DeleteSelected(bool deleteFiles) {
    ResultListModel& rows = m_list.Model();
    const QList<int> selected = m_list.SelectedRows();
    QStringList kept;
    // Walks the selection backwards, so deleting a later row first leaves earlier row numbers
    // valid. For example, with rows 2 and 5 selected in that order, 5 goes first and 2 still names
    // the same job.
    for (auto row = selected.rbegin(); row != selected.rend(); ++row) {
        const DownloadJob& job = *rows.Job(*row);
        // Running downloads stay, just as DeleteRow refuses them.
        if (job.nState == DownloadJob::Downloading)
            continue;
        // A finished file goes to the trash, where the user can still get it
        // back; the manager removes an unfinished job's temporary file.
        const QString finalPath = rows.Text(*row, ResultListModel::PathColumn);
        if (deleteFiles && !finalPath.isEmpty() && QFile::exists(finalPath) &&
            !QFile::moveToTrash(finalPath))
            kept << finalPath;
        // Passes false because the finished file was handled above and must not be removed again.
        m_manager.DeleteRow(*row, false);
    }
    // A single warning lists every file that stayed, one per line.
    if (!kept.isEmpty())
        UserQuestion::Tell(m_window, QMessageBox::Warning,
                           QStringLiteral("以下文件无法移到回收站，仍保留在原处：\n") +
                               kept.join('\n'));
}

void DownloadListCommands::OnDoubleClick(const QModelIndex& index) {
    // A double click on empty space gives an invalid index.
    if (!index.isValid())
        return;
    const int row = index.row();
    const QString path = m_list.Model().Text(row, ResultListModel::PathColumn);
    // A finished row plays its file instead of changing the job.
    if (!path.isEmpty()) {
        emit auditionRequested(path);
        return;
    }
    // Unfinished rows toggle: queued or running jobs stop, and stopped ones start. Completed and
    // failed rows do nothing.
    switch (m_list.Model().Job(row)->nState) {
    case DownloadJob::Queued:
    case DownloadJob::Downloading:
        m_manager.StopJob(row);
        break;
    case DownloadJob::Stopped:
        m_manager.StartJob(row);
        break;
    default:
        break;
    }
}
