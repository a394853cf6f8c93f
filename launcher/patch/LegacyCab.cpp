#include "launcher/patch/LegacyCab.h"

#include <mbedtls/aes.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>
#include <mbedtls/platform_util.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "common/BinaryFile.h"
#include "common/ByteReader.h"
#include "common/ErrorText.h"
#include "common/Text.h"
#include "common/UniqueHandle.h"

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

const wchar_t kPlaintextWriteFailed[] = L"Could not write the decrypted legacy .cab patch.";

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

// Plaintext held in memory: every byte is at hand.
class MemoryPlaintext {
public:
    MemoryPlaintext(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}
    uint64_t Length() const { return length_; }
    // count bytes at pos, which the caller has checked to lie inside the plaintext.
    const uint8_t* At(uint64_t pos, size_t) { return bytes_ + pos; }
    bool Copy(uint64_t pos, size_t count, std::string& out) {
        out.assign(reinterpret_cast<const char*>(bytes_ + pos), count);
        return true;
    }
    bool Peek(uint64_t pos, size_t count, uint8_t* out) {
        std::memcpy(out, bytes_ + pos, count);
        return true;
    }

private:
    const uint8_t* bytes_;
    size_t length_;
};

// Plaintext in a file, seen through a window that moves forward with the scan. A record's
// fields and an entry name fit in the look-ahead; longer strings are read directly.
class FilePlaintext {
public:
    static constexpr size_t kLookAhead = 1024;

    FilePlaintext(BinaryFile& file, uint64_t length) : file_(file), length_(length), window_(kByteSourceChunk + kLookAhead) {}
    uint64_t Length() const { return length_; }
    // nullptr when the file cannot be read.
    const uint8_t* At(uint64_t pos, size_t count) {
        if (pos < start_ || pos + count > start_ + filled_) {
            start_ = pos;
            filled_ = static_cast<size_t>(std::min<uint64_t>(window_.size(), length_ - pos));
            if (!file_.Seek(pos) || !file_.ReadExact(window_.data(), filled_)) {
                filled_ = 0;
                return nullptr;
            }
        }
        return window_.data() + (pos - start_);
    }
    bool Copy(uint64_t pos, size_t count, std::string& out) {
        if (count <= kLookAhead) {
            const uint8_t* bytes = At(pos, count);
            if (!bytes) return false;
            out.assign(reinterpret_cast<const char*>(bytes), count);
            return true;
        }
        out.resize(count);
        return file_.Seek(pos) && file_.ReadExact(&out[0], count);
    }
    // A few bytes anywhere, without moving the window: a string's length may point far
    // ahead, and the scan goes on right after the string's start.
    bool Peek(uint64_t pos, size_t count, uint8_t* out) {
        if (pos >= start_ && pos + count <= start_ + filled_) {
            std::memcpy(out, window_.data() + (pos - start_), count);
            return true;
        }
        return file_.Seek(pos) && file_.ReadExact(out, count);
    }

private:
    BinaryFile& file_;
    uint64_t length_;
    std::vector<uint8_t> window_;
    uint64_t start_ = 0;
    size_t filled_ = 0;
};

