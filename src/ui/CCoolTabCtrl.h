#pragma once

#include <QIcon>
#include <QWidget>

#include <vector>

// A tab control that draws its own tabs in a strip along its bottom edge and
// shows one page window at a time. The owner learns of page changes through
// activePageChanged; the pages' own signals reach it directly.
class CCoolTabCtrl : public QWidget {
    Q_OBJECT
public:
    struct CoolTabPage {
        QWidget* pWnd = nullptr; // not owned
        QString strTitle;
        QIcon hIcon;
        QRect rcTab; // in the control's coordinates, set by RecalcLayout
    };

    // The colour of the tabs, and of the main window's background.
    static const QColor kTabColor;

    CCoolTabCtrl(QWidget* parent, int id);

    // iconId 0: the tab has no icon.
    void AddPage(QWidget* page, const QString& title, int iconId);
    void SetActivePage(int index);
    int GetActivePage() const { return m_nActivePage; }
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    const CoolTabPage& Page(int index) const { return m_pages.at(index); }
    void Refresh();
    void RecalcLayout();

    // The text a tab shows in a content area this wide: the whole title when it
    // fits, else a shortened one ending in "...".
    static QString ShortenTitle(const QString& title, int contentWidth,
                                const QFontMetrics& metrics);

signals:
    void activePageChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect PageRect() const;
    int TabWidth(const CoolTabPage& page) const;
    void DrawTab(QPainter& painter, const CoolTabPage& page, bool active) const;

    int m_nActivePage = -1;
    std::vector<CoolTabPage> m_pages;
};
