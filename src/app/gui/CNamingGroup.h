#pragma once

#include "AppSettings.h"

#include <QGroupBox>

class QCheckBox;

// The group "下载文件命名方式（文件名包含）" of the settings and save dialogs:
// title + artist + album, or the file's own name.
class CNamingGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit CNamingGroup(QWidget* parent);

    void SetFlags(const NamingFlags& flags);
    NamingFlags Flags() const;

signals:
    // One of the check boxes was clicked.
    void clicked();

private:
    QCheckBox* AddCheck(int id, const QString& text);

    QCheckBox* m_title;
    QCheckBox* m_artist;
    QCheckBox* m_album;
    QCheckBox* m_urlName;
};
