/*
 * Streams bytes into an mbedtls SHA-256 context and prints the digest as hex. ok_ latches the
 * first failing step, and Finish reports it. The free functions hash a ByteSource through a
 * copier, one chunk per Update call.
 */
#include "common/Sha256Stream.h"

#include <mbedtls/sha256.h>

#include "common/HexText.h"

Sha256Stream::Sha256Stream() : context_(std::make_unique<mbedtls_sha256_context>()) {
    mbedtls_sha256_init(context_.get());
    // The second argument 0 selects SHA-256 rather than SHA-224.
    ok_ = mbedtls_sha256_starts_ret(context_.get(), 0) == 0;
}

Sha256Stream::~Sha256Stream() { mbedtls_sha256_free(context_.get()); }

bool Sha256Stream::Update(const uint8_t* bytes, size_t length) {
    // Once ok_ is false, later chunks skip the library call and every Update returns false.
    ok_ = ok_ && mbedtls_sha256_update_ret(context_.get(), bytes, length) == 0;
    return ok_;
}

bool Sha256Stream::Finish(std::string& hex) {
    unsigned char digest[32] = {};
    if (!ok_ || mbedtls_sha256_finish_ret(context_.get(), digest) != 0) return false;
    hex = HexText(digest, sizeof digest);
    return true;
}

bool SourceSha256Hex(ByteSourceCopier& copier, const ByteSource& source, std::string& hex) {
    Sha256Stream sha;
    return copier.Copy(source, [&](const uint8_t* bytes, size_t length) { return sha.Update(bytes, length); }) &&
           sha.Finish(hex);
}

bool FileSha256Hex(const std::wstring& path, std::string& hex) {
    ByteSource source;
    ByteSourceCopier copier;
    return WholeFileSource(path, source) && SourceSha256Hex(copier, source, hex);
}
