#include "LocalSearch.h"

#include "CLibraryDb.h"
#include "CodePage.h"
#include "LibraryListModel.h"
#include "LocalPath.h"

namespace LocalSearch {

namespace {
// Old Chinese archives name files in GBK; those names are stored as their
// bytes and shown decoded, so the keyword is also sought as those bytes.
QVariantList SearchParams(const QString& keyword) {
    return {keyword, LocalPath::fromBytes(CodePage::fromUnicode(keyword))};
}
} // namespace

std::vector<FileInfoRow> Find(const QString& dbPath, const QString& keyword) {
    CLibraryDb db;
    if (!db.OpenSearch(dbPath, SearchParams(keyword)))
        return {};
    return db.Rows();
}

void SearchLibrary(LibraryListModel& list, const QString& keyword) {
    if (list.IsBusy() || keyword.isEmpty())
        return;
    list.ShowRows(
        [&](CLibraryDb& db) { return db.OpenSearch(list.DatabasePath(), SearchParams(keyword)); });
}

} // namespace LocalSearch
