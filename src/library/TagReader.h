#pragma once

#include "MediaFileInfo.h"

#include <optional>

// A music file's attributes for the library, through the media layer.
namespace TagReader {

// Nothing when the file has no positive duration (unreadable or not music).
std::optional<MediaFileInfo> ReadMediaInfo(const QString& path);

// Writes an edited tag text of a list column (title to genre) into the file,
// cut to the ID3v1 field sizes: 30 bytes, the year 4. False when the file
// refuses or the column has no tag.
bool WriteMediaTag(const QString& path, int column, const QString& text);

// The text as the tag receives it.
QString TagTextFor(int column, const QString& text);

} // namespace TagReader
