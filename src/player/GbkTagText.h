#pragma once

// Older Chinese files carry GBK bytes in ID3 frames marked Latin-1 and in
// ID3v1 tags. Installs TagLib string handlers that read such bytes as
// GB18030 and leave real Latin-1 texts alone. Idempotent.
namespace GbkTagText {
void Install();
}
