-- The empty library database every new installation starts from.
-- Rows are bound by column position: keep the column orders exactly.
-- nId is the row id, so a statement without ORDER BY returns rows by nId and
-- the last row holds the highest id, which the import's next-id rule needs.
CREATE TABLE FileInfo (
    nId        INTEGER PRIMARY KEY,
    nClassId   INTEGER NOT NULL DEFAULT 0,
    nIndex     INTEGER NOT NULL DEFAULT 0,
    chExt      TEXT NOT NULL DEFAULT '',
    chTitle    TEXT NOT NULL DEFAULT '',
    chArtist   TEXT NOT NULL DEFAULT '',
    chAlbum    TEXT NOT NULL DEFAULT '',
    TimeLength INTEGER NOT NULL DEFAULT 0,
    chYear     TEXT NOT NULL DEFAULT '',
    chGenre    TEXT NOT NULL DEFAULT '',
    nBitRate   INTEGER NOT NULL DEFAULT 0,
    nDataSize  INTEGER NOT NULL DEFAULT 0,
    chPath     TEXT NOT NULL DEFAULT ''
);
CREATE INDEX FileInfoByTopic ON FileInfo (nClassId, nIndex);

-- One row: the library tree as text.
CREATE TABLE ItemDir (
    nId    INTEGER NOT NULL DEFAULT 0,
    nSize  INTEGER NOT NULL DEFAULT 0,
    chData BLOB
);

PRAGMA user_version = 1;
