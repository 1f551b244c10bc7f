/*
 * Checks a detached Ed25519 signature with OpenSSL's one-shot EVP_DigestVerify. Ed25519 takes no
 * separate digest, hence the null digest in the init call. A malformed key, a wrong size and any
 * library failure all return false, the same as a mismatch.
 */
#include "Ed25519.h"

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr int kKeyBytes = 32;
constexpr int kSignatureBytes = 64;

} // namespace

bool Ed25519::Verify(const QByteArray& publicKeyBase64, const QByteArray& data,
                     const QByteArray& signature) {
    // Trimmed so a setting with surrounding whitespace or a newline still decodes. With
    // AbortOnBase64DecodingErrors, bad characters fail the check instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(publicKeyBase64.trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QByteArray& key = *decoded;
    if (key.size() != kKeyBytes || signature.size() != kSignatureBytes)
        return false;
    // Both objects are freed by their deleters on every return path.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key.constData()),
                                    size_t(key.size())),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    if (!pkey || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    return EVP_DigestVerify(
               context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               size_t(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
               size_t(data.size())) == 1;
}
