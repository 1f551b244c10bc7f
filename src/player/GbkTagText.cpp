#include "GbkTagText.h"

#include "CodePage.h"

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/tstring.h>

#include <mutex>

namespace GbkTagText {

namespace {
// GB2312's first level: the 3,755 most used hanzi.
bool IsCommonHanzi(uchar lead, uchar trail) {
    return lead >= 0xB0 && lead <= 0xD7 && trail >= 0xA1 && trail <= 0xFE;
}
} // namespace

bool LooksLikeGbk(const char* data, size_t size) {
    // Every byte above ASCII pairs up as a GBK lead and trail byte, and at
    // least one pair is a common hanzi. Latin-1 texts fail: an accented
    // letter stands alone, before a plain letter, or two of them make a
    // rare or private-use character ("ö" "ß" is 0xF6 0xDF).
    bool common = false;
    for (size_t i = 0; i < size; ++i) {
        const auto lead = uchar(data[i]);
        if (lead < 0x80)
            continue;
        if (lead == 0x80 || lead == 0xFF || i + 1 >= size)
            return false;
        const auto trail = uchar(data[i + 1]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF)
            return false;
        common = common || IsCommonHanzi(lead, trail);
        ++i;
    }
    return common;
}

namespace {
TagLib::String Parse(const TagLib::ByteVector& data) {
    // ID3v1 fields are zero padded.
    const int end = data.find('\0');
    const TagLib::ByteVector text = end < 0 ? data : data.mid(0, end);
    if (!LooksLikeGbk(text.data(), text.size()))
        return TagLib::String(text, TagLib::String::Latin1);
    const QString decoded = CodePage::toUnicode(QByteArrayView(text.data(), text.size()));
    return TagLib::String(decoded.toStdString(), TagLib::String::UTF8);
}

class Id3v2Handler : public TagLib::ID3v2::Latin1StringHandler {
public:
    TagLib::String parse(const TagLib::ByteVector& data) const override { return Parse(data); }
};

// ID3v1 has no other encoding: write Chinese as GB18030, as the players of
// its time read it.
class Id3v1Handler : public TagLib::ID3v1::StringHandler {
public:
    TagLib::String parse(const TagLib::ByteVector& data) const override { return Parse(data); }
    TagLib::ByteVector render(const TagLib::String& text) const override {
        // A Latin-1 text keeps its bytes, so a field read as Latin-1 and
        // saved again unedited is left as it was.
        if (text.isLatin1())
            return text.data(TagLib::String::Latin1);
        const QByteArray bytes = CodePage::fromUnicode(QString::fromStdString(text.to8Bit(true)));
        return TagLib::ByteVector(bytes.constData(), unsigned(bytes.size()));
    }
};
} // namespace

void Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        static Id3v2Handler id3v2;
        static Id3v1Handler id3v1;
        TagLib::ID3v2::Tag::setLatin1StringHandler(&id3v2);
        TagLib::ID3v1::Tag::setStringHandler(&id3v1);
    });
}

} // namespace GbkTagText
