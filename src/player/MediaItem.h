#pragma once

#include <QHash>
#include <QString>

// A music file's named attributes, as the player's media objects give them:
// "Duration" (seconds, with a fraction), "FileType", "Title", "Album",
// "Artist", "Genre", "WM/Year", "BitRate" (bits per second) and "FileSize"
// (bytes). Tags come through TagLib; a file TagLib cannot open (RealMedia) is
// asked of GStreamer's discoverer. A file nobody can read has no attributes:
// every text is empty; so has anything at the path that is not a regular
// file, which is never opened.
class MediaItem {
public:
    // path: as LocalPath keeps it (foreign name bytes survive).
    static MediaItem NewMedia(const QString& path);

    QString GetItemInfo(const QString& attribute) const;
    const QString& Path() const { return m_path; }
    // The same file.
    bool IsIdentical(const MediaItem& other) const { return m_path == other.m_path; }
    // Writes one tag text into the file ("Title", "Artist", "Album", "Genre"
    // or "WM/Year"); false when the file or the format refuses it.
    bool SetItemInfo(const QString& attribute, const QString& value);

private:
    explicit MediaItem(const QString& path) : m_path(path) {}
    bool CanOpen() const;
    bool ReadWithTagLib();
    bool ReadWithDiscoverer();

    QString m_path;
    QHash<QString, QString> m_attributes;
};
