#include "ResourceIcons.h"

#include "ResourceIds.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ResourceIcons {

namespace {

enum class Glyph {
    Note,
    Magnifier,
    ArrowDown,
    Play,
    Stop,
    Info,
    Question,
    Gear,
    Cross,
    Globe,
    Plus,
    Folder,
    Loop,
    Person,
    Disc,
    Tag,
    Chart,
    Clock,
    Tick,
    Header,
};

struct Look {
    Glyph glyph;
    QColor color;
};

Look lookOf(int id) {
    using namespace Res;
    static const QHash<int, Look> looks = {
        {IDR_MAINFRAME, {Glyph::Note, QColor(31, 95, 168)}},
        {IDI_STATE_STOPPED, {Glyph::Stop, QColor(190, 50, 50)}},
        {IDI_LOCAL_MUSIC, {Glyph::Note, QColor(46, 139, 87)}},
        {IDI_CATEGORY, {Glyph::Folder, QColor(214, 160, 40)}},
        {IDI_TOPIC, {Glyph::Note, QColor(120, 80, 170)}},
        {IDI_SEARCH, {Glyph::Magnifier, QColor(31, 95, 168)}},
        {IDI_ABOUT, {Glyph::Info, QColor(31, 95, 168)}},
        {IDI_STOP, {Glyph::Stop, QColor(190, 50, 50)}},
        {IDI_DOWNLOAD, {Glyph::ArrowDown, QColor(46, 139, 87)}},
        {IDI_HELP, {Glyph::Question, QColor(31, 95, 168)}},
        {IDI_EXIT, {Glyph::Cross, QColor(190, 50, 50)}},
        {IDI_AUDITION, {Glyph::Play, QColor(46, 139, 87)}},
        {IDI_WEB, {Glyph::Globe, QColor(0, 130, 160)}},
        {IDI_MORE, {Glyph::Plus, QColor(31, 95, 168)}},
        {IDI_SETTINGS, {Glyph::Gear, QColor(90, 90, 110)}},
        {IDI_ARTIST_INDEX, {Glyph::Person, QColor(200, 110, 30)}},
        {IDI_OPEN, {Glyph::Folder, QColor(214, 160, 40)}},
        {IDI_LOOP, {Glyph::Loop, QColor(31, 95, 168)}},
        {IDI_ALBUM_INDEX, {Glyph::Disc, QColor(120, 80, 170)}},
        {IDI_HEADER, {Glyph::Header, QColor(90, 90, 110)}},
        {IDI_GENRE_INDEX, {Glyph::Tag, QColor(0, 130, 160)}},
        {IDI_CHART, {Glyph::Chart, QColor(200, 110, 30)}},
        {IDI_ADD_PLAY, {Glyph::Plus, QColor(46, 139, 87)}},
        {IDI_STATE_QUEUED, {Glyph::Clock, QColor(120, 120, 120)}},
        {IDI_STATE_DOWNLOADING, {Glyph::ArrowDown, QColor(31, 95, 168)}},
        {IDI_STATE_DONE, {Glyph::Tick, QColor(46, 139, 87)}},
        {IDI_STATE_FAILED, {Glyph::Cross, QColor(190, 50, 50)}},
        {IDI_SEARCH_RESULT, {Glyph::Note, QColor(0, 130, 160)}},
    };
    return looks.value(id, Look{Glyph::Note, QColor(31, 95, 168)});
}

// Draws a glyph in white on a 32 x 32 grid.
void drawGlyph(QPainter& p, Glyph glyph) {
    QPen pen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Note:
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(8, 19, 7, 6));
        p.drawLine(QPointF(14, 22), QPointF(14, 8));
        p.drawLine(QPointF(14, 8), QPointF(23, 11));
        break;
    case Glyph::Magnifier:
        p.drawEllipse(QRectF(7, 7, 12, 12));
        p.drawLine(QPointF(18, 18), QPointF(25, 25));
        break;
    case Glyph::ArrowDown:
        p.drawLine(QPointF(16, 7), QPointF(16, 23));
        p.drawPolyline(QPolygonF({QPointF(9, 17), QPointF(16, 24), QPointF(23, 17)}));
        break;
    case Glyph::Play:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(11, 8), QPointF(24, 16), QPointF(11, 24)}));
        break;
    case Glyph::Stop:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(10, 10, 12, 12));
        break;
    case Glyph::Info:
        p.drawPoint(QPointF(16, 9));
        p.drawLine(QPointF(16, 14), QPointF(16, 24));
        break;
    case Glyph::Question: {
        QPainterPath path;
        path.moveTo(11, 12);
        path.cubicTo(11, 6, 22, 6, 21, 12);
        path.cubicTo(20.5, 16, 16, 16, 16, 20);
        p.drawPath(path);
        p.drawPoint(QPointF(16, 25));
        break;
    }
    case Glyph::Gear:
        for (int i = 0; i < 4; ++i) {
            p.save();
            p.translate(16, 16);
            p.rotate(45 * i);
            p.drawLine(QPointF(0, -10), QPointF(0, 10));
            p.restore();
        }
        p.setBrush(QColor(90, 90, 110));
        p.drawEllipse(QRectF(11, 11, 10, 10));
        break;
    case Glyph::Cross:
        p.drawLine(QPointF(10, 10), QPointF(22, 22));
        p.drawLine(QPointF(22, 10), QPointF(10, 22));
        break;
    case Glyph::Globe:
        p.drawEllipse(QRectF(7, 7, 18, 18));
        p.drawEllipse(QRectF(12, 7, 8, 18));
        p.drawLine(QPointF(7, 16), QPointF(25, 16));
        break;
    case Glyph::Plus:
        p.drawLine(QPointF(16, 8), QPointF(16, 24));
        p.drawLine(QPointF(8, 16), QPointF(24, 16));
        break;
    case Glyph::Folder:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(7, 11), QPointF(13, 11), QPointF(15, 13), QPointF(25, 13),
                                 QPointF(25, 23), QPointF(7, 23)}));
        break;
    case Glyph::Loop:
        p.drawArc(QRectF(8, 8, 16, 16), 30 * 16, 300 * 16);
        p.drawLine(QPointF(23, 8), QPointF(23, 13));
        p.drawLine(QPointF(23, 13), QPointF(18, 13));
        break;
    case Glyph::Person:
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(12, 6, 8, 8));
        p.drawChord(QRectF(8, 16, 16, 16), 0, 180 * 16);
        break;
    case Glyph::Disc:
        p.drawEllipse(QRectF(7, 7, 18, 18));
        p.drawEllipse(QRectF(14, 14, 4, 4));
        break;
    case Glyph::Tag:
        p.drawPolygon(QPolygonF(
            {QPointF(8, 8), QPointF(17, 8), QPointF(25, 16), QPointF(17, 24), QPointF(8, 16)}));
        p.drawPoint(QPointF(12, 12));
        break;
    case Glyph::Chart:
        p.drawLine(QPointF(9, 24), QPointF(9, 16));
        p.drawLine(QPointF(16, 24), QPointF(16, 9));
        p.drawLine(QPointF(23, 24), QPointF(23, 13));
        break;
    case Glyph::Clock:
        p.drawEllipse(QRectF(7, 7, 18, 18));
        p.drawPolyline(QPolygonF({QPointF(16, 10), QPointF(16, 16), QPointF(20, 19)}));
        break;
    case Glyph::Tick:
        p.drawPolyline(QPolygonF({QPointF(8, 17), QPointF(14, 23), QPointF(24, 10)}));
        break;
    case Glyph::Header:
        p.drawLine(QPointF(8, 11), QPointF(24, 11));
        p.drawLine(QPointF(8, 16), QPointF(24, 16));
        p.drawLine(QPointF(8, 21), QPointF(24, 21));
        break;
    }
}

QPixmap paint(const Look& look, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    p.setPen(Qt::NoPen);
    p.setBrush(look.color);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
    drawGlyph(p, look.glyph);
    return pixmap;
}

} // namespace

QIcon icon(int id) {
    static QHash<int, QIcon> cache;
    const auto cached = cache.constFind(id);
    if (cached != cache.constEnd())
        return *cached;
    const Look look = lookOf(id);
    QIcon result;
    for (const int size : {16, 24, 32, 48})
        result.addPixmap(paint(look, size));
    cache.insert(id, result);
    return result;
}

QCursor cursor(int id) {
    switch (id) {
    case Res::IDC_CURSOR_HSPLIT:
        return QCursor(Qt::SplitVCursor);
    case Res::IDC_CURSOR_VSPLIT:
        return QCursor(Qt::SplitHCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

} // namespace ResourceIcons
