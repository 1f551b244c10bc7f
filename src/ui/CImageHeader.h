#pragma once

#include <QHeaderView>

// A list header whose first column shows the header image instead of a title.
class CImageHeader : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int kImageWidth = 16;
    static constexpr int kImageHeight = 13;

    explicit CImageHeader(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};
