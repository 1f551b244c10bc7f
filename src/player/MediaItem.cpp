/*
 * Gathers a media file's attributes into a map keyed by the names below, reading with TagLib first
 * and falling back to the GStreamer discoverer. SetItemInfo writes one tag field through TagLib
 * and updates the map only once the file is saved. GbkTagText::Install runs before each TagLib
 * open, so Latin-1 frames pass through the GBK-aware handlers. FIFOs and other special files are
 * never opened.
 */
#include "MediaItem.h"

#include "GbkTagText.h"
#include "LocalPath.h"

#include <taglib/fileref.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <sys/stat.h>

#include <memory>

namespace {
// GetItemInfo returns an empty string for any key that no reader filled.
const QString kDuration = QStringLiteral("Duration");
const QString kFileType = QStringLiteral("FileType");
const QString kTitle = QStringLiteral("Title");
const QString kAlbum = QStringLiteral("Album");
const QString kArtist = QStringLiteral("Artist");
const QString kGenre = QStringLiteral("Genre");
const QString kYear = QStringLiteral("WM/Year");
const QString kBitRate = QStringLiteral("BitRate");
const QString kFileSize = QStringLiteral("FileSize");

// Only Latin-1 frames may hold GBK bytes; the installed handlers read those.
// Unicode frames say what they are and are taken as written.
QString FromTagLib(const TagLib::String& text) {
    // to8Bit(true) yields UTF-8; trimming drops surrounding whitespace.
    return QString::fromStdString(text.to8Bit(true)).trimmed();
}

TagLib::String ToTagLib(const QString& text) {
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

// 215500 ms gives "215.500".
QString SecondsText(qint64 milliseconds) {
    return QString::number(double(milliseconds) / 1000.0, 'f', 3);
}

QString FileSizeText(const QByteArray& path) {
    struct stat info {};
    // Empty when stat fails.
    return ::stat(path.constData(), &info) == 0 ? QString::number(qint64(info.st_size)) : QString();
}

// "Song.Final.MP3" gives "mp3"; a name with no dot gives an empty string.
QString TypeOf(const QString& path) {
    const QString name = LocalPath::fileName(path);
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

struct GstFree {
    void operator()(gpointer object) const { g_object_unref(object); }
};

QString TagText(const GstTagList* tags, const char* name) {
    gchar* value = nullptr;
    // Empty when there is no tag list or the tag is absent; the string handed back is a copy this
    // function frees.
    if (!tags || !gst_tag_list_get_string(tags, name, &value))
        return {};
    const QString text = QString::fromUtf8(value).trimmed();
    g_free(value);
    return text;
}

// A plain date is tried first, then a date-time; an invalid date gives an empty string.
QString YearText(const GstTagList* tags) {
    GDate* date = nullptr;
    if (tags && gst_tag_list_get_date(tags, GST_TAG_DATE, &date)) {
        const QString year =
            g_date_valid(date) ? QString::number(g_date_get_year(date)) : QString();
        g_date_free(date);
        return year;
    }
    GstDateTime* dateTime = nullptr;
    if (tags && gst_tag_list_get_date_time(tags, GST_TAG_DATE_TIME, &dateTime)) {
        const QString year = QString::number(gst_date_time_get_year(dateTime));
        gst_date_time_unref(dateTime);
        return year;
    }
    return {};
}

// An MP3 keeps the tags and the ID3v2 version it had, so an edit changes its
// field and no more: no ID3v1 tag appears, no frame is upgraded to v2.4.
bool Save(TagLib::FileRef& file) {
    auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file.file());
    if (!mpeg)
        return file.save();
    // A file with only ID3v1 keeps only ID3v1. A file with no tag gets ID3v2, so the edited field
    // has somewhere to go.
    int tags = 0;
    if (mpeg->hasID3v2Tag() || !mpeg->hasID3v1Tag())
        tags |= TagLib::MPEG::File::ID3v2;
    if (mpeg->hasID3v1Tag())
        tags |= TagLib::MPEG::File::ID3v1;
    if (mpeg->hasAPETag())
        tags |= TagLib::MPEG::File::APE;
    // A v2.3 tag is saved as v2.3 and everything else as v2.4. StripNone keeps tags outside the
    // mask, and DoNotDuplicate keeps one tag's fields out of the others.
    const bool v3 = mpeg->hasID3v2Tag() && mpeg->ID3v2Tag()->header()->majorVersion() == 3;
    return mpeg->save(tags, TagLib::File::StripNone, v3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4,
                      TagLib::File::DoNotDuplicate);
}

// Uses the first audio stream's rate in bits per second; with no audio stream the result is 0.
unsigned AudioBitRate(GstDiscovererInfo* info) {
    GList* streams = gst_discoverer_info_get_audio_streams(info);
    const unsigned bitRate =
        streams ? gst_discoverer_audio_info_get_bitrate(GST_DISCOVERER_AUDIO_INFO(streams->data))
                : 0;
    gst_discoverer_stream_info_list_free(streams);
    return bitRate;
}
} // namespace

// Without CanOpen the item keeps an empty map; if both readers fail the map is empty too.
MediaItem MediaItem::NewMedia(const QString& path) {
    MediaItem item(path);
    if (!item.CanOpen())
        return item;
    if (!item.ReadWithTagLib())
        item.ReadWithDiscoverer();
    return item;
}

QString MediaItem::GetItemInfo(const QString& attribute) const {
    return m_attributes.value(attribute);
}

// Both readers would wait for ever on a FIFO's writer, on the window's
// thread.
bool MediaItem::CanOpen() const {
    return !LocalPath::isSpecialFile(m_path);
}

bool MediaItem::ReadWithTagLib() {
    GbkTagText::Install();
    const QByteArray bytes = LocalPath::toBytes(m_path);
    TagLib::FileRef file(bytes.constData());
    // Fails for files TagLib cannot parse and for files without audio properties, which sends
    // NewMedia to the discoverer.
    if (file.isNull() || !file.audioProperties())
        return false;
    m_attributes[kDuration] = SecondsText(file.audioProperties()->lengthInMilliseconds());
    // TagLib gives kb/s, so 320 becomes "320000", matching the discoverer's bits per second.
    m_attributes[kBitRate] = QString::number(qint64(file.audioProperties()->bitrate()) * 1000);
    m_attributes[kFileType] = TypeOf(m_path);
    m_attributes[kFileSize] = FileSizeText(bytes);
    if (const TagLib::Tag* tag = file.tag()) {
        m_attributes[kTitle] = FromTagLib(tag->title());
        m_attributes[kAlbum] = FromTagLib(tag->album());
        m_attributes[kArtist] = FromTagLib(tag->artist());
        m_attributes[kGenre] = FromTagLib(tag->genre());
        // Year 0 means unset and is stored as empty.
        m_attributes[kYear] = tag->year() ? QString::number(tag->year()) : QString();
    }
    return true;
}

bool MediaItem::ReadWithDiscoverer() {
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return false;
    const QByteArray bytes = LocalPath::toBytes(m_path);
    gchar* uri = gst_filename_to_uri(bytes.constData(), nullptr);
    if (!uri)
        return false;
    std::unique_ptr<GstDiscoverer, GstFree> discoverer(
        gst_discoverer_new(10 * GST_SECOND, nullptr));
    std::unique_ptr<GstDiscovererInfo, GstFree> info(
        discoverer ? gst_discoverer_discover_uri(discoverer.get(), uri, nullptr) : nullptr);
    g_free(uri);
    if (!info || gst_discoverer_info_get_result(info.get()) != GST_DISCOVERER_OK)
        return false;
    const GstTagList* tags = gst_discoverer_info_get_tags(info.get());
    m_attributes[kDuration] =
        SecondsText(gst_discoverer_info_get_duration(info.get()) / GST_MSECOND);
    m_attributes[kBitRate] = QString::number(AudioBitRate(info.get()));
    m_attributes[kFileType] = TypeOf(m_path);
    m_attributes[kFileSize] = FileSizeText(bytes);
    m_attributes[kTitle] = TagText(tags, GST_TAG_TITLE);
    m_attributes[kAlbum] = TagText(tags, GST_TAG_ALBUM);
    m_attributes[kArtist] = TagText(tags, GST_TAG_ARTIST);
    m_attributes[kGenre] = TagText(tags, GST_TAG_GENRE);
    m_attributes[kYear] = YearText(tags);
    return true;
}

bool MediaItem::SetItemInfo(const QString& attribute, const QString& value) {
    if (!CanOpen())
        return false;
    GbkTagText::Install();
    const QByteArray bytes = LocalPath::toBytes(m_path);
    TagLib::FileRef file(bytes.constData());
    if (file.isNull() || !file.tag())
        return false;
    TagLib::Tag* tag = file.tag();
    if (attribute == kTitle)
        tag->setTitle(ToTagLib(value));
    else if (attribute == kArtist)
        tag->setArtist(ToTagLib(value));
    else if (attribute == kAlbum)
        tag->setAlbum(ToTagLib(value));
    else if (attribute == kGenre)
        tag->setGenre(ToTagLib(value));
    else if (attribute == kYear)
        tag->setYear(value.toUInt());
    else
        return false;
    if (!Save(file))
        return false;
    // The map changes only after a successful save, so a failed write leaves the cached value as
    // it was.
    m_attributes[attribute] = value;
    return true;
}
