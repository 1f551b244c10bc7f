/*
 * Reads a music file's attributes through MediaItem and writes single tags back into it. Numbers
 * come from the leading digits of the attribute text, capped at the int maximum, and texts are cut
 * to one byte less than their FileInfoRow width. A write maps the list column to a media attribute
 * name and cuts the text with TagTextFor.
 */
#include "TagReader.h"

#include "CodePage.h"
#include "FileInfoRow.h"
#include "LibraryColumn.h"
#include "MediaItem.h"

namespace TagReader {

namespace {
constexpr int kTagTextBytes = 30;
constexpr int kTagYearBytes = 4;

// The integer value of a text's leading digits; 245.9 gives 245.
qint64 LeadingNumber(const QString& text) {
    // A text that does not start with a digit, such as "-5" or "", gives an empty run and so 0.
    qsizetype end = 0;
    while (end < text.size() && text[end].isDigit())
        ++end;
    return text.left(end).toLongLong();
}

int Clamped(qint64 value) {
    // Only the upper bound needs a cap, since a parse of digits alone never gives a negative
    // value.
    return int(std::min<qint64>(value, std::numeric_limits<int>::max()));
}

QString Cut(const QString& text, int width) {
    return CodePage::truncateToBytes(text, width - 1);
}

const char* AttributeOf(int column) {
    switch (column) {
    case ColTitle:
        return "Title";
    case ColArtist:
        return "Artist";
    case ColAlbum:
        return "Album";
    case ColYear:
        return "WM/Year";
    case ColGenre:
        return "Genre";
    default:
        return nullptr;
    }
}
} // namespace

std::optional<MediaFileInfo> ReadMediaInfo(const QString& path) {
    const MediaItem media = MediaItem::NewMedia(path);
    MediaFileInfo info;
    // The duration is read first, so a file without one is rejected before any other attribute is
    // read.
    info.duration = Clamped(LeadingNumber(media.GetItemInfo("Duration")));
    if (info.duration <= 0)
        return std::nullopt;
    info.fileType = Cut(media.GetItemInfo("FileType"), FileInfoRow::kExtWidth);
    info.title = Cut(media.GetItemInfo("Title"), FileInfoRow::kTitleWidth);
    info.album = Cut(media.GetItemInfo("Album"), FileInfoRow::kTextWidth);
    info.artist = Cut(media.GetItemInfo("Artist"), FileInfoRow::kTextWidth);
    info.genre = Cut(media.GetItemInfo("Genre"), FileInfoRow::kTextWidth);
    info.year = Cut(media.GetItemInfo("WM/Year"), FileInfoRow::kTextWidth);
    // A BitRate of 320000 gives 320.
    info.bitRate = Clamped(LeadingNumber(media.GetItemInfo("BitRate")) / 1000);
    info.fileSize = Clamped(LeadingNumber(media.GetItemInfo("FileSize")));
    info.path = path;
    return info;
}

QString TagTextFor(int column, const QString& text) {
    return CodePage::truncateToBytes(text, column == ColYear ? kTagYearBytes : kTagTextBytes);
}

bool WriteMediaTag(const QString& path, int column, const QString& text) {
    const char* attribute = AttributeOf(column);
    if (!attribute)
        return false;
    MediaItem media = MediaItem::NewMedia(path);
    return media.SetItemInfo(attribute, TagTextFor(column, text));
}

} // namespace TagReader
