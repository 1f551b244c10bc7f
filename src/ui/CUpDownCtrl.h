#pragma once

#include <QWidget>

class QLineEdit;

// Two small arrow buttons attached to an edit: each step sets the edit's
// number one up or down within a range, wrapping around at the ends. The
// edit itself stays free text, so what was typed is checked when the dialog
// takes its data.
class CUpDownCtrl : public QWidget {
    Q_OBJECT
public:
    CUpDownCtrl(QLineEdit* buddy, int id, QWidget* parent);

    void SetRange(int lower, int upper);
    // One step up (+1) or down (-1).
    void Step(int delta);

private:
    QLineEdit* m_buddy;
    int m_lower = 0;
    int m_upper = 100;
};
