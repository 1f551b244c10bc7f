/*
 * Builds the updater's fixed-size window and drives one UpdateRunner from it. The runner's signals
 * are connected to the caption, progress bar and byte-count field, and its finished signal decides
 * how the program ends. A message is shown before ending on failure or when the version is not
 * newer. A successful update restarts the program before ending, and Incomplete leaves the window
 * open. Cancel goes through reject, which sets m_bClosing so that a later outcome only ends the
 * program. Every ending goes through m_endProcess, which tests can replace.
 */
#include "CUpdateDlg.h"

#include "ResourceIcons.h"
#include "ResourceIds.h"
#include "UpdaterResources.h"
#include "UserQuestion.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>

using namespace UpdateRes;

namespace {

const QColor kBackground(207, 228, 253);
const QString kCaption = QStringLiteral("Update1.1");
constexpr QSize kSize(330, 82);

// The default m_endProcess: it leaves the event loop, so app.exec returns status.
void EndApplication(int status) {
    QCoreApplication::exit(status);
}

} // namespace

CUpdateDlg::CUpdateDlg(const QString& programDirectory, QWidget* parent)
    : QDialog(parent), m_programDirectory(programDirectory), m_runner(programDirectory),
      m_endProcess(EndApplication) {
    setObjectName(QString::number(IDD_UPDATE_DIALOG));
    setWindowTitle(kCaption);
    setWindowIcon(ResourceIcons::icon(Res::IDR_MAINFRAME));
    setFixedSize(kSize);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kBackground);
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);
    CreateControls();

    // Report emits these on the dialog's thread, so the slots touch the widgets from the GUI
    // thread. They are connected only after CreateControls, since m_progress and m_received are
    // null before it.
    connect(&m_runner, &UpdateRunner::captionChanged, this, &QWidget::setWindowTitle);
    connect(&m_runner, &UpdateRunner::progressChanged, m_progress, &QProgressBar::setValue);
    connect(&m_runner, &UpdateRunner::receivedChanged, m_received, &QLineEdit::setText);
    connect(&m_runner, &UpdateRunner::finished, this, &CUpdateDlg::OnFinished);
}

void CUpdateDlg::CreateControls() {
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QString::number(IDC_UPDATE_PROGRESS));
    // The same 0 to 100 scale the runner's percent uses.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setGeometry(15, 15, 300, 18);

    m_received = new QLineEdit(this);
    m_received->setObjectName(QString::number(IDC_UPDATE_RECEIVED));
    m_received->setReadOnly(true);
    m_received->setGeometry(15, 45, 200, 22);

    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QString::number(IDC_UPDATE_CANCEL));
    cancel->setGeometry(235, 44, 80, 24);
    // The Cancel button, Escape and closing the window all reach reject.
    connect(cancel, &QPushButton::clicked, this, &CUpdateDlg::reject);

    // Runs the update again; never shown to users.
    auto* test = new QPushButton(QStringLiteral("测试"), this);
    test->setObjectName(QString::number(IDC_UPDATE_TEST));
    test->hide();
    connect(test, &QPushButton::clicked, this, &CUpdateDlg::Start);

    // The window's context menu holds the about box, so the title bar stays plain.
    auto* about = new QAction(LoadUpdateString(IDS_UPDATE_ABOUTBOX), this);
    connect(about, &QAction::triggered, this, &CUpdateDlg::OnAbout);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void CUpdateDlg::OnFinished(UpdateRunner::Outcome outcome, const QString& program) {
    // Once the user has cancelled, any outcome ends the program at once, even Updated, and nothing
    // is started.
    if (m_bClosing) {
        End();
        return;
    }
    switch (outcome) {
    case UpdateRunner::Outcome::Incomplete:
        // Update.ini lacks a setting: no message, and the window stays open.
        break;
    case UpdateRunner::Outcome::Failed:
        ShowMessageAndEnd(IDS_UPDATE_FAILED);
        break;
    case UpdateRunner::Outcome::NotNewer:
        ShowMessageAndEnd(IDS_UPDATE_NOT_NEWER);
        break;
    case UpdateRunner::Outcome::Updated:
        // The restarted program runs with the program directory as its working directory.
        QProcess::startDetached(program, {}, m_programDirectory);
        End();
        break;
    case UpdateRunner::Outcome::Cancelled:
        End();
        break;
    }
}

void CUpdateDlg::ShowMessageAndEnd(int stringId) {
    // End is passed as the callback to UserQuestion::Tell.
    UserQuestion::Tell(this, QMessageBox::NoIcon, LoadUpdateString(stringId), [this] {
        End();
    })->setWindowTitle(kCaption);
}

void CUpdateDlg::OnAbout() {
    QMessageBox* box =
        UserQuestion::Tell(this, QMessageBox::NoIcon, QStringLiteral("Update 1.0 版"));
    box->setWindowTitle(QStringLiteral("关于 Update"));
    box->setIconPixmap(ResourceIcons::icon(Res::IDR_MAINFRAME).pixmap(32));
}

// QDialog::reject is not called. If the worker is still running, OnFinished ends the program once
// its outcome arrives; otherwise the program ends here.
void CUpdateDlg::reject() {
    // A running fetch stops at once; the program ends when the worker has.
    m_bClosing = true;
    hide();
    m_runner.Cancel();
    if (!m_runner.IsRunning())
        End();
}

void CUpdateDlg::End() {
    m_endProcess(0);
}
