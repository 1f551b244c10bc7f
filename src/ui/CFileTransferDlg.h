#pragma once

#include "FileTransfer.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The progress of a copy or move into a folder ("Copying To......",
// "Moving To......"), with the question for a name already taken in the
// folder shown in place, and the files that could not be placed listed at
// the end. It is modal to its window without an event loop of its own, and
// closes itself when every file went well.
class CFileTransferDlg : public QDialog {
    Q_OBJECT
public:
    CFileTransferDlg(FileTransfer::Kind kind, const QStringList& sources, const QString& folder,
                     QWidget* parent);
    ~CFileTransferDlg() override;

    // Shows the dialog and starts the transfer.
    void Start();

signals:
    // Every file's outcome, whether the transfer ran to its end or was cancelled.
    void transferFinished(const QList<FileTransfer::Result>& results);

protected:
    void reject() override;

private:
    void OnProgress(qint64 done, qint64 total, const QString& source);
    void OnConflict(const QString& source, const QString& target);
    void OnFinished(const QList<FileTransfer::Result>& results);
    void Answer(FileTransfer::Choice choice);
    QPushButton* AddChoice(const QString& name, const QString& text, FileTransfer::Choice choice);

    std::unique_ptr<FileTransfer> m_transfer;
    QLabel* m_current;
    QProgressBar* m_bar;
    QWidget* m_question;
    QLabel* m_questionText;
    QCheckBox* m_forAll;
    QPlainTextEdit* m_failures;
    QPushButton* m_cancel;
    bool m_finished = false;
};
