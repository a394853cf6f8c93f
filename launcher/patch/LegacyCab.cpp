#include "launcher/patch/LegacyCab.h"

#include <mbedtls/aes.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>
#include <mbedtls/platform_util.h>

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "common/BinaryFile.h"
#include "common/ByteReader.h"
#include "common/Text.h"

namespace {

// Key derivation of every legacy patch: PBKDF2 with HMAC-SHA-1 over this fixed password
// and the file's own salt, giving the AES-256 key followed by the initial vector.
constexpr char kLegacyCabPassword[] = "Qm7rT2vXk9LpW4sNd8HyB3cF6gJz1aEu";
constexpr size_t kLegacyCabPasswordLength = 32;
constexpr unsigned kLegacyCabIterations = 50000;
constexpr size_t kSaltLength = 32;
constexpr size_t kKeyLength = 32;
constexpr size_t kBlockLength = 16;
constexpr size_t kKeyMaterialLength = kKeyLength + kBlockLength;

// The record kinds of the serialized object graph that the scan recognises, and the
// primitive type of a byte array.
constexpr uint8_t kBinaryObjectString = 0x06;
constexpr uint8_t kMemberReference = 0x09;
constexpr uint8_t kArraySinglePrimitive = 0x0F;
constexpr uint8_t kPrimitiveByte = 2;
constexpr size_t kLongestEntryName = 260;

bool Fail(std::wstring& error, const wchar_t* message) {
    error = message;
    return false;
}

// Key material that is wiped however its owner's scope is left.
struct KeyMaterial {
    uint8_t bytes[kKeyMaterialLength] = {};
    ~KeyMaterial() { Wipe(); }
    void Wipe() { mbedtls_platform_zeroize(bytes, sizeof bytes); }
    const uint8_t* Key() const { return bytes; }
    const uint8_t* InitialVector() const { return bytes + kKeyLength; }
};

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

// AES-256 in CFB128 mode. CFB runs the forward cipher in both directions, so only the
// encryption key schedule is set up. The context and the feedback block are wiped when
// the object goes.
class Cfb128 {
public:
    explicit Cfb128(const KeyMaterial& material) {
        mbedtls_aes_init(&aes_);
        std::memcpy(feedback_, material.InitialVector(), sizeof feedback_);
        ready_ = mbedtls_aes_setkey_enc(&aes_, material.Key(), kKeyLength * 8) == 0;
    }
    ~Cfb128() {
        mbedtls_aes_free(&aes_);
        mbedtls_platform_zeroize(feedback_, sizeof feedback_);
    }
    Cfb128(const Cfb128&) = delete;
    Cfb128& operator=(const Cfb128&) = delete;

    // Encrypts length bytes in place with the library's CFB128 routine.
    bool Encrypt(uint8_t* bytes, size_t length) {
        size_t offset = 0;
        return ready_ &&
               mbedtls_aes_crypt_cfb128(&aes_, MBEDTLS_AES_ENCRYPT, length, &offset, feedback_, bytes, bytes) == 0;
    }

    // Decrypts whole blocks from input to output; output may lie at or before input in the
    // same buffer. Each plaintext block is its ciphertext block XOR the forward cipher of
    // the previous ciphertext block (the initial vector for the first). Taking a block at a
    // time instead of the library's byte-by-byte CFB loop doubles the throughput.
    bool DecryptBlocks(const uint8_t* input, uint8_t* output, size_t length) {
        if (!ready_ || length % kBlockLength != 0) return false;
        uint8_t stream[kBlockLength];
        uint8_t block[kBlockLength];
        bool done = true;
        for (size_t at = 0; done && at < length; at += kBlockLength) {
            done = mbedtls_aes_crypt_ecb(&aes_, MBEDTLS_AES_ENCRYPT, feedback_, stream) == 0;
            std::memcpy(block, input + at, kBlockLength);
            std::memcpy(feedback_, block, kBlockLength);
            for (size_t i = 0; i < kBlockLength; ++i) block[i] ^= stream[i];
            std::memcpy(output + at, block, kBlockLength);
        }
        mbedtls_platform_zeroize(stream, sizeof stream);
        mbedtls_platform_zeroize(block, sizeof block);
        return done;
    }

private:
    mbedtls_aes_context aes_;
    uint8_t feedback_[kBlockLength];
    bool ready_ = false;
};

bool EndsWith(const uint8_t* bytes, size_t length, const char* suffix) {
    size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::memcmp(bytes + length - suffixLength, suffix, suffixLength) == 0;
}

// Whether a string may name an archive entry: a plain printable ASCII file name with an
// extension and no folder part.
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

}  // namespace

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes) {
    BinaryFile file;
    uint64_t length = 0;
    if (!file.Open(path, FileMode::Read) || !file.SeekToEnd(length) || !file.Seek(0)) return false;
    // A file larger than the address space can hold is one that cannot be read.
    if (length > bytes.max_size()) return false;
    bytes.resize(static_cast<size_t>(length));
    return file.ReadExact(bytes.data(), bytes.size());
}

