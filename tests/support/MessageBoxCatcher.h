#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// Answers every message box that opens while it lives, keeping their texts,
// so a test can drive code that asks the user.
class MessageBoxCatcher : public QObject {
public:
    MessageBoxCatcher() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible()) {
                    m_texts << box->text();
                    box->accept();
                }
            }
        });
        m_timer.start(5);
    }
    const QStringList& Texts() const { return m_texts; }

private:
    QTimer m_timer;
    QStringList m_texts;
};
