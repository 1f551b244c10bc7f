/*
 * Keeps the library model's rows and the player's item list in step. Each add puts a row and a
 * media item at the end of both lists. Each removal deletes both at the same index. A sort of the
 * rows is replayed on the player through the rowsSorted signal. Both kinds of add end in Finish,
 * which starts playback when the list had been empty and reports the names of the files it
 * skipped.
 */
#include "PlayListController.h"

#include "LibraryListModel.h"
#include "LocalPath.h"
#include "MediaItem.h"
#include "Player.h"
#include "TagReader.h"

#include <algorithm>

PlayListController::PlayListController(LibraryListModel& rows, Player& player, QObject* parent)
    : QObject(parent), m_rows(rows), m_player(player) {
    // Without this connection a sort would reorder only the rows, and row i and item i would then
    // name different files.
    connect(&m_rows, &LibraryListModel::rowsSorted, this, &PlayListController::OnRowsSorted);
}

void PlayListController::Append(const MediaFileInfo& record) {
    m_rows.InsertRecord(record, m_rows.rowCount());
    m_player.InsertItem(m_player.Count(), MediaItem::NewMedia(record.path));
}

QString PlayListController::NameOf(const QString& path) {
    return LocalPath::display(LocalPath::fileName(path));
}

void PlayListController::Finish(bool wasEmpty, const QStringList& leftOut) {
    if (wasEmpty && m_player.Count() > 0)
        m_player.PlayList();
    if (!leftOut.isEmpty())
        emit filesLeftOut(leftOut);
}

void PlayListController::AppendRecords(const std::vector<MediaFileInfo>& records) {
    // Taken before anything is added, so Finish can tell that this call filled an empty list.
    const bool wasEmpty = m_rows.rowCount() == 0;
    QStringList leftOut;
    for (const MediaFileInfo& record : records) {
        if (LocalPath::isSpecialFile(record.path))
            leftOut << NameOf(record.path);
        else
            Append(record);
    }
    Finish(wasEmpty, leftOut);
}

int PlayListController::OpenFiles(const QStringList& paths) {
    const bool wasEmpty = m_rows.rowCount() == 0;
    QStringList leftOut;
    // The record and the item come from one reading, so a file is listed in
    // both or in neither.
    for (const QString& path : paths) {
        // An empty optional leaves the file out of both lists, and only its display name is
        // reported.
        if (const std::optional<MediaFileInfo> record = TagReader::ReadMediaInfo(path))
            Append(*record);
        else
            leftOut << NameOf(path);
    }
    Finish(wasEmpty, leftOut);
    // For example, 5 paths with 2 unreadable files leave 2 names in leftOut, so the call returns
    // 3.
    return int(paths.size() - leftOut.size());
}

void PlayListController::PlayRow(int row) {
    if (row >= 0 && row < m_rows.rowCount())
        m_player.PlayItem(row);
}

void PlayListController::RemoveRows(QList<int> rows) {
    // Sorting and then dropping duplicates means a repeated index deletes only one row. For
    // example, {4, 1, 4} becomes {1, 4}, and row 4 is removed before row 1.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the last, so the lower indexes stay valid.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        // Indexes outside the current row count are skipped rather than passed on to the model or
        // the player.
        if (*row < 0 || *row >= m_rows.rowCount())
            continue;
        m_rows.DeleteListRow(*row);
        m_player.RemoveItem(*row);
    }
}

void PlayListController::Clear() {
    m_rows.ClearRows();
    m_player.Clear();
}

void PlayListController::TogglePlayPause() {
    m_player.TogglePlayPause();
}

void PlayListController::ToggleLoop() {
    m_player.SetLoop(!m_player.Loop());
}

void PlayListController::OnRowsSorted(const QList<int>& order) {
    m_player.Reorder(std::vector<int>(order.begin(), order.end()));
}
