/*
 * Builds the save-as dialog from an initial set of choices and two callbacks. The name builder
 * fills the file-name edit at construction and again whenever a naming check box is clicked. The
 * defaults saver receives CurrentChoices when the defaults button is pressed. The dialog itself
 * writes no settings; the caller reads CurrentChoices after it closes.
 */
#include "CSaveAsDlg.h"

#include "CGradientButton.h"
#include "CNamingGroup.h"
#include "CSaveDirField.h"
#include "DialogButtons.h"
#include "ResourceIds.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Object names carry these numbers so each widget can be found by its id.
constexpr int kFileName = 1004, kNoPrompt = 1006, kSaveDefaults = 1005;
}

CSaveAsDlg::CSaveAsDlg(const Choices& initial, NameBuilder buildName, DefaultsSaver saveDefaults,
                       QWidget* parent)
    : QDialog(parent), m_buildName(std::move(buildName)), m_saveDefaults(std::move(saveDefaults)) {
    setObjectName(QString::number(Res::IDD_SAVE));
    setWindowTitle(QStringLiteral("保存文件设置"));

    m_saveDir = new CSaveDirField(this);
    m_fileName = new QLineEdit(this);
    m_fileName->setObjectName(QString::number(kFileName));
    m_naming = new CNamingGroup(this);
    connect(m_naming, &CNamingGroup::clicked, this, &CSaveAsDlg::RebuildName);
    m_noPrompt = new QCheckBox(QStringLiteral("保存前不再提示"), this);
    m_noPrompt->setObjectName(QString::number(kNoPrompt));
    auto* saveDefaultsButton = new CGradientButton(QStringLiteral("保存为缺省属性"), this);
    saveDefaultsButton->setObjectName(QString::number(kSaveDefaults));
    // Not auto-default, so focusing this button does not turn Enter into a request to save the
    // defaults.
    saveDefaultsButton->setAutoDefault(false);
    // The saver gets the choices as shown at the moment of the click, including a typed folder and
    // name, not the initial ones.
    connect(saveDefaultsButton, &QPushButton::clicked, this,
            [this] { m_saveDefaults(CurrentChoices()); });

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("另存到"), this), 0, 0);
    grid->addWidget(m_saveDir, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("重命名"), this), 1, 0);
    grid->addWidget(m_fileName, 1, 1, 1, 2);
    grid->addWidget(m_naming, 2, 0, 1, 3);
    grid->addWidget(m_noPrompt, 3, 0, 1, 2);
    grid->addWidget(saveDefaultsButton, 3, 2);
    grid->addLayout(DialogButtons::OkCancel(this), 4, 0, 1, 3);
    setMinimumWidth(420);

    // The widgets are filled after the layout is built, and the name comes from the builder
    // applied to the initial naming flags.
    m_saveDir->SetDirectory(initial.strSaveDir);
    m_naming->SetFlags(initial.naming);
    m_noPrompt->setChecked(initial.nNoPrompt != 0);
    m_fileName->setText(m_buildName(initial.naming));
}

void CSaveAsDlg::RebuildName() {
    // Replaces whatever the user typed in the name edit with the builder's name for the flags now
    // checked.
    m_fileName->setText(m_buildName(m_naming->Flags()));
}

CSaveAsDlg::Choices CSaveAsDlg::CurrentChoices() const {
    // Directory() normalizes the typed folder, and the check state converts to 1 or 0 for
    // nNoPrompt.
    return Choices{m_saveDir->Directory(), m_noPrompt->isChecked(), m_naming->Flags(),
                   m_fileName->text()};
}
