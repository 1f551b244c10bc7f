#include "CAboutDlg.h"

#include "ResourceIcons.h"
#include "ResourceIds.h"
#include "Version.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {
QLabel* linkLabel(int id, const QString& address, const QString& text, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(address, text), parent);
    label->setObjectName(QString::number(id));
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    return label;
}
} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(Res::IDD_ABOUTBOX));
    setWindowTitle(QStringLiteral("关于 Melodex"));
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setPixmap(ResourceIcons::icon(Res::IDR_MAINFRAME).pixmap(32, 32));
    auto* version = new QLabel(QStringLiteral("Melodex" MELODEX_VERSION " 版"), this);
    const QString home = QString::fromLatin1(kHomePage);
    const QString mail = QString::fromLatin1(kMailAddress);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QString::number(Res::IDOK));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(version, 0, 1);
    grid->addWidget(linkLabel(Res::IDC_ABOUT_HOMEPAGE, home, home, this), 1, 1);
    grid->addWidget(linkLabel(Res::IDC_ABOUT_MAIL, mail, mail.mid(7), this), 2, 1);
    grid->addWidget(ok, 0, 2, Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    setMinimumWidth(374);
}
