/*
 * Manages one system tray icon for an owner window. Create replaces any previous icon and routes
 * tray clicks to OnTrayNotification, which toggles the owner between hidden and shown. The
 * availability check goes through a process-wide probe that can be swapped. IsEnabled combines
 * that probe with whether an icon exists.
 */
#include "CTrayIcon.h"

#include "ResourceIcons.h"

#include <QSystemTrayIcon>
#include <QWidget>

namespace {

// Longer tooltips are cut, e.g. a 70-character tip keeps its first 63 characters.
constexpr int kMaxTipLength = 63;

CTrayIcon::TrayProbe& Probe() {
    // A function-local static, so the default probe exists from first use and one replacement
    // affects every instance.
    static CTrayIcon::TrayProbe probe = &QSystemTrayIcon::isSystemTrayAvailable;
    return probe;
}

} // namespace

void CTrayIcon::SetTrayProbe(TrayProbe probe) {
    // An empty probe restores the default instead of leaving an empty std::function to be called.
    Probe() = probe ? std::move(probe) : TrayProbe(&QSystemTrayIcon::isSystemTrayAvailable);
}

CTrayIcon::CTrayIcon(QObject* parent) : QObject(parent) {}

CTrayIcon::~CTrayIcon() {
    RemoveIcon();
}

bool CTrayIcon::Create(QWidget* owner, const QString& tip, const QIcon& icon, int iconId) {
    // Any previous icon is removed first, so calling Create twice still leaves one icon.
    RemoveIcon();
    m_owner = owner;
    m_iconId = iconId;
    // The owner and id are stored even when the owner is null; OnTrayNotification then ignores
    // every event.
    if (!owner)
        return false;
    m_icon = new QSystemTrayIcon(icon, this);
    m_icon->setToolTip(tip.left(kMaxTipLength));
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A double click arrives as a click and then a double click; the
                // click has flipped the window already, as it should once.
                if (reason == QSystemTrayIcon::Trigger)
                    OnTrayNotification(m_iconId, LButtonUp);
                else if (reason == QSystemTrayIcon::Context)
                    OnTrayNotification(m_iconId, RButtonUp);
            });
    // Shown without a notification area, the icon is added when one appears.
    m_icon->show();
    // False when the probe reports no notification area, even though the icon was shown and stays.
    return IsEnabled();
}

bool CTrayIcon::IsEnabled() const {
    return m_icon && Probe()();
}

bool CTrayIcon::SetIcon(const QIcon& icon) {
    // False before Create or after RemoveIcon.
    if (!m_icon)
        return false;
    m_icon->setIcon(icon);
    return true;
}

bool CTrayIcon::SetIcon(int resourceId) {
    return SetIcon(ResourceIcons::icon(resourceId));
}

void CTrayIcon::RemoveIcon() {
    if (!m_icon)
        return;
    m_icon->hide();
    // Deleted here rather than left to the parent, and reset to null, so later RemoveIcon calls
    // and the destructor do nothing.
    delete m_icon;
    m_icon = nullptr;
}

int CTrayIcon::OnTrayNotification(int iconId, MouseEvent event) {
    // Events for another id, or after the owner widget is destroyed (the QPointer becomes null),
    // are ignored.
    if (iconId != m_iconId || !m_owner)
        return 0;
    // Mouse moves and button-down events do not toggle the window.
    if (event != LButtonUp && event != LButtonDblClk && event != RButtonUp)
        return 0;
    if (m_owner->isVisible()) {
        m_owner->hide();
    } else {
        // showNormal also restores a minimized window, and raise plus activate bring it to the
        // front.
        m_owner->showNormal();
        m_owner->raise();
        m_owner->activateWindow();
    }
    return 0;
}
