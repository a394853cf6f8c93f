#include "launcher/patch/LegacyCab.h"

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
#include "launcher/patch/LegacyCabFormat.h"

namespace {

using namespace legacy_cab;

const wchar_t kPlaintextWriteFailed[] = L"Could not write the decrypted legacy .cab patch.";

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

// Plaintext in a source (a file, as patch application decrypts into), seen through a
// window that moves forward with the scan. A record's fields and an entry name fit in the
// look-ahead; longer strings are read directly.
class WindowedPlaintext {
public:
    static constexpr size_t kLookAhead = 1024;

    // The window never needs to be larger than the plaintext, which for most patches is small.
    explicit WindowedPlaintext(ByteSourceReader& source)
        : source_(source),
          length_(source.Length()),
          window_(static_cast<size_t>(std::min<uint64_t>(kByteSourceChunk + kLookAhead, length_))) {}
    uint64_t Length() const { return length_; }
    // nullptr when the source cannot be read.
    const uint8_t* At(uint64_t pos, size_t count) {
        if (pos < start_ || pos + count > start_ + filled_) {
            start_ = pos;
            filled_ = static_cast<size_t>(std::min<uint64_t>(window_.size(), length_ - pos));
            if (!source_.ReadAt(pos, window_.data(), filled_)) {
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
        return source_.ReadAt(pos, &out[0], count);
    }
    // A few bytes anywhere, without moving the window: a string's length may point far
    // ahead, and the scan goes on right after the string's start.
    bool Peek(uint64_t pos, size_t count, uint8_t* out) {
        if (pos >= start_ && pos + count <= start_ + filled_) {
            std::memcpy(out, window_.data() + (pos - start_), count);
            return true;
        }
        return source_.ReadAt(pos, out, count);
    }

private:
    ByteSourceReader& source_;
    uint64_t length_;
    std::vector<uint8_t> window_;
    uint64_t start_ = 0;
    size_t filled_ = 0;
};

// The scan over either kind of plaintext: strings followed by a member reference are entry
// names, byte arrays that such a reference points at are their contents, and the first
// string ending in ".hed" is the archive path.
template <typename Plaintext>
class ContentScan {
public:
    ContentScan(Plaintext& plaintext, PatchIndex& index)
        : plaintext_(plaintext), index_(index), length_(plaintext.Length()) {}

    // False only when the plaintext cannot be read; whether the patch holds a path and files
    // is the caller's to judge.
    bool Run() {
        index_.archivePath.clear();
        index_.files.clear();
        uint64_t pos = 0;
        while (pos < length_) {
            const uint8_t* at = plaintext_.At(pos, static_cast<size_t>(std::min<uint64_t>(length_ - pos, 10)));
            if (!at) return false;
            uint64_t next = pos + 1;
            if (at[0] == kBinaryObjectString && pos + 5 <= length_) {
                if (!ScanString(pos)) return false;
            } else if (at[0] == kArraySinglePrimitive && pos + 9 <= length_) {
                next = ScanByteArray(pos, at);
            }
            pos = next;
        }
        PairNamesWithContents();
        return true;
    }

private:
    struct PendingName {
        std::string name;
        int32_t referencedId;
    };
    struct CapturedBytes {
        uint64_t offset;
        uint64_t length;
    };

    // The string record at pos: its length in 7-bit groups, least significant first, of at
    // most five bytes after the object id, then the text. The scan goes on right after the
    // record's first byte either way, so a string only adds what it names.
    bool ScanString(uint64_t pos) {
        uint64_t stringLength = 0;
        uint64_t cursor = pos + 5;
        bool lengthEnded = false;
        const size_t available = static_cast<size_t>(std::min<uint64_t>(length_ - cursor, 5));
        const uint8_t* groups = available > 0 ? plaintext_.At(cursor, available) : nullptr;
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
        if (!lengthEnded || stringLength > length_ - cursor) return true;
        return TakeArchivePath(cursor, stringLength) && TakeEntryName(cursor, stringLength);
    }

    bool TakeArchivePath(uint64_t start, uint64_t stringLength) {
        if (!index_.archivePath.empty() || stringLength < 4) return true;
        uint8_t tail[4];
        if (!plaintext_.Peek(start + stringLength - 4, sizeof tail, tail)) return false;
        if (std::memcmp(tail, ".hed", 4) != 0) return true;
        std::string text;
        if (!plaintext_.Copy(start, static_cast<size_t>(stringLength), text)) return false;
        index_.archivePath = WideFromUtf8(text);
        return true;
    }

    // Only a string followed by a reference and short enough to be an entry name can become
    // one; both are settled by a look within the look-ahead.
    bool TakeEntryName(uint64_t start, uint64_t stringLength) {
        const uint64_t after = start + stringLength;
        if (stringLength > kLongestEntryName || length_ - after < 5) return true;
        const size_t textLength = static_cast<size_t>(stringLength);
        const uint8_t* text = plaintext_.At(start, textLength + 5);
        if (!text) return false;
        const uint8_t* reference = text + textLength;
        if (reference[0] == kMemberReference && IsEntryName(text, textLength)) {
            int32_t referencedId = 0;
            ByteReader id(reference + 1, 4);
            id.ReadI32(referencedId);
            pending_.push_back({std::string(reinterpret_cast<const char*>(text), textLength), referencedId});
            referencedIds_.insert(referencedId);
        }
        return true;
    }

    // A byte array that a name refers to is captured and skipped whole; any other array
    // record is scanned through like other bytes. Returns where the scan goes on.
    uint64_t ScanByteArray(uint64_t pos, const uint8_t* at) {
        int32_t objectId = 0;
        int32_t count = 0;
        ByteReader header(at + 1, 8);
        header.ReadI32(objectId);
        header.ReadI32(count);
        if (pos + 9 < length_ && count >= 0 && static_cast<uint64_t>(count) <= length_ - pos - 10 &&
            at[9] == kPrimitiveByte && referencedIds_.count(objectId) != 0) {
            // Captured arrays stay in the plaintext; only their places are kept.
            captured_[objectId] = {pos + 10, static_cast<uint64_t>(count)};
            return pos + 10 + static_cast<uint64_t>(count);
        }
        return pos + 1;
    }

    void PairNamesWithContents() {
        for (PendingName& name : pending_) {
            auto found = captured_.find(name.referencedId);
            if (found == captured_.end()) continue;
            index_.files.push_back(PatchEntry{std::move(name.name), found->second.offset, found->second.length});
        }
    }

    Plaintext& plaintext_;
    PatchIndex& index_;
    const uint64_t length_;
    std::vector<PendingName> pending_;
    std::unordered_set<int32_t> referencedIds_;
    std::unordered_map<int32_t, CapturedBytes> captured_;
};

template <typename Plaintext>
bool ScanLegacyCabContent(Plaintext& plaintext, PatchIndex& index) {
    return ContentScan<Plaintext>(plaintext, index).Run();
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
    return ParseLegacyCabSource(FileRegionSource(plaintextPath, 0, length), index, error);
}

bool ParseLegacyCabSource(const ByteSource& plaintext, PatchIndex& index, std::wstring& error) {
    ByteSourceReader source;
    if (!source.Open(plaintext)) return Fail(error, L"Could not read legacy .cab patch.");
    WindowedPlaintext windowed(source);
    if (!ScanLegacyCabContent(windowed, index)) return Fail(error, L"Could not read legacy .cab patch.");
    // The offsets found are positions in the source; a file region starts further on.
    for (PatchEntry& entry : index.files) entry.offset += plaintext.offset;
    index.dataPath = plaintext.path;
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
