#pragma once

#include <QString>

#include <functional>

class QWidget;

// The save-file chooser: asks for a file to write, offering an initial name,
// adding the default extension to a name typed without one and asking
// before an existing file is replaced. Empty when cancelled.
class CSaveFilePicker {
public:
    struct Request {
        QString initialName;
        QString filter;        // as "HTM File(*.htm)"
        QString defaultSuffix; // without the dot
    };

    static QString Ask(QWidget* parent, const Request& request);

    // What asks the user; replaced where no one can be asked (tests).
    using Chooser = std::function<QString(QWidget* parent, const Request& request)>;
    static void SetChooser(Chooser chooser);
};
