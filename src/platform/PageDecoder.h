#pragma once

#include <QByteArray>
#include <QString>

// Turns the bytes of a web page into text, by the charset its HTTP header or
// its meta tag names. The GB family (gb2312, gbk, ...) is read as GB18030:
// pages that claim gb2312 routinely use GBK characters beyond it.
namespace PageDecoder {

struct Decoded {
    QString text;
    QByteArray charset; // the codec used, by a name QStringConverter knows
};

Decoded Decode(const QByteArray& bytes, const QByteArray& contentType);

// The charset named in a Content-Type value or in the page's first bytes; empty when none.
QByteArray DeclaredCharset(const QByteArray& bytes, const QByteArray& contentType);

} // namespace PageDecoder
