/*
 * Builds a spin control from two auto-repeating arrow buttons stacked over the edit's height, plus
 * a key filter on the edit. Every step reads the edit's text, changes it by one and wraps within
 * the range.
 */
#include "CUpDownCtrl.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Up and Down in the edit step it, as with the arrows.
class StepKeys : public QObject {
public:
    StepKeys(CUpDownCtrl* upDown, QObject* parent) : QObject(parent), m_upDown(upDown) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Up && key != Qt::Key_Down)
            return false;
        m_upDown->Step(key == Qt::Key_Up ? 1 : -1);
        // The key is consumed so the edit does not also move its cursor.
        return true;
    }

private:
    CUpDownCtrl* m_upDown;
};

QToolButton* ArrowButton(Qt::ArrowType arrow, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    // With no focus, clicking an arrow leaves the caret in the edit.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    button->setFixedWidth(16);
    return button;
}
} // namespace

CUpDownCtrl::CUpDownCtrl(QLineEdit* buddy, int id, QWidget* parent)
    : QWidget(parent), m_buddy(buddy) {
    setObjectName(QString::number(id));
    auto* up = ArrowButton(Qt::UpArrow, this);
    auto* down = ArrowButton(Qt::DownArrow, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up);
    layout->addWidget(down);
    connect(up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
    // The filter is owned by this control, so it goes when the control does.
    buddy->installEventFilter(new StepKeys(this, this));
}

void CUpDownCtrl::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
}

void CUpDownCtrl::Step(int delta) {
    bool ok = false;
    int value = m_buddy->text().trimmed().toInt(&ok);
    // Text that is not a number starts from the bottom: value becomes lower - delta, then lower
    // once delta is added, in either direction.
    if (!ok)
        value = m_lower - delta;
    value += delta;
    // In a 0..100 range, 100 + 1 becomes 0 and 0 - 1 becomes 100.
    if (value > m_upper)
        value = m_lower;
    else if (value < m_lower)
        value = m_upper;
    m_buddy->setText(QString::number(value));
}