bool DecryptLegacyCab(const std::wstring& path, std::vector<uint8_t>& plaintext, std::wstring& error) {
    // The file is read straight into the plaintext buffer and decrypted in place, each
    // block moved back over the salt, so that a large patch is held in memory only once.
    if (!ReadWholeFile(path, plaintext) || plaintext.size() <= kSaltLength) {
        plaintext.clear();
        return Fail(error, L"Could not read legacy .cab patch.");
    }
    const size_t cipherLength = plaintext.size() - kSaltLength;
    if (cipherLength % kBlockLength != 0) {
        plaintext.clear();
        return Fail(error, L"Legacy .cab ciphertext length is invalid.");
    }

    KeyMaterial material;
    if (!DeriveKeyMaterial(plaintext.data(), material)) {
        plaintext.clear();
        return Fail(error, L"Could not derive legacy .cab key (portable crypto).");
    }
    bool decrypted;
    {
        Cfb128 cipher(material);
        decrypted = cipher.DecryptBlocks(plaintext.data() + kSaltLength, plaintext.data(), cipherLength);
    }
    material.Wipe();
    plaintext.resize(cipherLength);
    if (!decrypted) {
        mbedtls_platform_zeroize(plaintext.data(), plaintext.size());
        plaintext.clear();
        return Fail(error, L"Could not decrypt legacy .cab patch (portable crypto).");
    }

    const uint8_t padding = plaintext.back();
    bool paddingValid = padding != 0 && padding <= kBlockLength && padding <= plaintext.size();
    for (size_t i = 0; paddingValid && i < padding; ++i) paddingValid = plaintext[plaintext.size() - 1 - i] == padding;
    if (!paddingValid) {
        plaintext.clear();
        return Fail(error, L"Legacy .cab padding is invalid (portable CFB128).");
    }
    plaintext.resize(plaintext.size() - padding);
    return true;
}

bool ParseLegacyCabContent(const uint8_t* plaintext, size_t length, PatchContents& contents, std::wstring& error) {
    struct PendingName {
        size_t offset;
        size_t length;
        int32_t referencedId;
    };
    struct CapturedBytes {
        size_t offset;
        size_t length;
    };
    std::vector<PendingName> pending;
    std::unordered_set<int32_t> referencedIds;
    // Captured arrays stay in the plaintext; only their places are kept until the end.
    std::unordered_map<int32_t, CapturedBytes> captured;
    contents.archivePath.clear();

    size_t pos = 0;
    while (pos < length) {
        const uint8_t kind = plaintext[pos];
        size_t next = pos + 1;
        if (kind == kBinaryObjectString && pos + 5 <= length) {
            // A length in 7-bit groups, least significant first, of at most five bytes.
            uint64_t stringLength = 0;
            size_t cursor = pos + 5;
            bool lengthEnded = false;
            for (int group = 0; group < 5 && cursor < length; ++group) {
                uint8_t byte = plaintext[cursor++];
                stringLength |= static_cast<uint64_t>(byte & 0x7F) << (7 * group);
                if (byte < 0x80) {
                    lengthEnded = true;
                    break;
                }
            }
            if (lengthEnded && stringLength <= length - cursor) {
                const uint8_t* text = plaintext + cursor;
                const size_t textLength = static_cast<size_t>(stringLength);
                const size_t after = cursor + textLength;
                if (contents.archivePath.empty() && EndsWith(text, textLength, ".hed")) {
                    contents.archivePath = WideFromUtf8(std::string(reinterpret_cast<const char*>(text), textLength));
                }
                if (length - after >= 5 && plaintext[after] == kMemberReference && IsEntryName(text, textLength)) {
                    int32_t referencedId = 0;
                    ByteReader reference(plaintext + after + 1, 4);
                    reference.ReadI32(referencedId);
                    pending.push_back({cursor, textLength, referencedId});
                    referencedIds.insert(referencedId);
                }
            }
        } else if (kind == kArraySinglePrimitive && pos + 9 <= length) {
            int32_t objectId = 0;
            int32_t count = 0;
            ByteReader header(plaintext + pos + 1, 8);
            header.ReadI32(objectId);
            header.ReadI32(count);
            if (pos + 9 < length && count >= 0 && static_cast<uint64_t>(count) <= length - pos - 10 &&
                plaintext[pos + 9] == kPrimitiveByte && referencedIds.count(objectId) != 0) {
                captured[objectId] = {pos + 10, static_cast<size_t>(count)};
                next = pos + 10 + static_cast<size_t>(count);
            }
        }
        pos = next;
    }

    if (contents.archivePath.empty()) return Fail(error, L"Legacy .cab patch does not contain an archive path.");
    contents.files.clear();
    for (const PendingName& name : pending) {
        auto found = captured.find(name.referencedId);
        if (found == captured.end()) continue;
        PatchFile file;
        file.name.assign(reinterpret_cast<const char*>(plaintext + name.offset), name.length);
        file.data.assign(plaintext + found->second.offset, plaintext + found->second.offset + found->second.length);
        contents.files.push_back(std::move(file));
    }
    if (contents.files.empty()) return Fail(error, L"Legacy .cab patch does not contain file entries.");
    return true;
}

