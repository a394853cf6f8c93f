#include "launcher/patch/LegacyCabWriter.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>

#include <algorithm>
#include <cstring>

#include "common/BinaryFile.h"
#include "common/ByteReader.h"
#include "common/ErrorText.h"
#include "common/Text.h"
#include "common/UniqueHandle.h"
#include "launcher/patch/LegacyCab.h"
#include "launcher/patch/LegacyCabFormat.h"

namespace {

using namespace legacy_cab;

bool EndsWith(const uint8_t* bytes, size_t length, const char* suffix) {
    size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::memcmp(bytes + length - suffixLength, suffix, suffixLength) == 0;
}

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
