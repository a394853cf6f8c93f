/*
 * Builds a new archive pair from scratch. Each entry's content is copied, or packed, into the data
 * file one after another, and the name block is stored last. The index file is written only once
 * the data file is flushed. The index opens with a 12-byte slot for the name block's header, which
 * is filled in once that block is stored, followed by one 12-byte header per entry. The overload
 * taking replacements wraps each content as an in-memory source and forwards to the overload
 * taking sources.
 */
#include "launcher/archive/ArchiveCreation.h"

#include "common/BinaryFile.h"
#include "common/ByteReader.h"
#include "common/ErrorText.h"
#include "launcher/archive/ArchivePacking.h"

namespace {

constexpr uint64_t kMaxStoredValue = 0x7FFFFFFFu;
constexpr uint64_t kMaxNameBlockSize = 64u * 1024 * 1024;

// A block is packed exactly when its stored size differs from its unpacked size, so a packed
// form is only worth keeping when it is strictly smaller.
const std::vector<uint8_t>& StoredForm(const std::vector<uint8_t>& content, bool pack, std::vector<uint8_t>& packed) {
    // With packing off, or for empty content, the content itself is returned and packed stays
    // untouched.
    if (!pack || content.empty()) return content;
    packed = PackArchiveData(content);
    // A packed form of equal size is not kept, since its stored size would match the unpacked size
    // and a reader would take the packed bytes as raw ones.
    return packed.size() < content.size() ? packed : content;
}

}  // namespace

bool CreateArchive(const std::wstring& indexPath, const std::vector<EntryReplacement>& entries, bool pack,
                   std::wstring& error) {
    std::vector<EntrySource> sources;
    sources.reserve(entries.size());
    for (const EntryReplacement& entry : entries) sources.push_back(EntrySource{entry.name, MemorySource(entry.content)});
    return CreateArchive(indexPath, sources, pack, error);
}

bool CreateArchive(const std::wstring& indexPath, const std::vector<EntrySource>& entries, bool pack,
                   std::wstring& error) {
    std::vector<uint8_t> names;
    // The block is the entry count followed by each name with a 0 terminator; for names "a" and
    // "bc" it is 4 + 2 + 3 = 9 bytes.
    AppendU32(names, static_cast<uint32_t>(entries.size()));
    for (const EntrySource& entry : entries) {
        AppendBytes(names, entry.name.data(), entry.name.size());
        AppendU8(names, 0);
        if (names.size() > kMaxNameBlockSize) return Fail(error, L"Archive filename block is too large.");
    }

    BinaryFile data;
    if (!data.Open(ArchiveDataPath(indexPath), FileMode::CreateAlways)) {
        return Fail(error, L"Could not create .hed/.dat pair.");
    }
    // Twelve zero bytes hold the name block's header, whose offset is known only after every entry
    // is stored.
    std::vector<uint8_t> index(12);
    uint64_t offset = 0;
    ByteSourceCopier copier;
    auto store = [&](const ByteSource& content, std::vector<uint8_t>& header) {
        if (offset > kMaxStoredValue || content.length > kMaxStoredValue) return Fail(error, L"Archive data file is too large.");
        std::vector<uint8_t> whole;
        std::vector<uint8_t> packed;
        ByteSource stored = content;
        // Both whole and packed live in the lambda's scope, so the bytes that stored refers to
        // outlive the copy below.
        if (pack && content.length > 0) {
            if (!ReadByteSource(content, whole)) return Fail(error, L"Could not create .hed/.dat pair.");
            stored = MemorySource(StoredForm(whole, pack, packed));
        }
        // Each header is offset, stored size and unpacked size; the two sizes differ exactly when
        // the block is packed.
        AppendU32(header, static_cast<uint32_t>(offset));
        AppendU32(header, static_cast<uint32_t>(stored.length));
        AppendU32(header, static_cast<uint32_t>(content.length));
        const bool written = copier.Copy(stored, [&](const uint8_t* bytes, size_t length) {
            return data.Write(bytes, length);
        });
        if (!written) return Fail(error, L"Could not create .hed/.dat pair.");
        offset += stored.length;
        return true;
    };
    for (const EntrySource& entry : entries) {
        if (!store(entry.source, index)) return false;
    }
    std::vector<uint8_t> header;
    // The name block goes through the same store, so the same packing rule applies, but its header
    // lands in its own vector.
    if (!store(MemorySource(names), header)) return false;
    std::copy(header.begin(), header.end(), index.begin());
    // The data file is flushed before the index is written, so the index never names bytes that
    // are not yet durable.
    if (!data.Flush()) return Fail(error, L"Could not create .hed/.dat pair.");
    if (!WriteFileBytes(indexPath, index.data(), index.size())) return Fail(error, L"Could not create .hed/.dat pair.");
    return true;
}
