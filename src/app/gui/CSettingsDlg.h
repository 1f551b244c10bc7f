#pragma once

#include "AppSettings.h"

#include <QDialog>

#include <functional>

class CNamingGroup;
class CSaveDirField;
class QCheckBox;
class QLineEdit;

// "Melodex设置": save folder, pages per search, maximum downloads, file
// naming, and the start-up options. OK copies the fields into the settings
// (the caller saves them); the proxy button edits and saves the proxy at once.
class CSettingsDlg : public QDialog {
    Q_OBJECT
public:
    // saveSettings: writes the settings to the file, for the proxy dialog.
    CSettingsDlg(AppSettings& settings, std::function<void()> saveSettings, QWidget* parent);

    void accept() override;

private:
    // An edit with its up-down control; returns the pair's row.
    QWidget* AddNumberField(int editId, int upDownId, QLineEdit*& edit);
    QCheckBox* AddCheck(int id, const QString& text);
    void OpenProxyDialog();

    AppSettings& m_settings;
    std::function<void()> m_saveSettings;
    CSaveDirField* m_saveDir;
    QLineEdit* m_pages;
    QLineEdit* m_jobs;
    CNamingGroup* m_naming;
    QCheckBox* m_noPrompt;
    QCheckBox* m_autoRun;
    QCheckBox* m_createCut;
};
