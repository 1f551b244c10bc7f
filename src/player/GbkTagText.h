#pragma once

// Older Chinese files carry GBK bytes in ID3 frames marked Latin-1 and in
// ID3v1 tags. Installs TagLib string handlers that read such bytes as
// GB18030 and leave real Latin-1 texts alone. Idempotent.
#include <cstddef>

namespace GbkTagText {
void Install();

// Whether bytes read as GBK rather than Latin-1.
bool LooksLikeGbk(const char* data, size_t size);
} // namespace GbkTagText
