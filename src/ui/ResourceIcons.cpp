#include "ResourceIcons.h"

#include "ResourceIds.h"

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

} // namespace

bool exists(int id) {
    return QSvgRenderer(pathOf(id)).isValid();
}

QIcon icon(int id) {
    static QHash<int, QIcon> cache;
    const auto cached = cache.constFind(id);
    if (cached != cache.constEnd())
        return *cached;
    QSvgRenderer renderer(pathOf(id));
    if (!renderer.isValid())
        renderer.load(pathOf(Res::IDR_MAINFRAME));
    QIcon result;
    for (const int size : kIconSizes)
        result.addPixmap(render(renderer, size));
    cache.insert(id, result);
    return result;
}

QCursor cursor(int id) {
    QSvgRenderer renderer(pathOf(id));
    if (!renderer.isValid())
        return QCursor(Qt::ArrowCursor);
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap = render(renderer, qRound(kCursorSize * ratio));
    pixmap.setDevicePixelRatio(ratio);
    const QPoint hot = hotSpotOf(id);
    return QCursor(pixmap, hot.x(), hot.y());
}

} // namespace ResourceIcons
