#pragma once

#include <QByteArray>
#include <QString>

// File names as the file system holds them. Linux names are bytes; Chinese
// collections copied from old archives often carry GBK names that are not
// UTF-8. Such bytes travel inside a QString as lone surrogates U+DC80..U+DCFF
// (one per byte), so the exact name survives every hop through the program
// and the database, and is given back byte for byte when the file is opened.
// Qt's own file classes would turn those bytes into U+FFFD and lose the file,
// so such paths go through the byte functions below.
namespace LocalPath {

// UTF-8 decoded; each byte of an invalid sequence kept as U+DC00 + byte.
QString fromBytes(QByteArrayView bytes);
// The exact bytes fromBytes was given.
QByteArray toBytes(QStringView path);
// True when the path holds bytes that are not UTF-8.
bool hasForeignBytes(QStringView path);
// The path for people: every name that is not UTF-8 decoded as GB18030.
QString display(QStringView path);

// The full, clean path ("." and ".." resolved by name) of a path given
// relative to the current folder; the bytes of every name kept.
QString absolute(QStringView path);

// The part after the last '/' or '\'; empty when there is neither.
QString fileName(QStringView path);

// True when something other than a regular file stands at path, links
// followed: a FIFO, a device, a socket or a folder. Opening one to read it
// may block for ever or never end. A missing path is none of these.
bool isSpecialFile(QStringView path);

} // namespace LocalPath
