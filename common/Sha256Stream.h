#pragma once
// SHA-256 digests of contents of any size, taken piece by piece as the bytes stream past.
// The hash context stays behind a pointer, so that including this header does not include
// the crypto library's.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/ByteSource.h"

struct mbedtls_sha256_context;

class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    bool Update(const uint8_t* bytes, size_t length);
    // The digest in lower-case hexadecimal digits; false when any step failed.
    bool Finish(std::string& hex);

private:
    std::unique_ptr<mbedtls_sha256_context> context_;
    bool ok_ = false;
};

// The SHA-256 of a file's content as lower-case hexadecimal digits, read in chunks; false
// when the file cannot be read.
bool FileSha256Hex(const std::wstring& path, std::string& hex);
// The same for any source, read through copier.
bool SourceSha256Hex(ByteSourceCopier& copier, const ByteSource& source, std::string& hex);