bool ParseLegacyCabContent(const std::vector<uint8_t>& plaintext, PatchContents& contents, std::wstring& error) {
    return ParseLegacyCabContent(plaintext.data(), plaintext.size(), contents, error);
}

bool LoadLegacyCabPatch(const std::wstring& path, PatchContents& contents, std::wstring& error) {
    std::vector<uint8_t> plaintext;
    if (!DecryptLegacyCab(path, plaintext, error)) return false;
    return ParseLegacyCabContent(plaintext, contents, error);
}

namespace {

// Object ids of the written graph avoid the bytes that start a record the reader scans
// for, so that no id is mistaken for the start of a string, reference or array.
class ObjectIds {
public:
    int32_t Next() {
        for (;;) {
            int32_t id = next_++;
            bool clear = true;
            for (int shift = 0; shift < 32; shift += 8) {
                uint8_t byte = static_cast<uint8_t>(static_cast<uint32_t>(id) >> shift);
                if (byte == kBinaryObjectString || byte == kMemberReference || byte == kArraySinglePrimitive) clear = false;
            }
            if (clear) return id;
        }
    }

private:
    int32_t next_ = 1;
};

void AppendI32(std::vector<uint8_t>& out, int32_t value) { AppendU32(out, static_cast<uint32_t>(value)); }

void AppendObjectString(std::vector<uint8_t>& out, int32_t id, const std::string& text) {
    AppendU8(out, kBinaryObjectString);
    AppendI32(out, id);
    uint64_t length = text.size();
    do {
        uint8_t group = static_cast<uint8_t>(length & 0x7F);
        length >>= 7;
        AppendU8(out, static_cast<uint8_t>(group | (length != 0 ? 0x80 : 0)));
    } while (length != 0);
    AppendBytes(out, text.data(), text.size());
}

void AppendMemberReference(std::vector<uint8_t>& out, int32_t id) {
    AppendU8(out, kMemberReference);
    AppendI32(out, id);
}

// A minimal serialized graph: the header, a root object array holding the archive path
// and, per file, its name followed by a reference to its byte array, then the byte arrays
// and the end record. The path is normally kept as a separate string at the very end, so
// that a file cut off anywhere holds no archive path and is refused whole; when a name
// itself ends in ".hed" the path has to come first, because the first such string wins.
bool BuildLegacyCabPlaintext(const PatchContents& contents, std::vector<uint8_t>& plaintext, std::wstring& error) {
    const std::string path = Utf8FromWide(contents.archivePath);
    if (!EndsWith(reinterpret_cast<const uint8_t*>(path.data()), path.size(), ".hed")) {
        return Fail(error, L"The archive path of a legacy .cab patch must end in \".hed\".");
    }
    if (contents.files.empty()) return Fail(error, L"A legacy .cab patch needs at least one file.");
    if (contents.files.size() > (INT32_MAX - 1) / 2) return Fail(error, L"Too many files for a legacy .cab patch.");
    bool pathFirst = false;
    for (const PatchFile& file : contents.files) {
        const uint8_t* name = reinterpret_cast<const uint8_t*>(file.name.data());
        if (!IsEntryName(name, file.name.size())) {
            error = L"The name \"" + WideFromBytes(file.name) +
                    L"\" cannot be stored in a legacy .cab patch (1 to 260 printable ASCII characters with a "
                    L"\".\" and without \"\\\" or \"/\").";
            return false;
        }
        if (file.data.size() > static_cast<size_t>(INT32_MAX)) {
            return Fail(error, L"A file of a legacy .cab patch holds at most 2,147,483,647 bytes.");
        }
        if (EndsWith(name, file.name.size(), ".hed")) pathFirst = true;
    }

    ObjectIds ids;
    const int32_t rootId = ids.Next();
    const int32_t pathId = ids.Next();
    std::vector<int32_t> arrayIds;
    plaintext.clear();
    AppendU8(plaintext, 0x00);  // serialization header: root id, header id, version 1.0
    AppendI32(plaintext, rootId);
    AppendI32(plaintext, -1);
    AppendI32(plaintext, 1);
    AppendI32(plaintext, 0);
    AppendU8(plaintext, 0x10);  // the root: an array of objects
    AppendI32(plaintext, rootId);
    AppendI32(plaintext, static_cast<int32_t>(1 + 2 * contents.files.size()));
    if (pathFirst) {
        AppendObjectString(plaintext, pathId, path);
    } else {
        AppendMemberReference(plaintext, pathId);
    }
    for (const PatchFile& file : contents.files) {
        AppendObjectString(plaintext, ids.Next(), file.name);
        arrayIds.push_back(ids.Next());
        AppendMemberReference(plaintext, arrayIds.back());
    }
    for (size_t index = 0; index < contents.files.size(); ++index) {
        const std::vector<uint8_t>& data = contents.files[index].data;
        AppendU8(plaintext, kArraySinglePrimitive);
        AppendI32(plaintext, arrayIds[index]);
        AppendI32(plaintext, static_cast<int32_t>(data.size()));
        AppendU8(plaintext, kPrimitiveByte);
        AppendBytes(plaintext, data.data(), data.size());
    }
    if (!pathFirst) AppendObjectString(plaintext, pathId, path);
    AppendU8(plaintext, 0x0B);  // message end

    // Lengths and counts are not under the writer's control and could by chance look like
    // another record to the reader's scan; the graph is only used when it reads back whole.
    PatchContents readBack;
    std::wstring ignored;
    bool same = ParseLegacyCabContent(plaintext, readBack, ignored) && readBack.archivePath == contents.archivePath &&
                readBack.files.size() == contents.files.size();
    for (size_t index = 0; same && index < readBack.files.size(); ++index) {
        same = readBack.files[index].name == contents.files[index].name &&
               readBack.files[index].data == contents.files[index].data;
    }
    if (!same) return Fail(error, L"These contents would not read back unchanged from a legacy .cab patch.");
    return true;
}

bool MakeRandomSalt(uint8_t* salt) {
    static const char kPersonalization[] = "RYN legacy .cab salt";
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context generator;
    mbedtls_entropy_init(&entropy);
    mbedtls_ctr_drbg_init(&generator);
    bool made = mbedtls_ctr_drbg_seed(&generator, mbedtls_entropy_func, &entropy,
                                      reinterpret_cast<const unsigned char*>(kPersonalization),
                                      sizeof kPersonalization - 1) == 0 &&
                mbedtls_ctr_drbg_random(&generator, salt, kSaltLength) == 0;
    mbedtls_ctr_drbg_free(&generator);
    mbedtls_entropy_free(&entropy);
    return made;
}

}  // namespace

