#pragma once

#include "CLibraryDb.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// The ids of the rows a statement reads from the library at path, in order;
// none when it cannot be opened.
inline QList<int> QueryIds(const QString& path, const char* sql, const QVariantList& params = {}) {
    CLibraryDb db;
    QList<int> ids;
    if (db.OpenQuery(path, sql, params))
        for (const FileInfoRow& row : db.Rows())
            ids.append(row.nId);
    return ids;
}

// A fresh library database made from the template, in a temporary folder.
class LibraryFixture {
public:
    LibraryFixture() {
        m_path = m_dir.filePath("FileInfo.fif");
        QFile::copy(MELODEX_TEMPLATE_DB, m_path);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString& Path() const { return m_path; }
    QString Folder() const { return m_dir.path(); }

    // Adds a row with the given id, topic and texts.
    void AddRow(int id, int classId, const QString& title, const QString& artist = {},
                const QString& path = {}, int index = -1) {
        CLibraryDb db;
        db.OpenQuery(m_path, nullptr);
        db.m_row = FileInfoRow();
        db.m_row.nId = id;
        db.m_row.nClassId = classId;
        db.m_row.nIndex = index < 0 ? id : index;
        db.m_row.chTitle = title;
        db.m_row.chArtist = artist;
        db.m_row.chPath = path.isEmpty() ? QStringLiteral("/music/%1.mp3").arg(id) : path;
        db.AddRow();
    }

    QList<int> Ids(const char* sql, const QVariantList& params = {}) const {
        return QueryIds(m_path, sql, params);
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};
