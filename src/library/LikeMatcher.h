#pragma once

#include <string>
#include <string_view>

// SQLite's `text LIKE '%' || keyword || '%'` (no ESCAPE), answered without
// SQLite's character-by-character walk where that gives the same answer.
// Texts and keywords are bytes as SQLite stores them; like SQLite, both end
// at their first zero byte. Valid UTF-8 texts take a byte search with ASCII
// letters folded; any other text (GBK file names) and any keyword holding
// '%' or '_' go to SQLite's own matcher, so every answer is SQLite's.
class LikeMatcher {
public:
    explicit LikeMatcher(std::string_view keyword);

    // knownClean: the caller has seen that text, up to its first zero byte,
    // is valid UTF-8 that SQLite reads as it is (as LastTextClean tells).
    bool Matches(std::string_view text, bool knownClean = false);
    // The last text Matches was given proved such UTF-8 (false: not looked at).
    bool LastTextClean() const { return m_lastTextClean; }
    // The length SQLite compares with its LIKE pattern limit.
    size_t PatternBytes() const { return m_patternBytes; }

private:
    enum class Path { ByteSearch, SqliteOnly };
    bool SqliteMatches(std::string_view text);

    std::string m_pattern; // '%' + keyword + '%', as SQLite reads it
    std::string m_needle;  // the keyword's characters in UTF-8, ASCII folded
    size_t m_anchor = 0;   // the needle's byte a text search seeks first
    Path m_path = Path::SqliteOnly;
    bool m_asciiNeedle = false;
    // Only a keyword with ASCII letters needs the text's letters folded.
    bool m_foldText = false;
    // The keyword reads as characters no valid UTF-8 text holds.
    bool m_neverInUtf8 = false;
    size_t m_patternBytes = 0;
    bool m_lastTextClean = false;
    std::string m_folded;
    std::string m_terminated;
};
