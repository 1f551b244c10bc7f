#pragma once

#include "HoverTracker.h"

#include <QColor>
#include <QIcon>
#include <QPushButton>

#include <array>

// A flat command button with an icon left of its text that lights up under
// the mouse. Subclasses change the face and the border.
class CHoverButton : public QPushButton {
    Q_OBJECT
public:
    enum ColorIndex {
        FaceHot,
        TextHot,
        FaceNormal,
        TextNormal,
        FaceFocused,
        TextFocused,
        ColorCount
    };

    explicit CHoverButton(const QString& text, QWidget* parent = nullptr);

    // Resource numbers of the icon shown when hot and, optionally, the one
    // shown otherwise (0 for none).
    void SetIcon(int iconIn, int iconOut = 0);
    // False for an index outside the six colours.
    bool SetColor(int index, const QColor& color, bool repaint = true);
    QColor Color(int index) const;

    bool IsHot() const { return m_hover.IsHot(); }
    // Where the label goes and the font it is drawn in: smaller than the
    // button's own when the label would not fit otherwise.
    // Inside the outline and the bevel.
    QRect InnerRect() const;
    QRect LabelRect() const { return TextArea(CurrentState()); }
    QFont LabelFont() const { return FittingFont(LabelRect().width()); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    struct ItemState {
        bool pressed = false;
        bool focused = false;
        bool disabled = false;
    };

    virtual void DrawItem(QPainter& painter);
    virtual void OnDrawBackground(QPainter& painter, const ItemState& state);
    virtual void OnDrawBorder(QPainter& painter, const ItemState& state);
    virtual void DrawTheIcon(QPainter& painter, const ItemState& state);
    virtual void DrawTheText(QPainter& painter, const ItemState& state);

    bool IsMouseInside() const { return m_hover.IsMouseInside(); }
    void ClearMouseInside() { m_hover.ClearMouseInside(); }
    void SetFlatBorder(bool flatBorder) { m_bFlatBorder = flatBorder; }
    bool FlatBorder() const { return m_bFlatBorder; }
    ItemState CurrentState() const;

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void EndHot();
    void MoveFocusOffDisabled();
    QRect TextArea(const ItemState& state) const;
    int FaceIndex(const ItemState& state) const;
    QFont FittingFont(int width) const;
    QSize IconExtent() const;
    void DefaultColors();

    HoverTracker m_hover;
    bool m_bFlatBorder = true;
    bool m_bTrackAlways = true;
    std::array<QColor, ColorCount> m_crColors;
    QIcon m_hIconIn;
    QIcon m_hIconOut;
    QPoint m_ptPressedOffset{1, 1};
    int m_nMargin = 3;
};
