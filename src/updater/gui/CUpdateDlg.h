#pragma once

#include "UpdateRunner.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QProgressBar;

// The Update program's one window: a progress bar for the file being
// fetched, its byte count, the file count in the caption, and Cancel. The
// update runs on the runner's thread; its outcome is shown here and ends the
// program, except when Update.ini lacks a setting: then the window stays.
class CUpdateDlg : public QDialog {
    Q_OBJECT
public:
    explicit CUpdateDlg(const QString& programDirectory, QWidget* parent = nullptr);

    // Starts the update, as the window's initialisation does.
    void Start() { m_runner.Start(); }
    // How the program ends; tests replace it to keep running.
    void SetProcessEnd(std::function<void(int)> endProcess) {
        m_endProcess = std::move(endProcess);
    }

public slots:
    void reject() override;

private:
    void CreateControls();
    void OnFinished(UpdateRunner::Outcome outcome, const QString& program);
    // Shows a message of the string table; the program ends once it is closed.
    void ShowMessageAndEnd(int stringId);
    void OnAbout();
    void End();

    QString m_programDirectory;
    UpdateRunner m_runner;
    QProgressBar* m_progress = nullptr;
    QLineEdit* m_received = nullptr;
    std::function<void(int)> m_endProcess;
    bool m_bClosing = false;
};
