#pragma once

#include <QString>

#include <functional>

class QWidget;

// The folder chooser, titled "选择目录". It opens window-modal and returns at
// once; the chosen folder, ending in '/', arrives later. Cancelling, or a
// refused folder, calls nothing.
class CFolderPicker {
public:
    enum class Media { AnyFolder, WritableOnly };
    using Answer = std::function<void(const QString& folder)>;

    static void Browse(QWidget* parent, Media media, Answer chosen);

    // True for folders on read-only optical media (CD, DVD), which can never take downloads.
    static bool IsOnOpticalMedia(const QString& folder);

    // What asks the user, answering with the folder or an empty text; replaced
    // where no one can be asked (tests).
    using Chooser = std::function<void(QWidget* parent, const QString& title, Answer answer)>;
    static void SetChooser(Chooser chooser);
};
