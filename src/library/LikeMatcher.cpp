#include "LikeMatcher.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// One character as SQLite's LIKE reads it: a lead byte takes every
// continuation byte after it, a stray continuation byte stands for itself,
// and what cannot be a character becomes U+FFFD.
char32_t ReadAsSqlite(std::string_view bytes, size_t& i) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i++]);
    if (lead < 0xC0)
        return lead;
    static constexpr unsigned char kLeadBits[] = {
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c,
        0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
        0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
        0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x00, 0x01, 0x02, 0x03,
        0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00};
    uint32_t c = kLeadBits[lead - 0xC0];
    while (i < bytes.size() && IsContinuation(static_cast<unsigned char>(bytes[i])))
        c = (c << 6) + (0x3F & static_cast<unsigned char>(bytes[i++]));
    if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
        c = 0xFFFD;
    return c;
}

// Characters that SQLite never reads from valid UTF-8.
bool NeverReadFromUtf8(char32_t c) {
    return c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool IsAsciiLetter(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Valid UTF-8 in which SQLite reads every character as it is: U+FFFE and
// U+FFFF, which it reads as U+FFFD, do not count as clean.
bool IsCleanUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        // Most Chinese characters: these lead bytes take any two continuation bytes.
        if (b >= 0xE1 && b <= 0xEC && i + 2 < n && IsContinuation(s[i + 1]) &&
            IsContinuation(s[i + 2])) {
            i += 3;
            continue;
        }
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (i + length > n || s[i + 1] < low || s[i + 1] > high)
            return false;
        for (size_t k = 2; k < length; ++k)
            if (!IsContinuation(s[i + k]))
                return false;
        if (b == 0xEF && s[i + 1] == 0xBF && s[i + 2] >= 0xBE)
            return false;
        i += length;
    }
    return true;
}

// ASCII capitals to small letters, eight bytes at a time: a search reads
// every row's text, and a byte loop over them costs more than the search.
void FoldAsciiInto(std::string_view text, char* out) {
    constexpr uint64_t kHighBits = 0x8080808080808080ULL;
    const char* in = text.data();
    const size_t n = text.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, in + i, 8);
        const uint64_t low = word & ~kHighBits;
        // Bit 7 of each byte: at least 'A', above 'Z', and an ASCII byte.
        const uint64_t atLeastA = low + 0x3F3F3F3F3F3F3F3FULL;
        const uint64_t aboveZ = low + 0x2525252525252525ULL;
        const uint64_t capital = (atLeastA ^ aboveZ) & ~word & kHighBits;
        word |= capital >> 2;
        std::memcpy(out + i, &word, 8);
    }
    for (; i < n; ++i)
        out[i] = FoldAscii(in[i]);
}

// The needle's byte that memchr seeks: Chinese texts repeat their lead
// bytes, and paths their slashes and dots; a continuation byte, then a
// letter or digit, comes up least.
size_t AnchorOf(std::string_view needle) {
    size_t best = 0;
    int bestRank = 3;
    for (size_t i = 0; i < needle.size(); ++i) {
        const auto byte = static_cast<unsigned char>(needle[i]);
        const int rank = IsContinuation(byte) ? 1 : std::isalnum(byte) ? 2 : 3;
        if (rank < bestRank) {
            best = i;
            bestRank = rank;
        }
    }
    return best;
}

bool Contains(std::string_view text, std::string_view needle, size_t anchor) {
    if (needle.empty())
        return true;
    if (text.size() < needle.size())
        return false;
    const char* from = text.data() + anchor;
    const char* const end = text.data() + (text.size() - (needle.size() - 1 - anchor));
    while (from < end) {
        const auto* at =
            static_cast<const char*>(std::memchr(from, needle[anchor], size_t(end - from)));
        if (!at)
            return false;
        if (std::memcmp(at - anchor, needle.data(), needle.size()) == 0)
            return true;
        from = at + 1;
    }
    return false;
}

std::string_view UpToZero(std::string_view text) {
    const size_t zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

} // namespace

LikeMatcher::LikeMatcher(std::string_view keyword) {
    m_pattern.reserve(keyword.size() + 2);
    m_pattern += '%';
    m_pattern += keyword;
    m_pattern += '%';
    m_patternBytes = m_pattern.size();
    if (keyword.find_first_of(std::string_view("%_\0", 3)) != std::string_view::npos)
        return;
    m_asciiNeedle = true;
    for (size_t i = 0; i < keyword.size();) {
        const bool first = i == 0;
        const char32_t c = ReadAsSqlite(keyword, i);
        // SQLite seeks a leading 0x80 as a byte, which may sit inside a character.
        if (c == 0x80 && first)
            return;
        m_asciiNeedle = m_asciiNeedle && c < 0x80;
        if (NeverReadFromUtf8(c))
            m_neverInUtf8 = true;
        else
            AppendUtf8(m_needle, c < 0x80 ? char32_t(FoldAscii(char(c))) : c);
        m_foldText = m_foldText || IsAsciiLetter(c);
    }
    m_anchor = AnchorOf(m_needle);
    m_path = Path::ByteSearch;
}

bool LikeMatcher::Matches(std::string_view text, bool knownClean) {
    m_lastTextClean = false;
    text = UpToZero(text);
    if (m_path == Path::SqliteOnly)
        return SqliteMatches(text);
    // An ASCII keyword is found byte by byte in any text, as SQLite finds it.
    if (!m_asciiNeedle) {
        if (!knownClean && !IsCleanUtf8(text))
            return SqliteMatches(text);
        m_lastTextClean = true;
    }
    if (m_neverInUtf8)
        return false;
    if (!m_foldText)
        return Contains(text, m_needle, m_anchor);
    m_folded.resize(text.size());
    FoldAsciiInto(text, m_folded.data());
    return Contains(m_folded, m_needle, m_anchor);
}

bool LikeMatcher::SqliteMatches(std::string_view text) {
    m_terminated.assign(text);
    return sqlite3_strlike(m_pattern.c_str(), m_terminated.c_str(), 0) == 0;
}
