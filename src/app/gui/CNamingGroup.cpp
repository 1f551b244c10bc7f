/*
 * Builds the group of file-naming check boxes. Title, artist and album sit in one row joined by
 * "+" labels, and the file's own name sits on its own row beneath them. SetFlags and Flags convert
 * between NamingFlags and the check states, and any click on any box is passed on as the group's
 * clicked signal.
 */
#include "CNamingGroup.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kTitleId = 1059;
constexpr int kArtistId = 1060;
constexpr int kAlbumId = 1061;
constexpr int kUrlNameId = 1058;
} // namespace

CNamingGroup::CNamingGroup(QWidget* parent)
    : QGroupBox(QStringLiteral("下载文件命名方式（文件名包含）"), parent) {
    m_title = AddCheck(kTitleId, QStringLiteral("标题"));
    m_artist = AddCheck(kArtistId, QStringLiteral("歌手名"));
    m_album = AddCheck(kAlbumId, QStringLiteral("专辑名"));
    m_urlName = AddCheck(kUrlNameId, QStringLiteral("以原文件名命名"));

    auto* joined = new QHBoxLayout;
    joined->addWidget(m_title);
    joined->addWidget(new QLabel(QStringLiteral("+"), this));
    joined->addWidget(m_artist);
    joined->addWidget(new QLabel(QStringLiteral("+"), this));
    joined->addWidget(m_album);
    joined->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(joined);
    layout->addWidget(m_urlName);
}

QCheckBox* CNamingGroup::AddCheck(int id, const QString& text) {
    auto* check = new QCheckBox(text, this);
    // The box is named by its numeric id, and a click that checks or clears it re-emits the
    // group's signal.
    check->setObjectName(QString::number(id));
    connect(check, &QCheckBox::clicked, this, &CNamingGroup::clicked);
    return check;
}

void CNamingGroup::SetFlags(const NamingFlags& flags) {
    // Any nonzero flag checks its box.
    m_title->setChecked(flags.nByTitle != 0);
    m_artist->setChecked(flags.nByArtist != 0);
    m_album->setChecked(flags.nByAlbum != 0);
    m_urlName->setChecked(flags.nByUrlName != 0);
}

NamingFlags CNamingGroup::Flags() const {
    return NamingFlags{m_title->isChecked(), m_artist->isChecked(), m_album->isChecked(),
                       m_urlName->isChecked()};
}
