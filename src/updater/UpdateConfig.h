#pragma once

#include <QString>

// Section UpDate of Update.ini, beside the updater. A missing key reads as
// empty; the public key is the one the update must be signed with.
struct UpdateConfig {
    QString version;
    QString urlFile;
    QString updateFile;
    QString publicKey;

    // Every key the update needs is there.
    bool IsComplete() const;
    int InstalledVersion() const;

    // Reads the file, creating it empty when it is missing.
    static UpdateConfig Read(const QString& path);
};
