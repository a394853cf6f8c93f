#include "tools/patch_tool/EntryContent.h"

#include <mbedtls/sha256.h>

#include <new>
#include <vector>

#include "launcher/archive/ArchiveCodec.h"

namespace {

const wchar_t kEntryReadFailed[] = L"Could not read archive entry.";
const wchar_t kEntryUnpackFailed[] = L"Could not unpack archive entry.";

class Sha256 {
public:
    Sha256() {
        mbedtls_sha256_init(&context_);
        ok_ = mbedtls_sha256_starts_ret(&context_, 0) == 0;
    }
    ~Sha256() { mbedtls_sha256_free(&context_); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    bool Update(const uint8_t* bytes, size_t length) {
        ok_ = ok_ && mbedtls_sha256_update_ret(&context_, bytes, length) == 0;
        return ok_;
    }
    bool Finish(std::string& hex) {
        unsigned char digest[32];
        if (!ok_ || mbedtls_sha256_finish_ret(&context_, digest) != 0) return false;
        static const char kDigits[] = "0123456789abcdef";
        hex.clear();
        for (unsigned char byte : digest) {
            hex.push_back(kDigits[byte >> 4]);
            hex.push_back(kDigits[byte & 0x0F]);
        }
        return true;
    }

private:
    mbedtls_sha256_context context_;
    bool ok_ = false;
};

bool Fail(std::wstring& error, const wchar_t* message) {
    error = message;
    return false;
}

}  // namespace

bool CopyArchiveEntry(const ClientArchive& archive, const ArchiveEntry& entry, const ByteSink& sink,
                      std::wstring& error) {
    const ByteSource stored =
        FileRegionSource(archive.DataPath(), static_cast<uint64_t>(entry.offset), static_cast<uint64_t>(entry.storedSize));
    if (entry.storedSize == entry.unpackedSize) {
        return CopyByteSource(stored, sink) || Fail(error, kEntryReadFailed);
    }
    std::vector<uint8_t> packed;
    std::vector<uint8_t> content;
    try {
        if (!ReadByteSource(stored, packed)) return Fail(error, kEntryReadFailed);
        content.resize(static_cast<size_t>(entry.unpackedSize));
    } catch (const std::bad_alloc&) {
        error = L"Not enough memory to unpack an entry of " + std::to_wstring(entry.unpackedSize) + L" bytes.";
        return false;
    }
    if (!UnpackArchiveData(packed, content)) return Fail(error, kEntryUnpackFailed);
    return CopyByteSource(MemorySource(content), sink) || Fail(error, kEntryReadFailed);
}

bool Sha256Hex(ByteSourceCopier& copier, const ByteSource& source, std::string& hex) {
    Sha256 sha;
    return copier.Copy(source, [&](const uint8_t* bytes, size_t length) { return sha.Update(bytes, length); }) &&
           sha.Finish(hex);
}

bool Sha256Hex(const ClientArchive& archive, const ArchiveEntry& entry, std::string& hex, std::wstring& error) {
    Sha256 sha;
    bool hashed = true;
    if (!CopyArchiveEntry(archive, entry, [&](const uint8_t* bytes, size_t length) {
            hashed = sha.Update(bytes, length);
            return hashed;
        }, error)) {
        return false;
    }
    return sha.Finish(hex) || Fail(error, kEntryReadFailed);
}
