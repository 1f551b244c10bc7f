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

// The file's text encoding: each is registered with its own.
int Encoding(sqlite3_context* context) {
    return *static_cast<const int*>(sqlite3_user_data(context));
}

// The bytes `||` joins in a UTF-16 file: the value in the file's encoding.
std::string_view Utf16Bytes(sqlite3_value* value, int encoding) {
    const void* bytes =
        encoding == SQLITE_UTF16BE ? sqlite3_value_text16be(value) : sqlite3_value_text16le(value);
    return bytes ? std::string_view(static_cast<const char*>(bytes),
                                    size_t(sqlite3_value_bytes16(value)))
                 : std::string_view();
}

void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += char(c);
        return;
    }
    const int tail = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    constexpr unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0};
    out += char(kLead[tail] | (c >> (6 * tail)));
    for (int shift = 6 * (tail - 1); shift >= 0; shift -= 6)
        out += char(0x80 | ((c >> shift) & 0x3F));
}

// UTF-16 as SQLite reads it into UTF-8 for LIKE: a surrogate takes the next
// unit with it whatever that unit is, and a lone half unit at the end is lost.
void AppendUtf16AsUtf8(std::string_view units, bool bigEndian, std::string& out) {
    const auto unit = [&](size_t i) {
        const auto first = char32_t(static_cast<unsigned char>(units[i]));
        const auto second = char32_t(static_cast<unsigned char>(units[i + 1]));
        return bigEndian ? first << 8 | second : second << 8 | first;
    };
    const size_t end = units.size() & ~size_t(1);
    for (size_t i = 0; i < end;) {
        char32_t c = unit(i);
        i += 2;
        if (c >= 0xD800 && c < 0xE000 && i < end) {
            const char32_t low = unit(i);
            i += 2;
            c = (low & 0x3FF) + ((c & 0x3F) << 10) + (((c & 0x3C0) + 0x40) << 10);
        }
        AppendUtf8(c, out);
    }
}

// The joined columns, or false when one is NULL (the join is NULL then).
// `||` joins a BLOB's bytes as text whatever LIKE does with a BLOB alone. In
// a UTF-16 file it joins the columns' UTF-16 bytes, dropping the half unit
// an odd join leaves, and LIKE reads the whole join as UTF-8 after.
bool JoinColumns(int argc, sqlite3_value** argv, int encoding, std::string& joined) {
    thread_local std::string units;
    joined.clear();
    units.clear();
    for (int i = FirstColumn; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return false;
        if (encoding == SQLITE_UTF8) {
            joined += Text(argv[i]);
            continue;
        }
        units += Utf16Bytes(argv[i], encoding);
        if (i > FirstColumn)
            units.resize(units.size() & ~size_t(1));
    }
    if (encoding != SQLITE_UTF8)
        AppendUtf16AsUtf8(units, encoding == SQLITE_UTF16BE, joined);
    return true;
}

enum class Joined { Matches, Fails, FailsWithWholePath };

// FailsWithWholePath: the keyword is not in the join, which holds the path
// read from a character boundary as SQLite reads it alone, so the same bytes
// are not in the path either. A UTF-16 join may read the path otherwise.
Joined JoinedMatches(int argc, sqlite3_value** argv, int encoding, LikeMatcher& matcher) {
    thread_local std::string joined;
    if (sqlite3_value_type(argv[Keyword]) == SQLITE_NULL ||
        !JoinColumns(argc, argv, encoding, joined))
        return Joined::Fails;
    if (matcher.Matches(joined))
        return Joined::Matches;
    if (encoding != SQLITE_UTF8)
        return Joined::Fails;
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
    const Joined answer = JoinedMatches(argc, argv, Encoding(context), joined.Get());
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
    // SQLite calls the one registered in the file's own encoding.
    static constexpr std::array kEncodings = {SQLITE_UTF8, SQLITE_UTF16LE, SQLITE_UTF16BE};
    for (const int& encoding : kEncodings) {
        // Direct only: a view or trigger stored in a foreign file cannot call it.
        if (sqlite3_create_function_v2(
                db, "melodex_search", -1, encoding | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                const_cast<int*>(&encoding), Search, nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
    }
    return true;
}

} // namespace SearchFunction
