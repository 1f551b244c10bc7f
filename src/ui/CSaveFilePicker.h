#pragma once

#include <QString>

#include <functional>

class QWidget;

// The save-file chooser: asks for a file to write, offering an initial name,
// adding the default extension to a name typed without one and asking
// before an existing file is replaced. It opens window-modal and returns at
// once; the chosen path arrives later, and cancelling calls nothing.
class CSaveFilePicker {
public:
    struct Request {
        QString initialName;
        QString filter;        // as "HTM File(*.htm)"
        QString defaultSuffix; // without the dot
    };
    using Answer = std::function<void(const QString& path)>;

    static void Ask(QWidget* parent, const Request& request, Answer chosen);

    // What asks the user, answering with the path or an empty text; replaced
    // where no one can be asked (tests).
    using Chooser = std::function<void(QWidget* parent, const Request& request, Answer answer)>;
    static void SetChooser(Chooser chooser);
};
