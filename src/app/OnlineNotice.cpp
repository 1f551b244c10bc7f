/*
 * Parses the notice's first bytes: a signed first line that carries a three-digit version, three
 * optional addresses, then pairs of title and address lines for extra links. The text is decoded
 * with CodePage and split by Lyrics::ReadTextLine, which moves one shared position forward with
 * each line.
 */
#include "OnlineNotice.h"

#include "CodePage.h"
#include "Lyrics.h"

namespace {

const QString kSignature = QStringLiteral("quillnote");
constexpr qsizetype kMinFirstLine = 17;
constexpr qsizetype kVersionAt = 9;
constexpr qsizetype kVersionDigits = 3;

// The number in the version characters: leading digits only, 0 when none.
int VersionIn(const QString& firstLine) {
    int version = 0;
    // Example: version characters "43a" give 43, "430" gives 430, and a non-digit first character
    // gives 0.
    for (const QChar c : firstLine.mid(kVersionAt, kVersionDigits)) {
        if (c < u'0' || c > u'9')
            break;
        version = version * 10 + (c.unicode() - '0');
    }
    return version;
}

QString AddressOrEmpty(const QString& line) {
    return line.startsWith(QLatin1String("http")) ? line : QString();
}

} // namespace

std::optional<OnlineNotice> OnlineNotice::Parse(const QByteArray& bytes) {
    const QByteArray head = bytes.left(kMaxBytes);
    // Exactly 16 bytes is still refused; 17 is the fewest that are parsed.
    if (head.size() <= kMinBytes)
        return std::nullopt;
    const QString text = CodePage::toUnicode(head);
    qsizetype position = 0;
    const auto nextLine = [&] { return Lyrics::ReadTextLine(text, position); };
    const QString firstLine = nextLine();
    // The first line's length is counted in encoded bytes, not characters.
    if (CodePage::byteLength(firstLine) < kMinFirstLine || !firstLine.startsWith(kSignature))
        return std::nullopt;

    OnlineNotice notice;
    notice.version = VersionIn(firstLine);
    // Each of the three lines is consumed even when it holds no address, so every item keeps its
    // fixed place.
    notice.ringUrl = AddressOrEmpty(nextLine());
    notice.partnerUrl = AddressOrEmpty(nextLine());
    notice.ringSearchUrl = AddressOrEmpty(nextLine());
    // An empty title ends the links. A pair whose address lacks "http" is dropped without taking
    // an item number, so item data stays consecutive.
    for (QString title = nextLine(); !title.isEmpty(); title = nextLine()) {
        const QString url = nextLine();
        if (!url.isEmpty() && url.contains(QLatin1String("http")))
            notice.links.append({title, url, kFirstLinkData + int(notice.links.size())});
    }
    return notice;
}
