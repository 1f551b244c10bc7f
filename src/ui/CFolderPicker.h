#pragma once

#include <QString>

#include <functional>

class QWidget;

// The folder chooser, titled "选择目录". The chosen folder comes back ending
// in '/'; cancelling, or a refused folder, gives an empty text.
class CFolderPicker {
public:
    enum class Media { AnyFolder, WritableOnly };

    static QString Browse(QWidget* parent, Media media);

    // True for folders on read-only optical media (CD, DVD), which can never take downloads.
    static bool IsOnOpticalMedia(const QString& folder);

    // What asks the user; replaced where no one can be asked (tests).
    using Chooser = std::function<QString(QWidget* parent, const QString& title)>;
    static void SetChooser(Chooser chooser);
};
