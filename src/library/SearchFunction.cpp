#include "SearchFunction.h"

#include "LikeMatcher.h"

#include <sqlite3.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace {

// keyword, keywordBytes, then the columns to join, the path last.
enum Argument { Keyword, KeywordBytes, FirstColumn };
constexpr int kLeastArguments = FirstColumn + 1;

// Debian builds SQLite so that LIKE answers false for a BLOB.
bool LikeRefusesBlobs() {
    static const bool refuses = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0;
    return refuses;
}

// The bytes `||` and LIKE see: UTF-8 whatever the file's encoding, a BLOB
// read as text in it, a number as its text. A BLOB reads as TEXT from then
// on, so its type is taken first.
std::string_view Text(sqlite3_value* value) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return bytes ? std::string_view(bytes, size_t(sqlite3_value_bytes(value))) : std::string_view();
}

// The keyword's matcher lives as long as SQLite keeps the bound keyword.
class CachedMatcher {
public:
    CachedMatcher(sqlite3_context* context, int argument, sqlite3_value* keyword)
        : m_context(context), m_argument(argument),
          m_matcher(static_cast<LikeMatcher*>(sqlite3_get_auxdata(context, argument))) {
        if (!m_matcher) {
            m_made = std::make_unique<LikeMatcher>(Text(keyword));
            m_matcher = m_made.get();
        }
    }
    ~CachedMatcher() {
        if (m_made)
            sqlite3_set_auxdata(m_context, m_argument, m_made.release(),
                                [](void* matcher) { delete static_cast<LikeMatcher*>(matcher); });
    }
    CachedMatcher(const CachedMatcher&) = delete;
    CachedMatcher& operator=(const CachedMatcher&) = delete;
    LikeMatcher& Get() const { return *m_matcher; }

private:
    sqlite3_context* m_context;
    int m_argument;
    LikeMatcher* m_matcher;
    std::unique_ptr<LikeMatcher> m_made;
};

// As SQLite's LIKE: a pattern over the limit fails the statement.
bool PatternTooLong(sqlite3_context* context, const LikeMatcher& matcher) {
    const int limit =
        sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    if (matcher.PatternBytes() <= size_t(limit))
        return false;
    sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
    return true;
}

// The joined columns, or false when one is NULL (the join is NULL then).
// `||` joins a BLOB's bytes as text whatever LIKE does with a BLOB alone.
bool JoinColumns(int argc, sqlite3_value** argv, std::string& joined) {
    joined.clear();
    for (int i = FirstColumn; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return false;
        joined += Text(argv[i]);
    }
    return true;
}

enum class Joined { Matches, Fails, FailsWithWholePath };

// FailsWithWholePath: the keyword is not in the join, which holds the path
// read from a character boundary as SQLite reads it alone, so the same bytes
// are not in the path either.
Joined JoinedMatches(int argc, sqlite3_value** argv, LikeMatcher& matcher) {
    thread_local std::string joined;
    if (sqlite3_value_type(argv[Keyword]) == SQLITE_NULL || !JoinColumns(argc, argv, joined))
        return Joined::Fails;
    if (matcher.Matches(joined))
        return Joined::Matches;
    const std::string_view path = Text(argv[argc - 1]);
    const bool pathStartsCharacter = path.empty() || (path.front() & 0xC0) != 0x80;
    return pathStartsCharacter && joined.find('\0') == std::string::npos
               ? Joined::FailsWithWholePath
               : Joined::Fails;
}

bool SameBytes(sqlite3_value* a, sqlite3_value* b) {
    return sqlite3_value_type(a) != SQLITE_NULL && sqlite3_value_type(b) != SQLITE_NULL &&
           Text(a) == Text(b);
}

bool PathMatches(sqlite3_value* keywordBytes, sqlite3_value* path, LikeMatcher& matcher,
                 bool pathClean) {
    return sqlite3_value_type(keywordBytes) != SQLITE_NULL &&
           sqlite3_value_type(path) != SQLITE_NULL && matcher.Matches(Text(path), pathClean);
}

void Search(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc < kLeastArguments)
        return sqlite3_result_error(context, "melodex_search: wrong arguments", -1);
    sqlite3_value* path = argv[argc - 1];
    const bool pathIsBlob = sqlite3_value_type(path) == SQLITE_BLOB;
    CachedMatcher joined(context, Keyword, argv[Keyword]);
    if (PatternTooLong(context, joined.Get()))
        return;
    const Joined answer = JoinedMatches(argc, argv, joined.Get());
    if (answer == Joined::Matches)
        return sqlite3_result_int(context, 1);
    if (answer == Joined::FailsWithWholePath && SameBytes(argv[Keyword], argv[KeywordBytes]))
        return sqlite3_result_int(context, 0);
    // Such a LIKE answers before it looks at its pattern's length.
    if (pathIsBlob && LikeRefusesBlobs())
        return sqlite3_result_int(context, 0);
    CachedMatcher pathMatcher(context, KeywordBytes, argv[KeywordBytes]);
    if (PatternTooLong(context, pathMatcher.Get()))
        return;
    // The whole path ends the join, which has been read as clean UTF-8.
    const bool pathClean = answer == Joined::FailsWithWholePath && joined.Get().LastTextClean();
    sqlite3_result_int(context,
                       PathMatches(argv[KeywordBytes], path, pathMatcher.Get(), pathClean) ? 1 : 0);
}

} // namespace

namespace SearchFunction {

bool Register(sqlite3* db) {
    // Direct only: a view or trigger stored in a foreign file cannot call it.
    return sqlite3_create_function_v2(db, "melodex_search", -1,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                                      nullptr, Search, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace SearchFunction
