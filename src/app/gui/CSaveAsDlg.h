#pragma once

#include "AppSettings.h"

#include <QDialog>

#include <functional>

class CNamingGroup;
class CSaveDirField;
class QCheckBox;
class QLineEdit;

// "保存文件设置": where a new download goes and under what name. The naming
// check boxes rebuild the name; "保存为缺省属性" makes the folder and the
// naming the defaults.
class CSaveAsDlg : public QDialog {
    Q_OBJECT
public:
    struct Choices {
        QString strSaveDir;
        int nNoPrompt = 0;
        NamingFlags naming;
        QString strFileName;
    };
    // The default name of the download being saved, for a choice of naming flags.
    using NameBuilder = std::function<QString(const NamingFlags&)>;
    // Stores folder, no-prompt flag and naming as the defaults, and saves them.
    using DefaultsSaver = std::function<void(const Choices&)>;

    CSaveAsDlg(const Choices& initial, NameBuilder buildName, DefaultsSaver saveDefaults,
               QWidget* parent);

    Choices CurrentChoices() const;

private:
    void RebuildName();

    NameBuilder m_buildName;
    DefaultsSaver m_saveDefaults;
    CSaveDirField* m_saveDir;
    QLineEdit* m_fileName;
    CNamingGroup* m_naming;
    QCheckBox* m_noPrompt;
};
