#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;

// Stands where the web view will be: it remembers the address it was sent to
// and shows it, without loading anything.
class WebViewPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit WebViewPlaceholder(QWidget* parent = nullptr);

    void Navigate(const QUrl& url);
    QUrl LocationURL() const { return m_url; }
    int NavigationCount() const { return m_navigations; }

private:
    QLabel* m_label;
    QUrl m_url;
    int m_navigations = 0;
};
