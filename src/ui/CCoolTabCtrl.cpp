/*
 * Lays out and paints a strip of tabs along the bottom edge and shows at most one of the added
 * page widgets above it. AddPage reparents a page and sizes it to PageRect. RecalcLayout, run on
 * resize and Refresh, gives each tab its rcTab and resizes every page. paintEvent draws the page
 * frame and then each tab from those rects. mousePressEvent hit-tests the rects and calls
 * SetActivePage, which hides the old page, shows the new one and emits activePageChanged. Pages
 * stay hidden until SetActivePage or Refresh picks one.
 */
#include "CCoolTabCtrl.h"

#include "CodePage.h"
#include "ResourceIcons.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

const QColor CCoolTabCtrl::kTabColor(207, 228, 253);

namespace {

constexpr int kBorder = 1; // a single 3D frame around the page area
// Height of the tab strip. PageRect and the frame both end above it.
constexpr int kStripHeight = 23;
constexpr int kIconSize = 16;

// Windows-style rectangle: right and bottom lie just outside.
QRect fromEdges(int left, int top, int right, int bottom) {
    // fromEdges(6, 10, 50, 33) is a 44x23 rect whose right() is 49.
    return QRect(left, top, right - left, bottom - top);
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

// Draws a polyline whose last point is left out, as the system's line drawing does.
void polyline(QPainter& painter, std::initializer_list<QPoint> points) {
    const QPoint* previous = nullptr;
    for (const QPoint& point : points) {
        if (previous) {
            // Each segment is cut short by one unit step toward its end point: (0,0) to (0,5) is
            // drawn to (0,4). Repeated points are skipped.
            const QPoint step(sign(point.x() - previous->x()), sign(point.y() - previous->y()));
            if (step != QPoint(0, 0))
                painter.drawLine(*previous, point - step);
        }
        previous = &point;
    }
}

} // namespace

CCoolTabCtrl::CCoolTabCtrl(QWidget* parent, int id) : QWidget(parent) {
    setObjectName(QString::number(id));
    QFont tabFont = font();
    // Sets the widget font, so the fontMetrics used by TabWidth and DrawTab measure at 12 pixels.
    tabFont.setPixelSize(12);
    setFont(tabFont);
}

// The tab has no rectangle until RecalcLayout runs. iconId 0 leaves hIcon null, which makes the
// tab narrower in TabWidth.
void CCoolTabCtrl::AddPage(QWidget* page, const QString& title, int iconId) {
    CoolTabPage record;
    record.pWnd = page;
    record.strTitle = title;
    if (iconId != 0)
        record.hIcon = ResourceIcons::icon(iconId);
    page->setParent(this);
    page->setGeometry(PageRect());
    page->hide();
    m_pages.push_back(record);
}

void CCoolTabCtrl::SetActivePage(int index) {
    // Asking for the current index again does nothing and emits nothing.
    if (index == m_nActivePage)
        return;
    if (m_nActivePage >= 0 && m_nActivePage < PageCount())
        m_pages[m_nActivePage].pWnd->hide();
    if (index < 0 || index >= PageCount())
        return;
    m_nActivePage = index;
    m_pages[index].pWnd->show();
    emit activePageChanged(index);
    update();
}

void CCoolTabCtrl::Refresh() {
    RecalcLayout();
    // With no page chosen yet, the first page is chosen. With no pages, index 0 is out of range
    // and nothing is chosen.
    SetActivePage(m_nActivePage == -1 ? 0 : m_nActivePage);
    update();
}

QRect CCoolTabCtrl::PageRect() const {
    // For a 300x200 control the page spans x 4..295 and y 4..174, ending one pixel above the
    // border over the strip.
    const int inset = 2 + kBorder + 1;
    return fromEdges(inset, inset, width() - inset, height() - kStripHeight - kBorder - 1);
}

int CCoolTabCtrl::TabWidth(const CoolTabPage& page) const {
    // Text advance plus 9 pixels of padding, or 27 with an icon; the 18 extra pixels match the 18
    // that DrawTab adds to contentLeft.
    return fontMetrics().horizontalAdvance(page.strTitle) + (page.hIcon.isNull() ? 9 : 27);
}

void CCoolTabCtrl::RecalcLayout() {
    if (m_pages.empty())
        return;
    const QRect pageRect = PageRect();
    const int stripLeft = 6;
    const int stripRight = width() - 6;
    const int stripTop = height() - kStripHeight;
    const int stripBottom = height() - 1;

    int x = stripLeft;
    int total = 0;
    for (CoolTabPage& page : m_pages) {
        const int w = TabWidth(page);
        // Each rcTab is w - 1 wide and the next tab starts w further on, leaving one free pixel
        // between tabs. Tabs are 22 pixels tall.
        page.rcTab = fromEdges(x, stripTop, x + w - 1, stripBottom);
        x += w;
        total += w;
        page.pWnd->setGeometry(pageRect);
    }
    const int stripWidth = stripRight - stripLeft;
    if (total <= stripWidth)
        return;
    // Too narrow for all: each tab gets at most an equal share of the strip.
    x = stripLeft;
    // Integer share: a 200-pixel control has a 188-pixel strip, so 4 tabs get 47 each. A tab
    // narrower than its share keeps its own width. In this pass each rcTab is w wide and is
    // followed by a one-pixel step.
    const int share = stripWidth / PageCount();
    for (CoolTabPage& page : m_pages) {
        const int w = std::min(share, TabWidth(page));
        page.rcTab = fromEdges(x, stripTop, x + w, stripBottom);
        x += w + 1;
    }
}

QString CCoolTabCtrl::ShortenTitle(const QString& title, int contentWidth,
                                   const QFontMetrics& metrics) {
    QString text = title;
    bool cut = false;
    // Width is measured in pixels but the cut is made in CodePage bytes, two at a time. The loop
    // stops after ten rounds whether or not the text fits.
    for (int attempt = 0; attempt < 10 && metrics.horizontalAdvance(text) > contentWidth;
         ++attempt) {
        text = CodePage::truncateToBytes(text, CodePage::byteLength(text) - 2);
        cut = true;
    }
    // Once anything was cut, two more bytes are dropped and "..." is appended. The result is not
    // measured again.
    if (cut)
        text = CodePage::truncateToBytes(text, CodePage::byteLength(text) - 2) + "...";
    return text;
}

void CCoolTabCtrl::DrawTab(QPainter& painter, const CoolTabPage& page, bool active) const {
    // right and bottom are exclusive edges, one pixel beyond rcTab.right() and rcTab.bottom().
    int left = page.rcTab.left();
    int top = page.rcTab.top();
    const int right = page.rcTab.left() + page.rcTab.width();
    int bottom = page.rcTab.top() + page.rcTab.height();

    // The active tab is filled from two pixels above its top and its edges start one pixel higher.
    // An inactive tab's lines end one pixel higher at the bottom.
    if (active) {
        painter.fillRect(fromEdges(left, top - 2, right, bottom), kTabColor);
        top -= 1;
    } else {
        bottom -= 1;
    }
    painter.fillRect(page.rcTab, kTabColor);

    painter.setPen(Qt::white);
    // Edges: white on the left, the palette's Dark colour along the bottom and right, then
    // tab-coloured strokes along the bottom and right that paint over pixels near the corners.
    polyline(painter, {{left, top}, {left, bottom - 1}});
    painter.setPen(palette().color(QPalette::Dark));
    polyline(painter, {{left + 1, bottom - 2}, {left + 1, bottom - 1}, {right - 1, bottom - 1}});
    polyline(painter, {{right - 2, bottom - 2}, {right - 1, bottom - 2}, {right - 1, top - 1}});
    painter.setPen(kTabColor);
    polyline(painter, {{left + 2, bottom}, {right - 2, bottom}, {right, bottom - 2}});
    polyline(painter, {{right, top}, {right, bottom - 1}});

    top -= 1;
    int contentLeft = left + 5;
    const int contentRight = right - 2;
    // The icon is drawn only when the content area is wider than 16 pixels. It then moves the text
    // 18 pixels to the right.
    if (contentRight - contentLeft > kIconSize && !page.hIcon.isNull()) {
        page.hIcon.paint(&painter, QRect(left + 5, top + 3, kIconSize, kIconSize));
        contentLeft += 18;
    }
    if (page.strTitle.isEmpty())
        return;
    // The title is shortened to fit the space left after the icon, then drawn on one line, 5
    // pixels below the content top.
    const QString text = ShortenTitle(page.strTitle, contentRight - contentLeft, fontMetrics());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(fromEdges(contentLeft, top + 5, contentRight, bottom),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void CCoolTabCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The page frame: white top and left, black bottom and right.
    const QRect frame = fromEdges(2, 2, width() - 2, height() - kStripHeight);
    painter.setPen(Qt::white);
    polyline(painter, {{frame.left(), frame.bottom()},
                       {frame.left(), frame.top()},
                       {frame.right() + 1, frame.top()}});
    painter.setPen(Qt::black);
    polyline(painter, {{frame.right(), frame.top()},
                       {frame.right(), frame.bottom()},
                       {frame.left() - 1, frame.bottom()}});
    // Tabs are drawn after the frame, so the active tab's taller fill paints over the frame's
    // bottom line beneath it.
    for (int i = 0; i < PageCount(); ++i)
        DrawTab(painter, m_pages[i], i == m_nActivePage);
}

void CCoolTabCtrl::mousePressEvent(QMouseEvent* event) {
    // Only a press inside some rcTab changes the page. The event is always passed on to QWidget
    // afterwards.
    const QPoint pos = event->position().toPoint();
    const auto hit = std::find_if(m_pages.begin(), m_pages.end(), [&](const CoolTabPage& page) {
        return page.rcTab.contains(pos);
    });
    if (hit != m_pages.end())
        SetActivePage(static_cast<int>(hit - m_pages.begin()));
    QWidget::mousePressEvent(event);
}

void CCoolTabCtrl::resizeEvent(QResizeEvent* event) {
    // The layout is redone before the base handler and the repaint, so tab rects and page geometry
    // already match the new size.
    RecalcLayout();
    update();
    QWidget::resizeEvent(event);
}
