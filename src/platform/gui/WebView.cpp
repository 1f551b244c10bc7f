#include "WebView.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {
// The browser engine shares graphics contexts with the widgets, which must be
// asked for before the application object exists: at load time, then.
const bool g_sharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();
} // namespace

void WebView::PrepareEngine() {
    constexpr auto kSandboxSwitch = "QTWEBENGINE_DISABLE_SANDBOX";
    if (::geteuid() != 0 || qEnvironmentVariableIsSet(kSandboxSwitch))
        return;
    qputenv(kSandboxSwitch, "1");
    std::fputs("melodex: running as root: the web view runs without its sandbox\n", stderr);
}

namespace {

// The folders the engine looks in for one of its files: the one a switch
// names when it is set, else Qt's own, then the program's.
QStringList EngineFolders(const char* folderSwitch, const QString& qtFolder) {
    const QString configured = qEnvironmentVariable(folderSwitch);
    if (!configured.isEmpty())
        return {configured};
    return {qtFolder, QCoreApplication::applicationDirPath()};
}

bool AnyIs(const QStringList& paths, bool (QFileInfo::*test)() const) {
    return std::any_of(paths.begin(), paths.end(),
                       [test](const QString& path) { return (QFileInfo(path).*test)(); });
}

} // namespace

QString WebView::EngineProblem() {
    // The engine aborts the whole process when its helper or its resources
    // are missing (Debian ships them in separate packages).
    const QString helperSwitch = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    const QString helperName = QStringLiteral("/QtWebEngineProcess");
    const QStringList helpers =
        !helperSwitch.isEmpty()
            ? QStringList{helperSwitch}
            : QStringList{QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + helperName,
                          QCoreApplication::applicationDirPath() + helperName};
    if (!AnyIs(helpers, &QFileInfo::isExecutable))
        return QStringLiteral("the web engine's helper %1 is missing").arg(helpers.first());
    QStringList resources = EngineFolders(
        "QTWEBENGINE_RESOURCES_PATH", QLibraryInfo::path(QLibraryInfo::DataPath) + "/resources");
    for (QString& folder : resources)
        folder += QStringLiteral("/qtwebengine_resources.pak");
    if (!AnyIs(resources, &QFileInfo::isReadable))
        return QStringLiteral("the web engine's resources %1 are missing").arg(resources.first());
    return {};
}

// Keeps navigation on the allowed host and hands everything else to the desktop.
class WebViewPage : public QWebEnginePage {
public:
    WebViewPage(QWebEngineProfile* profile, WebView* view)
        : QWebEnginePage(profile, view), m_view(view) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (!isMainFrame || IsAllowed(url))
            return true;
        if (type == NavigationTypeLinkClicked)
            QDesktopServices::openUrl(url);
        return false;
    }

    // Pages that open new windows ("target=_blank") get a throwaway page whose
    // first navigation decides where the address goes.
    QWebEnginePage* createWindow(WebWindowType) override { return new PopupPage(profile(), this); }

private:
    class PopupPage : public QWebEnginePage {
    public:
        PopupPage(QWebEngineProfile* profile, WebViewPage* opener)
            : QWebEnginePage(profile, opener), m_opener(opener) {}

    protected:
        bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
            if (m_opener->IsAllowed(url))
                m_opener->m_view->Navigate(url);
            else
                QDesktopServices::openUrl(url);
            deleteLater();
            return false;
        }

    private:
        WebViewPage* m_opener;
    };

    bool IsAllowed(const QUrl& url) const {
        return url.scheme() == u"data" || url.scheme() == u"about" ||
               url.host().compare(m_view->m_allowedHost, Qt::CaseInsensitive) == 0;
    }

    WebView* m_view;
};

WebView::WebView(QWidget* parent) : QWebEngineView(parent) {
    // An off-the-record profile: partner pages leave nothing on disk. It must
    // outlive its page, so the page owns it.
    auto* profile = new QWebEngineProfile;
    auto* page = new WebViewPage(profile, this);
    profile->setParent(page);
    setPage(page);
}

void WebView::Navigate(const QUrl& url) {
    m_allowedHost = url.host();
    m_location = url;
    load(url);
}
