/*
 * Shows an underlined blue link text and opens its address through a replaceable static opener.
 * The text rectangle m_rcText is recomputed whenever the text, alignment, size or font changes.
 * Painting, the hand cursor and clicks all test against that rectangle. A mouse opening needs both
 * press and release inside it; Return or Enter opens it from the keyboard.
 */
#include "CHyperLink.h"

#include "PaintRules.h"
#include "ResourceIcons.h"
#include "ResourceIds.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QUrl>

namespace {
const QColor kLinkColor(0, 0, 255);

CHyperLink::Opener& opener() {
    static CHyperLink::Opener open = [](const QString& address) {
        // fromUserInput also turns an address typed without a scheme into a URL.
        QDesktopServices::openUrl(QUrl::fromUserInput(address));
    };
    return open;
}
} // namespace

CHyperLink::CHyperLink(int id, const QString& text, QWidget* parent)
    : QWidget(parent), m_text(text) {
    // The numeric id is kept as the object name.
    setObjectName(QString::number(id));
    // A click takes the focus only on the text itself (see mousePressEvent).
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    UpdateTextRect();
}

void CHyperLink::SetOpener(Opener open) {
    opener() = std::move(open);
}

void CHyperLink::SetUrl(const QString& url) {
    m_url = url;
}

QString CHyperLink::Url() const {
    // An empty URL falls back to the displayed text.
    return m_url.isEmpty() ? m_text : m_url;
}

void CHyperLink::SetText(const QString& text) {
    m_text = text;
    UpdateTextRect();
    updateGeometry();
    update();
}

void CHyperLink::SetAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    UpdateTextRect();
    update();
}

QFont CHyperLink::LinkFont() const {
    QFont link = font();
    link.setUnderline(true);
    return link;
}

QSize CHyperLink::sizeHint() const {
    const QFontMetrics metrics(LinkFont());
    return QSize(metrics.horizontalAdvance(m_text) + 2, metrics.height() + 2);
}

void CHyperLink::UpdateTextRect() {
    const QFontMetrics metrics(LinkFont());
    const QSize textSize(metrics.horizontalAdvance(m_text), metrics.height());
    // Measured with the underlined font, so the rectangle matches what paintEvent draws.
    m_rcText = PaintRules::LinkTextRect(rect(), textSize, m_alignment);
}

void CHyperLink::resizeEvent(QResizeEvent* event) {
    UpdateTextRect();
    QWidget::resizeEvent(event);
}

void CHyperLink::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        UpdateTextRect();
    QWidget::changeEvent(event);
}

void CHyperLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(LinkFont());
    painter.setPen(kLinkColor);
    painter.drawText(m_rcText, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_text);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = m_rcText;
        // The focus frame surrounds only the text, not the whole widget.
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event) {
    if (m_rcText.contains(event->position().toPoint()))
        setCursor(ResourceIcons::cursor(Res::IDC_CURSOR_HAND));
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void CHyperLink::mousePressEvent(QMouseEvent* event) {
    // Records whether this press began on the text; a press elsewhere can neither take the focus
    // nor open the link.
    m_bPressedInText =
        event->button() == Qt::LeftButton && m_rcText.contains(event->position().toPoint());
    if (m_bPressedInText && (focusPolicy() & Qt::TabFocus))
        setFocus(Qt::MouseFocusReason);
    // Accepted so that the press is not passed on to the parent.
    event->accept();
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
    const bool open = m_bPressedInText && event->button() == Qt::LeftButton &&
                      m_rcText.contains(event->position().toPoint());
    // Cleared on every release, so a later release cannot reuse an old press.
    m_bPressedInText = false;
    if (open)
        Open();
    event->accept();
}

void CHyperLink::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Open();
        return;
    }
    // Escape and Tab go on to the dialog, which closes or moves the focus.
    QWidget::keyPressEvent(event);
}

void CHyperLink::Open() {
    // An empty opener set through SetOpener is skipped, but clicked is still emitted.
    if (opener())
        opener()(Url());
    emit clicked();
}
