#include "launcher/patch/LegacyCabFormat.h"

#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>

namespace legacy_cab {

namespace {

// Key derivation of every legacy patch: PBKDF2 with HMAC-SHA-1 over this fixed password
// and the file's own salt, giving the AES-256 key followed by the initial vector.
constexpr char kLegacyCabPassword[] = "Qm7rT2vXk9LpW4sNd8HyB3cF6gJz1aEu";
constexpr size_t kLegacyCabPasswordLength = 32;
constexpr unsigned kLegacyCabIterations = 50000;

}  // namespace

bool DeriveKeyMaterial(const uint8_t* salt, KeyMaterial& material) {
    const mbedtls_md_info_t* sha1 = mbedtls_md_info_from_type(MBEDTLS_MD_SHA1);
    mbedtls_md_context_t hmac;
    mbedtls_md_init(&hmac);
    bool derived = sha1 != nullptr && mbedtls_md_setup(&hmac, sha1, 1) == 0 &&
                   mbedtls_pkcs5_pbkdf2_hmac(&hmac, reinterpret_cast<const unsigned char*>(kLegacyCabPassword),
                                             kLegacyCabPasswordLength, salt, kSaltLength, kLegacyCabIterations,
                                             kKeyMaterialLength, material.bytes) == 0;
    mbedtls_md_free(&hmac);
    if (!derived) material.Wipe();
    return derived;
}

bool IsEntryName(const uint8_t* bytes, size_t length) {
    if (length < 1 || length > kLongestEntryName) return false;
    bool hasDot = false;
    for (size_t i = 0; i < length; ++i) {
        uint8_t byte = bytes[i];
        if (byte == '\\' || byte == '/' || byte < 0x20 || byte > 0x7E) return false;
        if (byte == '.') hasDot = true;
    }
    return hasDot;
}

}  // namespace legacy_cab
