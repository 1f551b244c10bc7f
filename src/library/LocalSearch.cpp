#include "LocalSearch.h"

#include "CLibraryDb.h"
#include "LibraryListModel.h"
#include "LibrarySql.h"

namespace LocalSearch {

std::vector<FileInfoRow> Find(const QString& dbPath, const QString& keyword) {
    CLibraryDb db;
    if (!db.OpenQuery(dbPath, LibrarySql::kSearch, {keyword}))
        return {};
    return db.Rows();
}

void SearchLibrary(LibraryListModel& list, const QString& keyword) {
    if (list.IsBusy() || keyword.isEmpty())
        return;
    list.ShowQuery(LibrarySql::kSearch, {keyword});
}

} // namespace LocalSearch
