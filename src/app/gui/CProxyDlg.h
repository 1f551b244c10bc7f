#pragma once

#include "AppSettings.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QLineEdit;

// "设置代理服务器": the proxy's address, port, login and type. OK stores
// them in the settings and saves at once, so they stand even when the
// settings dialog behind it is cancelled.
class CProxyDlg : public QDialog {
    Q_OBJECT
public:
    CProxyDlg(AppSettings& settings, std::function<void()> saveSettings, QWidget* parent);

    void accept() override;

private:
    QLineEdit* AddEdit(int id);

    AppSettings& m_settings;
    std::function<void()> m_saveSettings;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QButtonGroup* m_types;
};
