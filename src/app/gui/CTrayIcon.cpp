#include "CTrayIcon.h"

#include "ResourceIcons.h"

#include <QSystemTrayIcon>
#include <QWidget>

namespace {
constexpr int kMaxTipLength = 63;
}

CTrayIcon::CTrayIcon(QObject* parent) : QObject(parent) {}

CTrayIcon::~CTrayIcon() {
    RemoveIcon();
}

bool CTrayIcon::Create(QWidget* owner, const QString& tip, const QIcon& icon, int iconId) {
    m_owner = owner;
    m_iconId = iconId;
    if (!owner || !QSystemTrayIcon::isSystemTrayAvailable()) {
        m_bEnabled = false;
        return false;
    }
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
    m_icon->show();
    m_bEnabled = true;
    return true;
}

bool CTrayIcon::SetIcon(const QIcon& icon) {
    if (!m_bEnabled)
        return false;
    m_icon->setIcon(icon);
    return true;
}

bool CTrayIcon::SetIcon(int resourceId) {
    return SetIcon(ResourceIcons::icon(resourceId));
}

void CTrayIcon::RemoveIcon() {
    if (!m_bEnabled)
        return;
    m_icon->hide();
    delete m_icon;
    m_icon = nullptr;
    m_bEnabled = false;
}

int CTrayIcon::OnTrayNotification(int iconId, MouseEvent event) {
    if (iconId != m_iconId || !m_owner)
        return 0;
    if (event != LButtonUp && event != LButtonDblClk && event != RButtonUp)
        return 0;
    if (m_owner->isVisible()) {
        m_owner->hide();
    } else {
        m_owner->showNormal();
        m_owner->raise();
        m_owner->activateWindow();
    }
    return 0;
}
