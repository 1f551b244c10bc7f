/*
 * Returns a new button row layout, which the caller must add to the dialog. The buttons themselves
 * are parented to the dialog.
 */
#include "DialogButtons.h"

#include "CGradientButton.h"
#include <QDialog>
#include <QHBoxLayout>

#include <QPushButton>

namespace DialogButtons {

QHBoxLayout* OkCancel(QDialog* dialog) {
    auto* ok = new CGradientButton(QStringLiteral("确定"), dialog);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    auto* cancel = new CGradientButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("2"));
    // Without auto-default, focusing Cancel does not make Enter reject.
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

} // namespace DialogButtons
