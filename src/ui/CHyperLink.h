#pragma once

#include <QWidget>

#include <functional>

// A link text: underlined blue text that opens its address with the desktop
// when clicked on the text itself (not on the empty rest of the control).
class CHyperLink : public QWidget {
    Q_OBJECT
public:
    CHyperLink(int id, const QString& text, QWidget* parent = nullptr);

    // What a click opens; the text itself unless set.
    void SetUrl(const QString& url);
    QString Url() const;
    QString Text() const { return m_text; }
    void SetText(const QString& text);
    void SetAlignment(Qt::Alignment alignment);
    QRect TextRect() const { return m_rcText; }

    // Opens an address with the desktop; tests replace it.
    using Opener = std::function<void(const QString&)>;
    static void SetOpener(Opener opener);

    QSize sizeHint() const override;

signals:
    // The link was opened (the classic control's notification code 1).
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Open();
    void UpdateTextRect();
    QFont LinkFont() const;

    QString m_text;
    QString m_url;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QRect m_rcText;
    bool m_bPressedInText = false;
};
