#pragma once

#include <QString>

#include <optional>
#include <vector>

// A small hierarchical key store with registry-style key paths
// ("HKEY_CLASSES_ROOT\AppID\Melodex.EXE") and named string values; the empty
// name is a key's default value. Key paths and value names compare without
// regard to letter case. The store is one text file in .reg style that every
// call reads and every change rewrites (through a temporary file), so separate
// processes see each other's changes.
class KeyStore {
public:
    // The file under the user's configuration directory.
    static QString defaultFilePath();

    // OwnerOnly: the file is readable and writable by its owner alone.
    enum class Access { Shared, OwnerOnly };

    explicit KeyStore(QString filePath = defaultFilePath(), Access access = Access::Shared);

    const QString& filePath() const { return m_filePath; }

    bool setValue(const QString& keyPath, const QString& name, const QString& value);
    std::optional<QString> value(const QString& keyPath, const QString& name) const;
    bool keyExists(const QString& keyPath) const;
    // Removes the key with all keys below it; removing a missing key succeeds.
    bool removeKey(const QString& keyPath);
    bool removeValue(const QString& keyPath, const QString& name);

private:
    struct Value {
        QString name;
        QString data;
    };
    struct Key {
        QString path;
        std::vector<Value> values;
    };
    using Keys = std::vector<Key>;

    Keys load() const;
    bool save(const Keys& keys) const;

    QString m_filePath;
    Access m_access;
};