// The scan over either kind of plaintext. False only when the plaintext cannot be read;
// whether the patch holds a path and files is the caller's to judge.
template <typename Plaintext>
bool ScanLegacyCabContent(Plaintext& plaintext, PatchIndex& index) {
    struct PendingName {
        std::string name;
        int32_t referencedId;
    };
    struct CapturedBytes {
        uint64_t offset;
        uint64_t length;
    };
    std::vector<PendingName> pending;
    std::unordered_set<int32_t> referencedIds;
    // Captured arrays stay in the plaintext; only their places are kept.
    std::unordered_map<int32_t, CapturedBytes> captured;
    index.archivePath.clear();
    index.files.clear();

    const uint64_t length = plaintext.Length();
    uint64_t pos = 0;
    while (pos < length) {
        const uint8_t* at = plaintext.At(pos, static_cast<size_t>(std::min<uint64_t>(length - pos, 10)));
        if (!at) return false;
        const uint8_t kind = at[0];
        uint64_t next = pos + 1;
        if (kind == kBinaryObjectString && pos + 5 <= length) {
            // A length in 7-bit groups, least significant first, of at most five bytes.
            uint64_t stringLength = 0;
            uint64_t cursor = pos + 5;
            bool lengthEnded = false;
            const size_t available = static_cast<size_t>(std::min<uint64_t>(length - cursor, 5));
            const uint8_t* groups = available > 0 ? plaintext.At(cursor, available) : nullptr;
            if (available > 0 && !groups) return false;
            for (size_t group = 0; group < available; ++group) {
                uint8_t byte = groups[group];
                ++cursor;
                stringLength |= static_cast<uint64_t>(byte & 0x7F) << (7 * group);
                if (byte < 0x80) {
                    lengthEnded = true;
                    break;
                }
            }
            if (lengthEnded && stringLength <= length - cursor) {
                const uint64_t after = cursor + stringLength;
                if (index.archivePath.empty() && stringLength >= 4) {
                    uint8_t tail[4];
                    if (!plaintext.Peek(after - 4, sizeof tail, tail)) return false;
                    if (std::memcmp(tail, ".hed", 4) == 0) {
                        std::string text;
                        if (!plaintext.Copy(cursor, static_cast<size_t>(stringLength), text)) return false;
                        index.archivePath = WideFromUtf8(text);
                    }
                }
                // Only a string followed by a reference and short enough to be an entry
                // name can become one; both are settled by a look within the look-ahead.
                if (stringLength <= kLongestEntryName && length - after >= 5) {
                    const size_t textLength = static_cast<size_t>(stringLength);
                    const uint8_t* text = plaintext.At(cursor, textLength + 5);
                    if (!text) return false;
                    const uint8_t* reference = text + textLength;
                    if (reference[0] == kMemberReference && IsEntryName(text, textLength)) {
                        int32_t referencedId = 0;
                        ByteReader id(reference + 1, 4);
                        id.ReadI32(referencedId);
                        pending.push_back({std::string(reinterpret_cast<const char*>(text), textLength), referencedId});
                        referencedIds.insert(referencedId);
                    }
                }
            }
        } else if (kind == kArraySinglePrimitive && pos + 9 <= length) {
            int32_t objectId = 0;
            int32_t count = 0;
            ByteReader header(at + 1, 8);
            header.ReadI32(objectId);
            header.ReadI32(count);
            if (pos + 9 < length && count >= 0 && static_cast<uint64_t>(count) <= length - pos - 10 &&
                at[9] == kPrimitiveByte && referencedIds.count(objectId) != 0) {
                captured[objectId] = {pos + 10, static_cast<uint64_t>(count)};
                next = pos + 10 + static_cast<uint64_t>(count);
            }
        }
        pos = next;
    }

    for (PendingName& name : pending) {
        auto found = captured.find(name.referencedId);
        if (found == captured.end()) continue;
        index.files.push_back(PatchEntry{std::move(name.name), found->second.offset, found->second.length});
    }
    return true;
}

bool JudgeScannedContent(const PatchIndex& index, std::wstring& error) {
    if (index.archivePath.empty()) return Fail(error, L"Legacy .cab patch does not contain an archive path.");
    if (index.files.empty()) return Fail(error, L"Legacy .cab patch does not contain file entries.");
    return true;
}

}  // namespace

