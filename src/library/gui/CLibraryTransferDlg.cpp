/*
 * Copies or moves a list of files into one folder inside a window-modal dialog, handling one file
 * per event-loop turn. Start opens the dialog and queues Next. Next shows the current file and
 * calls Transfer, Handle acts on the result (possibly after a question), and Advance queues the
 * next Next, so files are handled strictly in order. m_index is the shared cursor into the
 * parallel m_paths and m_rows, and m_done collects the rows that succeeded.
 */
#include "CLibraryTransferDlg.h"

#include "LocalPath.h"
#include "UserQuestion.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CLibraryTransferDlg::CLibraryTransferDlg(Kind kind, const QList<int>& rows,
                                         const QStringList& paths, const QString& folder,
                                         QWidget* parent)
    : QDialog(parent), m_kind(kind), m_rows(rows), m_paths(paths), m_folder(folder) {
    setObjectName(QStringLiteral("libraryTransfer"));
    setWindowTitle(kind == Kind::Move ? QStringLiteral("正在移动文件...")
                                      : QStringLiteral("正在复制文件..."));
    // The dialog deletes itself once accept closes it at the end.
    setAttribute(Qt::WA_DeleteOnClose);
    m_current = new QLabel(this);
    // Plain text, so a path containing markup characters is shown as written.
    m_current->setTextFormat(Qt::PlainText);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, int(paths.size()));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("2"));
    connect(cancel, &QPushButton::clicked, this, &CLibraryTransferDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_current);
    layout->addWidget(m_bar);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    setMinimumWidth(360);
}

void CLibraryTransferDlg::Start() {
    open();
    // Handling begins on the next event-loop turn, after the dialog has been shown.
    QTimer::singleShot(0, this, &CLibraryTransferDlg::Next);
}

void CLibraryTransferDlg::reject() {
    // Only raises the flag. The dialog stays open until the next call to Next sees it, which comes
    // after any pending question is answered.
    m_cancelled = true;
}

LibraryFiles::Result CLibraryTransferDlg::Transfer(bool overwrite) const {
    const QString& path = m_paths[m_index];
    return m_kind == Kind::Move ? LibraryFiles::MoveTo(path, m_folder, overwrite)
                                : LibraryFiles::CopyTo(path, m_folder, overwrite);
}

void CLibraryTransferDlg::Next() {
    if (m_cancelled || m_index >= m_paths.size()) {
        emit transferred(m_done, m_folder);
        accept();
        return;
    }
    // The bar shows how many files came before this one: for three files it reads 0, 1, then 2,
    // and the dialog closes without showing 3.
    m_bar->setValue(m_index);
    m_current->setText(LocalPath::display(m_paths[m_index]));
    Handle(Transfer(false));
}

void CLibraryTransferDlg::Handle(LibraryFiles::Result result) {
    const QString& path = m_paths[m_index];
    switch (result) {
    case LibraryFiles::Result::Done:
        m_done << m_rows[m_index];
        Advance();
        break;
    case LibraryFiles::Result::Exists:
        UserQuestion::Ask(this,
                          QStringLiteral("%1 已存在，是否替换？")
                              .arg(LocalPath::display(m_folder + LocalPath::fileName(path))),
                          [this](bool replace) {
                              // Replacing retries the same file with overwrite on and passes that
                              // result through this switch again.
                              if (replace)
                                  Handle(Transfer(true));
                              else
                                  Advance();
                          });
        break;
    case LibraryFiles::Result::Failed:
        UserQuestion::Tell(this, QMessageBox::Warning,
                           QStringLiteral("无法处理文件 %1").arg(LocalPath::display(path)),
                           [this] { Advance(); });
        break;
    }
}

void CLibraryTransferDlg::Advance() {
    // A zero-delay timer instead of a direct call lets the window paint and notice 取消 between
    // files, and keeps the call stack from growing.
    ++m_index;
    QTimer::singleShot(0, this, &CLibraryTransferDlg::Next);
}