bool WriteLegacyCabPatch(const std::wstring& path, const PatchContents& contents, std::wstring& error) {
    std::vector<uint8_t> file(kSaltLength);
    {
        std::vector<uint8_t> plaintext;
        if (!BuildLegacyCabPlaintext(contents, plaintext, error)) return false;
        const size_t padding = kBlockLength - plaintext.size() % kBlockLength;
        plaintext.insert(plaintext.end(), padding, static_cast<uint8_t>(padding));
        file.insert(file.end(), plaintext.begin(), plaintext.end());
    }
    if (!MakeRandomSalt(file.data())) return Fail(error, L"Could not generate a random salt.");
    KeyMaterial material;
    if (!DeriveKeyMaterial(file.data(), material)) {
        return Fail(error, L"Could not derive legacy .cab key (portable crypto).");
    }
    bool encrypted;
    {
        Cfb128 cipher(material);
        encrypted = cipher.Encrypt(file.data() + kSaltLength, file.size() - kSaltLength);
    }
    material.Wipe();
    if (!encrypted) return Fail(error, L"Could not encrypt the legacy .cab patch.");

    const std::wstring temporary = path + L".partial";
    if (!WriteFileBytes(temporary, file.data(), file.size()) || !ReplaceFilePath(temporary, path)) {
        RemoveFilePath(temporary);
        return Fail(error, L"Could not write the legacy .cab patch.");
    }
    return true;
}
