#pragma once

// What a search asks the engine for, in the order of the main window's
// radio buttons. DataSet.ini keeps it as a number (SearchFile), converted
// by FileTypes only. A number no radio stands for is kept as it is: it
// checks no radio and searches as mp3.
enum class FileType : int { Mp3 = 0, Rm = 1, Wma = 2, Lyrics = 3, AllMusic = 4, RingTone = 5 };

namespace FileTypes {

constexpr FileType FromStored(int stored) {
    return static_cast<FileType>(stored);
}

constexpr int ToStored(FileType type) {
    return static_cast<int>(type);
}

} // namespace FileTypes