bool DecryptLegacyCab(const std::wstring& path, const std::wstring& plaintextPath, uint64_t& plaintextLength,
                      std::wstring& error) {
    plaintextLength = 0;
    // Whatever happens, a failed decryption leaves no file, not even one of an earlier run.
    BinaryFile plaintext;
    auto removePlaintext = MakeScopeExit([&] {
        plaintext.Close();
        RemoveFilePath(plaintextPath);
    });
    BinaryFile patch;
    uint64_t length = 0;
    uint8_t salt[kSaltLength];
    if (!patch.Open(path, FileMode::Read) || !patch.SeekToEnd(length) || length <= kSaltLength) {
        return Fail(error, L"Could not read legacy .cab patch.");
    }
    const uint64_t cipherLength = length - kSaltLength;
    if (cipherLength % kBlockLength != 0) return Fail(error, L"Legacy .cab ciphertext length is invalid.");
    if (!patch.Seek(0) || !patch.ReadExact(salt, sizeof salt)) return Fail(error, L"Could not read legacy .cab patch.");

    KeyMaterial material;
    if (!DeriveKeyMaterial(salt, material)) return Fail(error, L"Could not derive legacy .cab key (portable crypto).");

    // The plaintext is written as it is decrypted, front to back, so that a patch of any
    // size costs one chunk of memory.
    static_assert(kByteSourceChunk % kBlockLength == 0, "chunks hold whole cipher blocks");
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(kByteSourceChunk, cipherLength)));
    uint8_t lastBlock[kBlockLength] = {};
    const wchar_t* failure = nullptr;
    {
        Cfb128 cipher(material);
        if (!plaintext.Open(plaintextPath, FileMode::CreateAlways)) failure = kPlaintextWriteFailed;
        for (uint64_t done = 0; !failure && done < cipherLength;) {
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(chunk.size(), cipherLength - done));
            if (!patch.ReadExact(chunk.data(), piece)) {
                failure = L"Could not read legacy .cab patch.";
            } else if (!cipher.DecryptBlocks(chunk.data(), chunk.data(), piece)) {
                failure = L"Could not decrypt legacy .cab patch (portable crypto).";
            } else if (!plaintext.Write(chunk.data(), piece)) {
                failure = kPlaintextWriteFailed;
            } else {
                std::memcpy(lastBlock, chunk.data() + piece - kBlockLength, kBlockLength);
            }
            done += piece;
        }
    }
    material.Wipe();
    mbedtls_platform_zeroize(chunk.data(), chunk.size());
    if (failure) return Fail(error, failure);

    const uint8_t padding = lastBlock[kBlockLength - 1];
    bool paddingValid = padding != 0 && padding <= kBlockLength && padding <= cipherLength;
    for (size_t i = 0; paddingValid && i < padding; ++i) paddingValid = lastBlock[kBlockLength - 1 - i] == padding;
    if (!paddingValid) return Fail(error, L"Legacy .cab padding is invalid (portable CFB128).");
    // The entries are copied out of this file later: it must hold what was decrypted.
    if (!plaintext.Flush()) return Fail(error, kPlaintextWriteFailed);
    plaintext.Close();
    removePlaintext.Dismiss();
    plaintextLength = cipherLength - padding;
    return true;
}

bool ParseLegacyCabContent(const uint8_t* plaintext, size_t length, PatchIndex& index, std::wstring& error) {
    MemoryPlaintext memory(plaintext, length);
    ScanLegacyCabContent(memory, index);
    index.dataPath.clear();
    return JudgeScannedContent(index, error);
}

bool ParseLegacyCabContent(const std::vector<uint8_t>& plaintext, PatchIndex& index, std::wstring& error) {
    return ParseLegacyCabContent(plaintext.data(), plaintext.size(), index, error);
}

bool ParseLegacyCabFile(const std::wstring& plaintextPath, uint64_t length, PatchIndex& index, std::wstring& error) {
    BinaryFile file;
    if (!file.Open(plaintextPath, FileMode::Read)) return Fail(error, L"Could not read legacy .cab patch.");
    FilePlaintext plaintext(file, length);
    if (!ScanLegacyCabContent(plaintext, index)) return Fail(error, L"Could not read legacy .cab patch.");
    index.dataPath = plaintextPath;
    return JudgeScannedContent(index, error);
}

std::wstring LegacyCabPlaintextPath(const std::wstring& path) { return path + L".plaintext"; }

