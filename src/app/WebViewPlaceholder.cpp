/*
 * Fills the web view's place with a white page whose centred, wrapping label shows the last
 * address passed to Navigate, which also records that address and counts each call.
 */
#include "WebViewPlaceholder.h"

#include <QLabel>
#include <QVBoxLayout>

WebViewPlaceholder::WebViewPlaceholder(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, Qt::white);
    setPalette(page);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
}

void WebViewPlaceholder::Navigate(const QUrl& url) {
    m_url = url;
    ++m_navigations;
    m_label->setText(QStringLiteral("网页：%1").arg(url.toDisplayString()));
}
