/*
 * Shows the proxy dialog: four labelled edits in a grid, a column of type radios beside them and
 * OK/Cancel below. The constructor fills every field from the settings it references. Nothing is
 * written back until accept has read a valid port; then the fields go into the settings and the
 * save callback runs before the dialog closes.
 */
#include "CProxyDlg.h"

#include "DataExchange.h"
#include "DialogButtons.h"
#include "ResourceIds.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <iterator>

namespace {
constexpr int kHost = 1051, kPort = 1052, kUser = 1053, kPassword = 1013;
// The highest port accepted; zero through this value pass.
constexpr int kMaxPort = 65535;
struct TypeRadio {
    int id;
    const char* text;
    ProxyType type;
};
// The order of this table matters, because each radio's id in the button group is its index here.
constexpr TypeRadio kTypeRadios[] = {
    {1046, "不使用", ProxyType::None},     {1047, "SOCKS4", ProxyType::Socks4},
    {1048, "SOCKS4A", ProxyType::Socks4A}, {1049, "SOCKS5", ProxyType::Socks5},
    {1050, "HTTP11", ProxyType::Http11},
};
} // namespace

CProxyDlg::CProxyDlg(AppSettings& settings, std::function<void()> saveSettings, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_saveSettings(std::move(saveSettings)) {
    setObjectName(QString::number(Res::IDD_PROXY));
    setWindowTitle(QStringLiteral("设置代理服务器"));

    m_host = AddEdit(kHost);
    m_port = AddEdit(kPort);
    m_user = AddEdit(kUser);
    m_password = AddEdit(kPassword);
    m_password->setEchoMode(QLineEdit::Password);

    auto* typeBox = new QGroupBox(QStringLiteral("代理服务器类型"), this);
    auto* typeLayout = new QVBoxLayout(typeBox);
    m_types = new QButtonGroup(this);
    int place = 0;
    for (const TypeRadio& radio : kTypeRadios) {
        auto* button = new QRadioButton(QString::fromUtf8(radio.text), typeBox);
        button->setObjectName(QString::number(radio.id));
        // The group id is the radio's place (0 to 4), while the resource id is only the object
        // name.
        m_types->addButton(button, place++);
        typeLayout->addWidget(button);
    }

    auto* grid = new QGridLayout(this);
    const std::pair<const char*, QLineEdit*> rows[] = {{"服务器IP地址", m_host},
                                                       {"服务器端口", m_port},
                                                       {"登录用户名", m_user},
                                                       {"登录密码", m_password}};
    int row = 0;
    for (const auto& [label, edit] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        grid->addWidget(edit, row++, 1);
    }
    // After the loop row is 4, so the type box spans rows 0 to 3 in column 2.
    grid->addWidget(typeBox, 0, 2, row, 1);
    // OK/Cancel go on row 4, across all three columns.
    grid->addLayout(DialogButtons::OkCancel(this), row, 0, 1, 3);

    m_host->setText(settings.strProxyHost);
    m_port->setText(QString::number(settings.nProxyPort));
    m_user->setText(settings.strProxyUser);
    m_password->setText(settings.strProxyPassword);
    // The group's ids are the radios' places in kTypeRadios.
    for (int i = 0; i < int(std::size(kTypeRadios)); ++i)
        if (kTypeRadios[i].type == settings.nProxyType)
            m_types->button(i)->setChecked(true);
}

QLineEdit* CProxyDlg::AddEdit(int id) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(id));
    return edit;
}

void CProxyDlg::accept() {
    int port = 0;
    // If ReadUnsigned rejects the text, for example "70000" against 65535, accept returns at once:
    // the dialog stays open and the settings are untouched.
    if (!DataExchange::ReadUnsigned(m_port, kMaxPort, port))
        return;
    m_settings.nProxyPort = port;
    m_settings.strProxyHost = m_host->text();
    m_settings.strProxyUser = m_user->text();
    // Untouched, the field may hold what the settings had before the keyring
    // answered; the settings hold the answer.
    if (m_password->isModified())
        m_settings.strProxyPassword = m_password->text();
    // No radio checked keeps the type the file had.
    if (m_types->checkedId() >= 0)
        m_settings.nProxyType = kTypeRadios[m_types->checkedId()].type;
    // The save runs before the dialog closes.
    m_saveSettings();
    QDialog::accept();
}
