#pragma once

#include <QPushButton>

// A dialog's push button: a rounded face with a soft vertical gradient, an
// orange frame while the mouse is over it and a blue one while it only has
// the focus.
class CGradientButton : public QPushButton {
    Q_OBJECT
public:
    explicit CGradientButton(const QString& text, QWidget* parent = nullptr);

    bool IsHovered() const { return m_bHover; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void DrawFace(QPainter& painter, const QRect& face, bool highlighted) const;
    void DrawFrame(QPainter& painter, const QRect& face, bool focusPens) const;

    bool m_bHover = false;
};
