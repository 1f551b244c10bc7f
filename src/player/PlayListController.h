#pragma once

#include "MediaFileInfo.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <vector>

class LibraryListModel;
class Player;

// The play list 1034: its rows and the player's list, kept so that row i and
// item i are always the same file, through adds, removes, clears and sorts.
class PlayListController : public QObject {
    Q_OBJECT
public:
    PlayListController(LibraryListModel& rows, Player& player, QObject* parent = nullptr);

    // Library rows in the order given; the first of them starts playing when
    // the list was empty. A row whose file is no longer a regular file (a
    // FIFO, a folder) is left out.
    void AppendRecords(const std::vector<MediaFileInfo>& records);
    // Files from disk in the order given; files without a positive duration
    // are left out. Returns how many were added.
    int OpenFiles(const QStringList& paths);

    void PlayRow(int row);
    // Rows in any order; each goes with its item.
    void RemoveRows(QList<int> rows);
    void Clear();

    void TogglePlayPause();
    void ToggleLoop();

signals:
    // Names of the files an add or open left out, after it.
    void filesLeftOut(const QStringList& names);

private:
    void Append(const MediaFileInfo& record);
    static QString NameOf(const QString& path);
    // Starts the first file when the list was empty, and tells what was left
    // out.
    void Finish(bool wasEmpty, const QStringList& leftOut);
    void OnRowsSorted(const QList<int>& order);

    LibraryListModel& m_rows;
    Player& m_player;
};
