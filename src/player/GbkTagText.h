#pragma once

// Older Chinese files carry GBK bytes in ID3 frames marked Latin-1 and in
// ID3v1 tags. Installs TagLib string handlers that read such bytes as
// GB18030 and leave real Latin-1 texts alone. Idempotent.
#include <QString>

#include <cstddef>

namespace GbkTagText {
void Install();

// Whether bytes read as GBK rather than Latin-1.
bool LooksLikeGbk(const char* data, size_t size);
// A text whose characters are GBK bytes taken one by one as Latin-1 (as
// other players wrote such tags into Unicode frames), decoded as GB18030;
// any other text unchanged.
QString Repaired(const QString& text);
} // namespace GbkTagText
