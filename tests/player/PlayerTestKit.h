#pragma once

#include "MediaFileInfo.h"
#include "TagReader.h"

#include <QString>

// Sinks and sample files shared by the player's tests.
namespace PlayerTestKit {

// Plays as fast as the files decode.
inline const QString kFastSink = QStringLiteral("fakesink sync=false");
// Plays in real time, for what needs a playing file to stay a while.
inline const QString kClockSink = QStringLiteral("fakesink sync=true");

inline QString Sample(const char* name) {
    return QStringLiteral(MELODEX_SAMPLES_DIR "/") + QString::fromLatin1(name);
}

inline MediaFileInfo Record(const char* name) {
    return TagReader::ReadMediaInfo(Sample(name)).value_or(MediaFileInfo{});
}

} // namespace PlayerTestKit
