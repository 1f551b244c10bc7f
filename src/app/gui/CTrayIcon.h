#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>

class QSystemTrayIcon;
class QWidget;

// The main window's icon in the notification area. A click on it shows or
// hides the window; there is no tray menu. A panel that starts after the
// program (autostart at log-in) still gets the icon: it is kept shown, and
// the desktop adds it once a notification area appears.
class CTrayIcon : public QObject {
    Q_OBJECT
public:
    // What happened over the icon.
    enum MouseEvent { MouseMove, LButtonDown, LButtonUp, LButtonDblClk, RButtonUp };

    explicit CTrayIcon(QObject* parent = nullptr);
    ~CTrayIcon() override;

    // Whether the desktop has a notification area now; tests replace it.
    using TrayProbe = std::function<bool()>;
    static void SetTrayProbe(TrayProbe probe);

    // Adds the icon, to show now or when a notification area appears; false
    // when there is no owner, or no notification area yet.
    bool Create(QWidget* owner, const QString& tip, const QIcon& icon, int iconId);
    bool SetIcon(const QIcon& icon);
    bool SetIcon(int resourceId);
    void RemoveIcon();
    // The icon can be seen: it exists and a notification area holds it.
    bool IsEnabled() const;

    int OnTrayNotification(int iconId, MouseEvent event);

private:
    QPointer<QWidget> m_owner;
    QSystemTrayIcon* m_icon = nullptr;
    int m_iconId = 0;
};
