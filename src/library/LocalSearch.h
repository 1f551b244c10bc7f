#pragma once

#include "FileInfoRow.h"

#include <QString>

#include <vector>

class LibraryListModel;

// The library searched by a keyword: every file whose title, artist, album,
// year, genre or path (joined, in that order) contains it, case-insensitive
// for ASCII letters; '%' and '_' are wildcards.
namespace LocalSearch {

std::vector<FileInfoRow> Find(const QString& dbPath, const QString& keyword);
// Shows the hits in list, unless a bulk operation holds it or keyword is empty.
void SearchLibrary(LibraryListModel& list, const QString& keyword);

} // namespace LocalSearch
