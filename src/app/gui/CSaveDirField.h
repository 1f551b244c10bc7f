#pragma once

#include <QWidget>

class QLineEdit;

// A save directory: the edit 1002 and its "..." button 1008, which offers the
// folder chooser. The directory always comes back ending in '/'.
class CSaveDirField : public QWidget {
    Q_OBJECT
public:
    explicit CSaveDirField(QWidget* parent);

    void SetDirectory(const QString& directory);
    QString Directory() const;

private:
    void Choose();

    QLineEdit* m_edit;
};
