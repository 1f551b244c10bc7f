/*
 * Keeps registry-style keys and values in one .reg-like text file that is loaded whole into a list
 * of Key sections and written back whole. load parses "[path]" section lines followed by
 * name="data" lines, or @="data" for the default value, and save writes the same shape after a
 * header line. Each public method runs load, edits the list in memory and then calls save when
 * something changed. Paths and names match case-insensitively through samePath.
 */
#include "KeyStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

constexpr auto kHeader = "Melodex key store 1";

bool samePath(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// True for descendants only: "A\B\C" is below "A\B", but "A\BC" is not, because the character
// right after the ancestor must be a backslash.
bool isBelow(const QString& path, const QString& ancestor) {
    return path.size() > ancestor.size() && path.at(ancestor.size()) == '\\' &&
           samePath(path.left(ancestor.size()), ancestor);
}

QString quoted(const QString& text) {
    QString escaped = text;
    // Backslashes are doubled first so the escapes added next are not escaped again. unquoted
    // reverses this, turning \n into a newline and any other escaped character into itself.
    escaped.replace('\\', "\\\\").replace('"', "\\\"").replace('\n', "\\n");
    return '"' + escaped + '"';
}

// Reads one quoted string starting at pos (on the opening quote); pos ends
// after the closing quote. Returns nothing for a malformed string.
std::optional<QString> unquoted(const QString& line, qsizetype& pos) {
    if (pos >= line.size() || line[pos] != '"')
        return std::nullopt;
    QString text;
    for (++pos; pos < line.size(); ++pos) {
        const QChar ch = line[pos];
        if (ch == '"') {
            ++pos;
            return text;
        }
        // A backslash as the last character is kept as it is, and the loop then ends without a
        // closing quote, so the string is rejected.
        if (ch == '\\' && pos + 1 < line.size()) {
            const QChar next = line[++pos];
            text += next == 'n' ? QChar('\n') : next;
        } else {
            text += ch;
        }
    }
    return std::nullopt;
}

} // namespace

QString KeyStore::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/melodex/keystore.reg";
}

KeyStore::KeyStore(QString filePath, Access access)
    : m_filePath(std::move(filePath)), m_access(access) {}

KeyStore::Keys KeyStore::load() const {
    Keys keys;
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Any bracketed line starts a new key. Lines before the first key, such as the header, are
        // skipped by the empty check below, and so are malformed value lines.
        if (line.startsWith('[') && line.endsWith(']')) {
            keys.push_back(Key{line.mid(1, line.size() - 2), {}});
            continue;
        }
        if (keys.empty() || line.isEmpty())
            continue;
        qsizetype pos = 0;
        std::optional<QString> name;
        if (line.startsWith("@=")) {
            name = QString();
            pos = 1;
        } else {
            name = unquoted(line, pos);
        }
        if (!name || pos >= line.size() || line[pos] != '=')
            continue;
        ++pos;
        if (const auto data = unquoted(line, pos))
            keys.back().values.push_back(Value{*name, *data});
    }
    return keys;
}

bool KeyStore::save(const Keys& keys) const {
    // QSaveFile writes to a temporary file and renames it only on commit, so a failure at any step
    // before commit leaves the previous file as it was.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    if (m_access == Access::OwnerOnly &&
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    QString text = QString::fromLatin1(kHeader) + "\n";
    for (const Key& key : keys) {
        text += "\n[" + key.path + "]\n";
        // The empty name is written as @ and read back as empty, while a name that is literally
        // "@" is quoted and stays distinct.
        for (const Value& value : key.values)
            text += (value.name.isEmpty() ? QStringLiteral("@") : quoted(value.name)) + '=' +
                    quoted(value.data) + '\n';
    }
    file.write(text.toUtf8());
    return file.commit();
}

bool KeyStore::setValue(const QString& keyPath, const QString& name, const QString& value) {
    Keys keys = load();
    auto key = std::find_if(keys.begin(), keys.end(),
                            [&](const Key& k) { return samePath(k.path, keyPath); });
    if (key == keys.end()) {
        keys.push_back(Key{keyPath, {}});
        key = keys.end() - 1;
    }
    // A match keeps the stored spelling of the path and the name, and only the data is replaced.
    // With duplicate sections, the first matching one is edited.
    auto existing = std::find_if(key->values.begin(), key->values.end(),
                                 [&](const Value& v) { return samePath(v.name, name); });
    if (existing != key->values.end())
        existing->data = value;
    else
        key->values.push_back(Value{name, value});
    return save(keys);
}

std::optional<QString> KeyStore::value(const QString& keyPath, const QString& name) const {
    for (const Key& key : load()) {
        if (!samePath(key.path, keyPath))
            continue;
        for (const Value& v : key.values)
            if (samePath(v.name, name))
                return v.data;
    }
    return std::nullopt;
}

bool KeyStore::keyExists(const QString& keyPath) const {
    const Keys keys = load();
    // A key counts as existing even when only keys below it are stored.
    return std::any_of(keys.begin(), keys.end(), [&](const Key& k) {
        return samePath(k.path, keyPath) || isBelow(k.path, keyPath);
    });
}

bool KeyStore::removeKey(const QString& keyPath) {
    Keys keys = load();
    const auto removed = std::remove_if(keys.begin(), keys.end(), [&](const Key& k) {
        return samePath(k.path, keyPath) || isBelow(k.path, keyPath);
    });
    if (removed == keys.end())
        return true;
    keys.erase(removed, keys.end());
    return save(keys);
}

bool KeyStore::removeValue(const QString& keyPath, const QString& name) {
    Keys keys = load();
    // Only the first section that matches the path is edited, and every value of that name in it
    // is removed. A value that is missing succeeds without a rewrite.
    for (Key& key : keys) {
        if (!samePath(key.path, keyPath))
            continue;
        const auto removed = std::remove_if(key.values.begin(), key.values.end(),
                                            [&](const Value& v) { return samePath(v.name, name); });
        if (removed == key.values.end())
            return true;
        key.values.erase(removed, key.values.end());
        return save(keys);
    }
    return true;
}
