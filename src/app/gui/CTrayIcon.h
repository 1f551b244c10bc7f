#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>

class QSystemTrayIcon;
class QWidget;

// The main window's icon in the notification area. A click on it shows or
// hides the window; there is no tray menu.
class CTrayIcon : public QObject {
    Q_OBJECT
public:
    // What happened over the icon.
    enum MouseEvent { MouseMove, LButtonDown, LButtonUp, LButtonDblClk, RButtonUp };

    explicit CTrayIcon(QObject* parent = nullptr);
    ~CTrayIcon() override;

    // Adds the icon; false (and the icon stays disabled) when the desktop has
    // no notification area or there is no owner.
    bool Create(QWidget* owner, const QString& tip, const QIcon& icon, int iconId);
    bool SetIcon(const QIcon& icon);
    bool SetIcon(int resourceId);
    void RemoveIcon();
    bool IsEnabled() const { return m_bEnabled; }

    int OnTrayNotification(int iconId, MouseEvent event);

private:
    QPointer<QWidget> m_owner;
    QSystemTrayIcon* m_icon = nullptr;
    int m_iconId = 0;
    bool m_bEnabled = false;
};
