#include "ResourceIcons.h"

#include "ResourceIds.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace ResourceIcons {

namespace {

constexpr int kIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 96};
constexpr int kCursorSize = 32;

QString pathOf(int id) {
    return QStringLiteral(":/icons/%1.svg").arg(id);
}

QPixmap render(QSvgRenderer& renderer, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

// The tip of the pointing finger, or the centre of a bar's arrows, on the
// 32-unit grid the cursor images are drawn on.
QPoint hotSpotOf(int id) {
    return id == Res::IDC_CURSOR_HAND ? QPoint(13, 3) : QPoint(16, 16);
}

// Looked at before the renderer, which warns about every missing file.
bool fileExists(int id) {
    return id > 0 && QFile::exists(pathOf(id));
}

} // namespace

bool exists(int id) {
    return fileExists(id) && QSvgRenderer(pathOf(id)).isValid();
}

QIcon icon(int id) {
    static QHash<int, QIcon> cache;
    const auto cached = cache.constFind(id);
    if (cached != cache.constEnd())
        return *cached;
    QSvgRenderer renderer;
    if (!fileExists(id) || !renderer.load(pathOf(id)))
        renderer.load(pathOf(Res::IDR_MAINFRAME));
    QIcon result;
    for (const int size : kIconSizes)
        result.addPixmap(render(renderer, size));
    cache.insert(id, result);
    return result;
}

QCursor cursor(int id) {
    // The main window asks on every mouse move; each cursor is drawn once per
    // scaling.
    static QHash<QPair<int, qreal>, QCursor> cache;
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const QPair<int, qreal> key(id, ratio);
    const auto cached = cache.constFind(key);
    if (cached != cache.constEnd())
        return *cached;
    QSvgRenderer renderer;
    if (!fileExists(id) || !renderer.load(pathOf(id)))
        return QCursor(Qt::ArrowCursor);
    QPixmap pixmap = render(renderer, qRound(kCursorSize * ratio));
    pixmap.setDevicePixelRatio(ratio);
    const QPoint hot = hotSpotOf(id);
    const QCursor result(pixmap, hot.x(), hot.y());
    cache.insert(key, result);
    return result;
}

} // namespace ResourceIcons