bool LoadLegacyCabPatch(const std::wstring& path, const std::wstring& plaintextPath, PatchIndex& index,
                        std::wstring& error) {
    uint64_t length = 0;
    if (!DecryptLegacyCab(path, plaintextPath, length, error)) return false;
    if (ParseLegacyCabFile(plaintextPath, length, index, error)) return true;
    RemoveFilePath(plaintextPath);
    return false;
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
// The graph is planned as the bytes before the first array, each array's header, and the
// bytes after the last array; the arrays' contents are copied from their sources.
struct LegacyCabPlan {
    std::vector<uint8_t> head;
    std::vector<std::vector<uint8_t>> arrayHeads;
    std::vector<uint8_t> tail;
    // Where each file's content lies in the plaintext.
    std::vector<uint64_t> contentOffsets;
    uint64_t length = 0;
};

bool PlanLegacyCabPlaintext(const std::wstring& archivePath, const std::vector<EntrySource>& files,
                            LegacyCabPlan& plan, std::wstring& error) {
    const std::string path = Utf8FromWide(archivePath);
    if (!EndsWith(reinterpret_cast<const uint8_t*>(path.data()), path.size(), ".hed")) {
        return Fail(error, L"The archive path of a legacy .cab patch must end in \".hed\".");
    }
    if (files.empty()) return Fail(error, L"A legacy .cab patch needs at least one file.");
    if (files.size() > (INT32_MAX - 1) / 2) return Fail(error, L"Too many files for a legacy .cab patch.");
    bool pathFirst = false;
    for (const EntrySource& file : files) {
        const uint8_t* name = reinterpret_cast<const uint8_t*>(file.name.data());
        if (!IsEntryName(name, file.name.size())) {
            error = L"The name \"" + WideFromUtf8(file.name) +
                    L"\" cannot be stored in a legacy .cab patch (1 to 260 printable ASCII characters with a "
                    L"\".\" and without \"\\\" or \"/\").";
            return false;
        }
        if (file.source.length > static_cast<uint64_t>(INT32_MAX)) {
            return Fail(error, L"A file of a legacy .cab patch holds at most 2,147,483,647 bytes.");
        }
        if (EndsWith(name, file.name.size(), ".hed")) pathFirst = true;
    }

    ObjectIds ids;
    const int32_t rootId = ids.Next();
    const int32_t pathId = ids.Next();
    std::vector<int32_t> arrayIds;
    std::vector<uint8_t>& head = plan.head;
    AppendU8(head, 0x00);  // serialization header: root id, header id, version 1.0
    AppendI32(head, rootId);
    AppendI32(head, -1);
    AppendI32(head, 1);
    AppendI32(head, 0);
    AppendU8(head, 0x10);  // the root: an array of objects
    AppendI32(head, rootId);
    AppendI32(head, static_cast<int32_t>(1 + 2 * files.size()));
    if (pathFirst) {
        AppendObjectString(head, pathId, path);
    } else {
        AppendMemberReference(head, pathId);
    }
    for (const EntrySource& file : files) {
        AppendObjectString(head, ids.Next(), file.name);
        arrayIds.push_back(ids.Next());
        AppendMemberReference(head, arrayIds.back());
    }
    plan.length = head.size();
    for (size_t index = 0; index < files.size(); ++index) {
        std::vector<uint8_t> arrayHead;
        AppendU8(arrayHead, kArraySinglePrimitive);
        AppendI32(arrayHead, arrayIds[index]);
        AppendI32(arrayHead, static_cast<int32_t>(files[index].source.length));
        AppendU8(arrayHead, kPrimitiveByte);
        plan.length += arrayHead.size();
        plan.contentOffsets.push_back(plan.length);
        plan.length += files[index].source.length;
        plan.arrayHeads.push_back(std::move(arrayHead));
    }
    if (!pathFirst) AppendObjectString(plan.tail, pathId, path);
    AppendU8(plan.tail, 0x0B);  // message end
    plan.length += plan.tail.size();
    return true;
}

// Encrypts a plaintext handed over in pieces and appends it to a file, a chunk of whole
// blocks at a time.
class CabEncryptingWriter {
public:
    CabEncryptingWriter(Cfb128& cipher, BinaryFile& file) : cipher_(cipher), file_(file) {
        buffer_.reserve(kByteSourceChunk);
    }
    ~CabEncryptingWriter() { mbedtls_platform_zeroize(buffer_.data(), buffer_.size()); }

    bool Add(const uint8_t* bytes, size_t length) {
        while (length > 0) {
            const size_t piece = std::min(length, kByteSourceChunk - buffer_.size());
            buffer_.insert(buffer_.end(), bytes, bytes + piece);
            bytes += piece;
            length -= piece;
            if (buffer_.size() == kByteSourceChunk && !Drain()) return false;
        }
        return true;
    }
    bool Add(const std::vector<uint8_t>& bytes) { return Add(bytes.data(), bytes.size()); }
    // The caller has padded the plaintext to whole blocks.
    bool Finish() { return buffer_.size() % kBlockLength == 0 && Drain(); }

private:
    bool Drain() {
        bool written = cipher_.Encrypt(buffer_.data(), buffer_.size()) && file_.Write(buffer_.data(), buffer_.size());
        buffer_.clear();
        return written;
    }

    Cfb128& cipher_;
    BinaryFile& file_;
    std::vector<uint8_t> buffer_;
};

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

bool WriteLegacyCabPatch(const std::wstring& path, const std::wstring& archivePath,
                         const std::vector<EntrySource>& files, std::wstring& error) {
    LegacyCabPlan plan;
    if (!PlanLegacyCabPlaintext(archivePath, files, plan, error)) return false;
    uint8_t salt[kSaltLength];
    if (!MakeRandomSalt(salt)) return Fail(error, L"Could not generate a random salt.");
    KeyMaterial material;
    if (!DeriveKeyMaterial(salt, material)) return Fail(error, L"Could not derive legacy .cab key (portable crypto).");

    const std::wstring temporary = path + L".partial";
    const std::wstring checkPlaintext = temporary + L".plaintext";
    auto removeTemporary = MakeScopeExit([&] {
        RemoveFilePath(temporary);
        RemoveFilePath(checkPlaintext);
    });
    bool written;
    {
        BinaryFile file;
        Cfb128 cipher(material);
        CabEncryptingWriter writer(cipher, file);
        const size_t paddingLength = kBlockLength - plan.length % kBlockLength;
        const std::vector<uint8_t> padding(paddingLength, static_cast<uint8_t>(paddingLength));
        written = file.Open(temporary, FileMode::CreateAlways) && file.Write(salt, sizeof salt) && writer.Add(plan.head);
        ByteSourceCopier copier;
        for (size_t index = 0; written && index < files.size(); ++index) {
            written = writer.Add(plan.arrayHeads[index]) &&
                      copier.Copy(files[index].source,
                                     [&](const uint8_t* bytes, size_t length) { return writer.Add(bytes, length); });
        }
        written = written && writer.Add(plan.tail) && writer.Add(padding) && writer.Finish() && file.Flush();
    }
    material.Wipe();
    if (!written) return Fail(error, L"Could not write the legacy .cab patch.");

    // Lengths and counts are not under the writer's control and could by chance look like
    // another record to the reader's scan; the patch is only used when it reads back with
    // every name at the place its content was written.
    PatchIndex readBack;
    std::wstring ignored;
    bool same = LoadLegacyCabPatch(temporary, checkPlaintext, readBack, ignored) &&
                readBack.archivePath == archivePath && readBack.files.size() == files.size();
    for (size_t index = 0; same && index < files.size(); ++index) {
        same = readBack.files[index].name == files[index].name &&
               readBack.files[index].offset == plan.contentOffsets[index] &&
               readBack.files[index].length == files[index].source.length;
    }
    RemoveFilePath(checkPlaintext);
    if (!same) return Fail(error, L"These contents would not read back unchanged from a legacy .cab patch.");
    if (!ReplaceFilePath(temporary, path)) return Fail(error, L"Could not write the legacy .cab patch.");
    removeTemporary.Dismiss();
    return true;
}

bool WriteLegacyCabPatch(const std::wstring& path, const PatchContents& contents, std::wstring& error) {
    return WriteLegacyCabPatch(path, contents.archivePath, PatchContentsSources(contents), error);
}
