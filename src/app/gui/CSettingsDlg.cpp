/*
 * Edits a shared AppSettings in place. The constructor copies each setting into its widget, and
 * accept() validates the two number fields before copying every widget back and closing. Cancel
 * leaves these fields untouched. The proxy button opens a separate dialog that gets the same
 * settings reference and the save callback, so this dialog's Cancel does not touch what that
 * dialog changes. Writing the fields to disk after OK is left to the caller.
 */
#include "CSettingsDlg.h"

#include "CGradientButton.h"
#include "CNamingGroup.h"
#include "CProxyDlg.h"
#include "CSaveDirField.h"
#include "CUpDownCtrl.h"
#include "DataExchange.h"
#include "DialogButtons.h"
#include "ResourceIds.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int kPagesEdit = 1011, kPagesUpDown = 1010;
constexpr int kJobsEdit = 1012, kJobsUpDown = 1013;
constexpr int kNoPrompt = 1006, kAutoRun = 1007, kCreateCut = 1009, kProxyButton = 1054;
// Both number fields accept 1 to 10; the up-down controls and accept() use the same bounds.
constexpr int kMinNumber = 1, kMaxNumber = 10;
} // namespace

CSettingsDlg::CSettingsDlg(AppSettings& settings, std::function<void()> saveSettings,
                           QWidget* parent)
    : QDialog(parent), m_settings(settings), m_saveSettings(std::move(saveSettings)) {
    setObjectName(QString::number(Res::IDD_SETTINGS));
    setWindowTitle(QStringLiteral("Melodex设置"));

    m_saveDir = new CSaveDirField(this);
    // The third argument is an out-parameter: m_pages and m_jobs are set inside AddNumberField and
    // must not be used before these calls.
    QWidget* pagesField = AddNumberField(kPagesEdit, kPagesUpDown, m_pages);
    QWidget* jobsField = AddNumberField(kJobsEdit, kJobsUpDown, m_jobs);
    m_naming = new CNamingGroup(this);
    m_noPrompt = AddCheck(kNoPrompt, QStringLiteral("保存前不再提示"));
    m_autoRun = AddCheck(kAutoRun, QStringLiteral("开机自动运行"));
    m_createCut = AddCheck(kCreateCut, QStringLiteral("创建桌面快捷方式"));
    auto* proxy = new CGradientButton(QStringLiteral("设置代理服务器"), this);
    proxy->setObjectName(QString::number(kProxyButton));
    // Not auto-default, so Enter still goes to the dialog's OK button.
    proxy->setAutoDefault(false);
    connect(proxy, &QPushButton::clicked, this, &CSettingsDlg::OpenProxyDialog);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("保存文件目录"), this), 0, 0);
    grid->addWidget(m_saveDir, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("每次搜索页数"), this), 1, 0);
    grid->addWidget(pagesField, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("最多下载任务"), this), 2, 0);
    grid->addWidget(jobsField, 2, 1);
    grid->addWidget(m_naming, 3, 0, 1, 3);
    grid->addWidget(m_noPrompt, 4, 0, 1, 2);
    grid->addWidget(m_autoRun, 5, 0, 1, 2);
    grid->addWidget(m_createCut, 6, 0, 1, 2);
    grid->addWidget(proxy, 6, 2);
    grid->addLayout(DialogButtons::OkCancel(this), 7, 0, 1, 3);

    // Any nonzero flag shows as checked.
    m_saveDir->SetDirectory(settings.strSaveDir);
    m_pages->setText(QString::number(settings.nSearchPages));
    m_jobs->setText(QString::number(settings.nMaxJobs));
    m_naming->SetFlags(settings.naming);
    m_noPrompt->setChecked(settings.nNoPrompt != 0);
    m_autoRun->setChecked(settings.nAutoRun != 0);
    m_createCut->setChecked(settings.nCreateCut != 0);
}

QWidget* CSettingsDlg::AddNumberField(int editId, int upDownId, QLineEdit*& edit) {
    auto* box = new QWidget(this);
    edit = new QLineEdit(box);
    edit->setObjectName(QString::number(editId));
    edit->setMaximumWidth(60);
    // The up-down control is built around the edit, with its own id and this dialog's range.
    auto* upDown = new CUpDownCtrl(edit, upDownId, box);
    upDown->SetRange(kMinNumber, kMaxNumber);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // Zero spacing keeps the arrows against the edit, and the stretch keeps both at their narrow
    // widths.
    layout->setSpacing(0);
    layout->addWidget(edit);
    layout->addWidget(upDown);
    layout->addStretch();
    return box;
}

QCheckBox* CSettingsDlg::AddCheck(int id, const QString& text) {
    auto* check = new QCheckBox(text, this);
    check->setObjectName(QString::number(id));
    return check;
}

void CSettingsDlg::OpenProxyDialog() {
    // Modal but not nested: the caller's event loop keeps running.
    auto* proxy = new CProxyDlg(m_settings, m_saveSettings, this);
    // Nothing keeps the pointer, so the dialog deletes itself when closed.
    proxy->setAttribute(Qt::WA_DeleteOnClose);
    proxy->open();
}

void CSettingsDlg::accept() {
    int pages = 0;
    int jobs = 0;
    // If either number is rejected, the dialog stays open and no setting changes, because every
    // assignment comes after this check.
    if (!DataExchange::ReadInt(m_pages, kMinNumber, kMaxNumber, pages) ||
        !DataExchange::ReadInt(m_jobs, kMinNumber, kMaxNumber, jobs))
        return;
    // The folder comes back normalized by CSaveDirField.
    m_settings.strSaveDir = m_saveDir->Directory();
    m_settings.nSearchPages = pages;
    m_settings.nMaxJobs = jobs;
    m_settings.naming = m_naming->Flags();
    // Each bool is stored as 1 or 0.
    m_settings.nNoPrompt = m_noPrompt->isChecked();
    m_settings.nAutoRun = m_autoRun->isChecked();
    m_settings.nCreateCut = m_createCut->isChecked();
    // Only this call closes the dialog; the early return above is what keeps it open.
    QDialog::accept();
}
