#pragma once

#include <QByteArray>

// Detached Ed25519 signatures, the check that stands between a download and
// the files of the installation.
namespace Ed25519 {

// publicKey: the 32-byte raw key in base64, as a setting holds it.
// signature: the 64 raw bytes of a signature file. False for a key or a
// signature of the wrong form as for one that does not match.
bool Verify(const QByteArray& publicKeyBase64, const QByteArray& data, const QByteArray& signature);

} // namespace Ed25519
