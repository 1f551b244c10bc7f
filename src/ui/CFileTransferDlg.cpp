/*
 * Wraps a FileTransfer that it owns in a window-modal dialog that deletes itself when closed. It
 * reacts to the worker's three signals. progress updates the label and the bar. conflict shows an
 * inline question whose buttons answer it. finished passes the results to the owner, then either
 * closes the dialog or lists the failures. Start must be called to show the dialog and begin the
 * work. Before the end, the cancel button and QDialog's Escape handling reach reject, which only
 * asks the worker to stop.
 */
#include "CFileTransferDlg.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The bar runs over 0..1000, giving finer steps than a percentage.
constexpr int kBarRange = 1000;
}

CFileTransferDlg::CFileTransferDlg(FileTransfer::Kind kind, const QStringList& sources,
                                   const QString& folder, QWidget* parent)
    : QDialog(parent), m_transfer(std::make_unique<FileTransfer>(kind, sources, folder)) {
    const bool copy = kind == FileTransfer::Kind::Copy;
    setWindowTitle(copy ? QStringLiteral("Copying To......") : QStringLiteral("Moving To......"));
    setObjectName(QStringLiteral("fileTransfer"));
    // Only the parent window is blocked. Start uses show(), so the caller returns at once and
    // learns of the end through transferFinished.
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);

    m_current = new QLabel(this);
    m_current->setObjectName(QStringLiteral("current"));
    m_current->setTextFormat(Qt::PlainText);
    // Plain text keeps characters such as '<' in folder paths from being read as rich text.
    auto* target = new QLabel(QStringLiteral("到：") + QDir::toNativeSeparators(folder), this);
    target->setTextFormat(Qt::PlainText);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, kBarRange);
    m_bar->setValue(0);

    m_question = new QWidget(this);
    m_questionText = new QLabel(m_question);
    m_questionText->setObjectName(QStringLiteral("question"));
    m_questionText->setTextFormat(Qt::PlainText);
    m_questionText->setWordWrap(true);
    m_forAll = new QCheckBox(QStringLiteral("其余同名文件都这样处理"), m_question);
    m_forAll->setObjectName(QStringLiteral("forAll"));
    auto* choices = new QHBoxLayout;
    choices->addWidget(AddChoice("replace", QStringLiteral("替换"), FileTransfer::Choice::Replace));
    choices->addWidget(AddChoice("skip", QStringLiteral("跳过"), FileTransfer::Choice::Skip));
    choices->addWidget(
        AddChoice("keepBoth", QStringLiteral("保留两者"), FileTransfer::Choice::KeepBoth));
    auto* questionLayout = new QVBoxLayout(m_question);
    questionLayout->setContentsMargins(0, 0, 0, 0);
    questionLayout->addWidget(m_questionText);
    questionLayout->addLayout(choices);
    questionLayout->addWidget(m_forAll);
    // The question stays hidden until a conflict arrives, and the failure list until the end
    // brings failures.
    m_question->hide();

    m_failures = new QPlainTextEdit(this);
    m_failures->setObjectName(QStringLiteral("failures"));
    m_failures->setReadOnly(true);
    m_failures->hide();

    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &CFileTransferDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_current);
    layout->addWidget(target);
    layout->addWidget(m_bar);
    layout->addWidget(m_question);
    layout->addWidget(m_failures);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    // Connected after every widget exists, because each slot touches widgets.
    connect(m_transfer.get(), &FileTransfer::progress, this, &CFileTransferDlg::OnProgress);
    connect(m_transfer.get(), &FileTransfer::conflict, this, &CFileTransferDlg::OnConflict);
    connect(m_transfer.get(), &FileTransfer::finished, this, &CFileTransferDlg::OnFinished);
}

CFileTransferDlg::~CFileTransferDlg() = default;

QPushButton* CFileTransferDlg::AddChoice(const QString& name, const QString& text,
                                         FileTransfer::Choice choice) {
    auto* button = new QPushButton(text, m_question);
    button->setObjectName(name);
    button->setAutoDefault(false);
    // Each button captures its own Choice by value.
    connect(button, &QPushButton::clicked, this, [this, choice] { Answer(choice); });
    return button;
}

void CFileTransferDlg::Start() {
    const bool copy = m_transfer->TransferKind() == FileTransfer::Kind::Copy;
    m_current->setText(copy ? QStringLiteral("正在复制……") : QStringLiteral("正在移动……"));
    show();
    m_transfer->Start();
}

void CFileTransferDlg::OnProgress(qint64 done, qint64 total, const QString& source) {
    const bool copy = m_transfer->TransferKind() == FileTransfer::Kind::Copy;
    m_current->setText((copy ? QStringLiteral("正在复制：") : QStringLiteral("正在移动：")) +
                       QFileInfo(source).fileName());
    // Scaled in 64 bits before narrowing: 3 MB done out of 8 MB gives 375. A total of 0 shows a
    // full bar.
    m_bar->setValue(total > 0 ? int(done * kBarRange / total) : kBarRange);
}

void CFileTransferDlg::OnConflict(const QString&, const QString& target) {
    m_questionText->setText(
        QStringLiteral("目标文件夹中已有文件“%1”。").arg(QFileInfo(target).fileName()));
    // The checkbox is cleared for every new question.
    m_forAll->setChecked(false);
    m_question->show();
}

void CFileTransferDlg::Answer(FileTransfer::Choice choice) {
    m_question->hide();
    // The question is hidden before the answer goes out, and the checkbox state is sent along with
    // the choice.
    m_transfer->Answer(choice, m_forAll->isChecked());
}

void CFileTransferDlg::OnFinished(const QList<FileTransfer::Result>& results) {
    // Set first, so that close() below reaches QDialog::reject through QDialog's close handling
    // instead of the cancel path.
    m_finished = true;
    m_question->hide();
    // Emitted before any close, while the dialog still exists. With WA_DeleteOnClose, close() then
    // deletes the dialog.
    emit transferFinished(results);
    QStringList failures;
    for (const FileTransfer::Result& result : results)
        if (result.outcome == FileTransfer::Outcome::Failed)
            failures << QFileInfo(result.source).fileName() + QStringLiteral("：") + result.error;
    // Failures appear as one "name: error" line each in place of the bar.
    if (failures.isEmpty()) {
        close();
        return;
    }
    m_bar->hide();
    m_current->setText(QStringLiteral("%1 个文件未能完成：").arg(failures.size()));
    m_failures->setPlainText(failures.join('\n'));
    m_failures->show();
    m_cancel->setText(QStringLiteral("关闭"));
    // Enabled again because a cancel may have disabled it. From now on reject closes the dialog.
    m_cancel->setEnabled(true);
}

void CFileTransferDlg::reject() {
    if (m_finished) {
        QDialog::reject();
        return;
    }
    // The dialog stays until the worker has stopped and reported what it
    // placed before the cancel.
    m_cancel->setEnabled(false);
    // Any open question is hidden, because the cancel replaces an answer to it.
    m_question->hide();
    m_transfer->Cancel();
}
