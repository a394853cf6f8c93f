#include "launcher/archive/ArchivePacking.h"

#include <memory>

#include "launcher/archive/ArchiveDictionary.h"

namespace {

using namespace archive_dictionary;

// Most significant bit first, within each byte and within each value, as the unpacker reads.
class BitWriter {
public:
    void Write(uint32_t count, uint32_t value) {
        for (uint32_t bit = count; bit-- > 0;) {
            current_ = static_cast<uint8_t>((current_ << 1) | ((value >> bit) & 1));
            if (++used_ == 8) {
                bytes_.push_back(current_);
                current_ = 0;
                used_ = 0;
            }
        }
    }

    // Pads the last byte with zero bits; the unpacker stops before reading them.
    std::vector<uint8_t> Finish() {
        if (used_ > 0) bytes_.push_back(static_cast<uint8_t>(current_ << (8 - used_)));
        used_ = 0;
        current_ = 0;
        return std::move(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
    uint8_t current_ = 0;
    uint32_t used_ = 0;
};

}  // namespace

std::vector<uint8_t> PackArchiveData(const uint8_t* data, size_t size) {
    auto dictionary = std::make_unique<Dictionary>();
    BitWriter writer;
    size_t position = 0;
    uint32_t previousCode = kNoCode;
    while (position < size) {
        dictionary->StepWidth();
        // The longest phrase along the dictionary path of the input whose index the current
        // width can carry; codes above the width's reach may still lead to deeper ones that fit.
        uint32_t reach = kLiteralCodes + (1u << dictionary->Width());
        uint32_t best = data[position];
        size_t bestLength = 1;
        uint32_t node = best;
        for (size_t length = 1; position + length < size; ++length) {
            node = dictionary->FindChild(node, data[position + length]);
            if (node == kNoCode) break;
            if (node < reach) {
                best = node;
                bestLength = length + 1;
            }
        }
        if (best < kLiteralCodes) {
            writer.Write(1, 0);
            writer.Write(8, best);
        } else {
            writer.Write(1, 1);
            writer.Write(dictionary->Width(), best - kLiteralCodes);
            dictionary->TouchPhrase(best);
        }
        if (previousCode != kNoCode) dictionary->Update(previousCode, data + position, bestLength);
        previousCode = best;
        position += bestLength;
    }
    return writer.Finish();
}

std::vector<uint8_t> PackArchiveData(const std::vector<uint8_t>& data) { return PackArchiveData(data.data(), data.size()); }
