/*
 * Builds the modal About box: the main icon spans three rows on the left, the version text and two
 * hyperlinks stack beside it, and a default OK button at the top right accepts the dialog.
 */
#include "CAboutDlg.h"

#include "CGradientButton.h"
#include "CHyperLink.h"
#include "ResourceIcons.h"
#include "ResourceIds.h"
#include "Version.h"

#include <QGridLayout>
#include <QLabel>

namespace {
CHyperLink* makeLink(int id, const QString& address, const QString& text, QWidget* parent) {
    auto* hyperLink = new CHyperLink(id, text, parent);
    hyperLink->SetUrl(address);
    return hyperLink;
}
} // namespace

// The object name is the dialog's resource id in decimal, the same naming every control in the
// program gets for lookups by id.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(Res::IDD_ABOUTBOX));
    setWindowTitle(QStringLiteral("关于 Melodex"));
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setPixmap(ResourceIcons::icon(Res::IDR_MAINFRAME).pixmap(32, 32));
    auto* version = new QLabel(QStringLiteral("Melodex" MELODEX_VERSION " 版"), this);
    // The home page link shows its own address as its text.
    const QString home = QString::fromLatin1(kHomePage);
    const QString mail = QString::fromLatin1(kMailAddress);
    auto* ok = new CGradientButton(QStringLiteral("确定"), this);
    ok->setObjectName(QString::number(Res::IDOK));
    ok->setDefault(true);
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(version, 0, 1);
    grid->addWidget(makeLink(Res::IDC_ABOUT_HOMEPAGE, home, home, this), 1, 1);
    // The mail link opens the full mailto address but shows it without its seven-character scheme
    // prefix.
    grid->addWidget(makeLink(Res::IDC_ABOUT_MAIL, mail, mail.mid(7), this), 2, 1);
    grid->addWidget(ok, 0, 2, Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    setMinimumWidth(374);
}
