/*
 * Decodes the archive codec's token stream. A BitReader yields MSB-first bit fields; each token is
 * a one-bit flag followed by either an 8-bit literal or a dictionary index of the current width.
 * The dictionary writes phrases into the output and learns from each pair of consecutive tokens.
 */
#include "launcher/archive/ArchiveCodec.h"

#include <memory>

#include "launcher/archive/ArchiveDictionary.h"

namespace {

using namespace archive_dictionary;

// Most significant bit first, within each byte and within each value.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), end_(data + size) {}

    bool Read(uint32_t count, uint32_t& value) {
        // Refill loads whole bytes while at most 56 bits are held, so one refill can hold up to
        // 64. A fresh reader reading 1 bit loads 8 bytes and takes the top bit.
        if (available_ < count) {
            Refill();
            if (available_ < count) return false;
        }
        available_ -= count;
        value = static_cast<uint32_t>(bits_ >> available_) & ((1u << count) - 1);
        return true;
    }

    bool Empty() {
        if (available_ == 0) Refill();
        return available_ == 0;
    }

private:
    void Refill() {
        while (available_ <= 56 && data_ != end_) {
            bits_ = (bits_ << 8) | *data_++;
            available_ += 8;
        }
    }

    const uint8_t* data_;
    const uint8_t* end_;
    uint64_t bits_ = 0;
    uint32_t available_ = 0;
};

}  // namespace

bool UnpackArchiveData(const uint8_t* packed, size_t packedSize, uint8_t* out, size_t outSize) {
    auto dictionary = std::make_unique<Dictionary>();
    BitReader reader(packed, packedSize);
    size_t written = 0;
    uint32_t previousCode = kNoCode;
    for (;;) {
        // The stream may end only when the output is exactly full; leftover space returns false.
        if (reader.Empty()) return written == outSize;
        // The width is stepped before each token is read.
        dictionary->StepWidth();
        uint32_t flag = 0;
        reader.Read(1, flag);
        uint32_t code = 0;
        size_t length = 1;
        if (flag == 0) {
            if (!reader.Read(8, code)) return false;
            if (outSize - written < 1) return false;
            out[written] = static_cast<uint8_t>(code);
        } else {
            uint32_t index = 0;
            if (!reader.Read(dictionary->Width(), index)) return false;
            // Indices count from the first phrase code; a code not yet defined fails.
            code = index + kLiteralCodes;
            if (code >= dictionary->NextCode()) return false;
            length = dictionary->Length(code);
            if (outSize - written < length) return false;
            // Length is checked against the remaining space before the phrase is produced.
            dictionary->ProducePhrase(code, out + written + length);
        }
        const uint8_t* phrase = out + written;
        written += length;
        // Filling the output ends decoding before the update, so the last token adds nothing.
        if (written == outSize) return true;
        // The first token has no predecessor; from the second on, the previous code and the bytes
        // just written update the dictionary.
        if (previousCode != kNoCode) dictionary->Update(previousCode, phrase, length);
        previousCode = code;
    }
}

bool UnpackArchiveData(const std::vector<uint8_t>& packed, std::vector<uint8_t>& out) {
    return UnpackArchiveData(packed.data(), packed.size(), out.data(), out.size());
}
