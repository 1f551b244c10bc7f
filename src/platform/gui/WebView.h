#pragma once

#include <QUrl>
#include <QWebEngineView>

// The visible web view: a real browser engine showing partner pages. It
// stays on the site it was sent to; a link to any other host opens in the
// desktop's own browser instead.
class WebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit WebView(QWidget* parent = nullptr);

    // Before the application object exists. The engine's sandbox refuses to
    // run as root (in containers, under sudo) and ends the whole process, so
    // as root the sandbox is turned off, with a note on standard error.
    static void PrepareEngine();
    // Why the engine cannot start here, or empty. Its helper process missing,
    // the engine would end the whole program when the first view is made, so
    // the window asks first and goes without the view.
    static QString EngineProblem();

    void Navigate(const QUrl& url);
    // The address the view was last sent to.
    QUrl LocationURL() const { return m_location; }
    // The host the view may show; empty before the first navigation.
    QString AllowedHost() const { return m_allowedHost; }

private:
    friend class WebViewPage;
    QString m_allowedHost;
    QUrl m_location;
};
