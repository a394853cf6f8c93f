#pragma once
// What the legacy patch reader (LegacyCab.cpp) and the publishers' writer
// (LegacyCabWriter.cpp) share: the key derivation, the cipher, the record kinds of the
// serialized graph and the rule for entry names.
#include <mbedtls/aes.h>
#include <mbedtls/platform_util.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace legacy_cab {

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

// Key material that is wiped however its owner's scope is left.
struct KeyMaterial {
    uint8_t bytes[kKeyMaterialLength] = {};
    ~KeyMaterial() { Wipe(); }
    void Wipe() { mbedtls_platform_zeroize(bytes, sizeof bytes); }
    const uint8_t* Key() const { return bytes; }
    const uint8_t* InitialVector() const { return bytes + kKeyLength; }
};

// PBKDF2 over the fixed password and the patch's salt (kSaltLength bytes); on failure the
// material is wiped.
bool DeriveKeyMaterial(const uint8_t* salt, KeyMaterial& material);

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

// Whether a string may name an archive entry: a plain printable ASCII file name with an
// extension and no folder part.
bool IsEntryName(const uint8_t* bytes, size_t length);

}  // namespace legacy_cab
