#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The online notice: a small text file on the maker's site that names the
// newest version, may replace the partner pages' addresses and adds links to
// the chart tree. Plain text in GB18030, one item a line.
struct OnlineNotice {
    // This program's version, which a newer one in the notice replaces.
    static constexpr int kProgramVersion = 430;
    // Only this much of the file is ever read; this much or less is no notice.
    static constexpr qsizetype kMaxBytes = 512;
    static constexpr qsizetype kMinBytes = 16;
    // Tree item data of the first link; the next ones count up from it.
    static constexpr int kFirstLinkData = 200;

    struct Link {
        QString title;
        QString url;
        int itemData = 0;
    };

    int version = 0;
    // Empty: keep the built-in address.
    QString ringUrl;
    QString partnerUrl;
    QString ringSearchUrl;
    QList<Link> links;

    bool IsNewerVersion() const { return version > kProgramVersion; }

    // The notice in the file's first bytes; nothing when they are no notice
    // (too short, or without the signature: an error page, say). Bytes past
    // kMaxBytes are never looked at.
    static std::optional<OnlineNotice> Parse(const QByteArray& bytes);
};
