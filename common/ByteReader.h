/*
 * Reads little-endian integers and runs of bytes from a borrowed buffer, with a position that
 * moves only when a read succeeds; the Append functions write the same encoding into a vector. The
 * reader never owns the bytes, so the buffer or vector must outlive it and must not be reallocated
 * while it is in use.
 */
#pragma once
// Bounds-checked little-endian reading of a byte buffer. Every read reports a short
// buffer by returning false and leaves the position unchanged, so that no format parser
// ever reads a zero that was not in the data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit ByteReader(const std::vector<uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}

    size_t Position() const { return position_; }
    // Cannot underflow, since Skip, Seek and every read keep position_ at or below size_.
    size_t Remaining() const { return size_ - position_; }
    bool AtEnd() const { return position_ == size_; }

    bool Skip(size_t count) {
        if (count > Remaining()) return false;
        position_ += count;
        return true;
    }
    // Seeking to size_ itself is allowed and leaves the reader at its end.
    bool Seek(size_t position) {
        if (position > size_) return false;
        position_ = position;
        return true;
    }

    bool ReadU8(uint8_t& value) { return ReadLittleEndian(value); }
    bool ReadU16(uint16_t& value) { return ReadLittleEndian(value); }
    bool ReadU32(uint32_t& value) { return ReadLittleEndian(value); }
    bool ReadU64(uint64_t& value) { return ReadLittleEndian(value); }
    // The four bytes are taken as two's complement: FF FF FF FF reads as -1.
    bool ReadI32(int32_t& value) {
        uint32_t raw;
        if (!ReadU32(raw)) return false;
        value = static_cast<int32_t>(raw);
        return true;
    }

    bool ReadBytes(size_t count, std::vector<uint8_t>& out) {
        if (count > Remaining()) return false;
        out.assign(data_ + position_, data_ + position_ + count);
        position_ += count;
        return true;
    }
    bool ReadBytes(size_t count, std::string& out) {
        if (count > Remaining()) return false;
        out.assign(reinterpret_cast<const char*>(data_ + position_), count);
        position_ += count;
        return true;
    }
    // A view of the next count bytes without copying them.
    const uint8_t* Take(size_t count) {
        if (count > Remaining()) return nullptr;
        const uint8_t* start = data_ + position_;
        position_ += count;
        return start;
    }

private:
    template <typename T>
    bool ReadLittleEndian(T& value) {
        if (sizeof(T) > Remaining()) return false;
        T result = 0;
        // Byte i goes to bits 8*i upward, so the bytes 34 12 read as a uint16_t give 0x1234.
        for (size_t i = 0; i < sizeof(T); ++i) result |= static_cast<T>(static_cast<T>(data_[position_ + i]) << (8 * i));
        value = result;
        position_ += sizeof(T);
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// The writing direction, for the writers of the same formats.
inline void AppendU8(std::vector<uint8_t>& out, uint8_t value) { out.push_back(value); }
inline void AppendU16(std::vector<uint8_t>& out, uint16_t value) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline void AppendU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline void AppendU64(std::vector<uint8_t>& out, uint64_t value) {
    // The low 32 bits go first, which is the order ReadU64 expects.
    AppendU32(out, static_cast<uint32_t>(value));
    AppendU32(out, static_cast<uint32_t>(value >> 32));
}
inline void AppendBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}
