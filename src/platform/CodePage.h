#pragma once

#include <QByteArray>
#include <QString>

// The program's "ANSI" code page. Every file format and byte width the program
// inherits from its Windows origins is counted in GB18030: byte-identical to GBK
// for every GBK character, and lossless for the rest of Unicode.
namespace CodePage {

QByteArray fromUnicode(QStringView text);
QString toUnicode(QByteArrayView bytes);

// Length of the text once encoded.
qsizetype byteLength(QStringView text);

// The longest leading part of the text whose encoding fits in maxBytes bytes.
// A character (or surrogate pair) is never split.
QString truncateToBytes(QStringView text, qsizetype maxBytes);

} // namespace CodePage
