/*
 * Tests the archive packer and unpacker. Hand-built streams pin exact bytes and failure cases, and
 * round trips unpack the packer's output with the library and with an independent
 * ReferenceDecoder. Random streams and damaged blocks must then get the same verdict and bytes
 * from both decoders. The reference decoder counts dictionary codes it reuses, which lets round
 * trips demand that eviction actually happened.
 */
#include "launcher/archive/ArchiveCodec.h"
#include "launcher/archive/ArchivePacking.h"

#include <gtest/gtest.h>

#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromString(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct UnpackCase {
    const char* name;
    Bytes packed;
    size_t outLength;
    bool succeeds;
    Bytes expected;
};

TEST(ArchiveCodec, UnpacksKnownStreams) {
    const UnpackCase cases[] = {
        {"two literals and a phrase of width 1", {0x30, 0x98, 0xA0}, 4, true, {0x61, 0x62, 0x61, 0x62}},
        {"phrases read with widths 1, 2 and 3", {0x30, 0x98, 0xA9, 0x00}, 8, true, FromString("abababab")},
        {"bytes after the last token are never read", {0x30, 0x98, 0xA0, 0xFF, 0xFF}, 4, true, FromString("abab")},
        {"phrase token overruns the output", {0x30, 0x98, 0xA0}, 3, false, {}},
        {"input ends before the output is full", {0x30, 0x98, 0xA0}, 5, false, {}},
        {"phrase token before any dictionary code", {0x80}, 1, false, {}},
        {"phrase token naming a code not handed out", {0x30, 0x98, 0xB0}, 6, false, {}},
        {"input ends inside a literal", {0x30}, 1, false, {}},
        {"input ends inside a phrase index", {0x30, 0x98, 0x80}, 8, false, {}},
        {"empty input, empty output", {}, 0, true, {}},
        {"empty input, longer output", {}, 1, false, {}},
        {"any token overruns an empty output", {0x30, 0x80}, 0, false, {}},
        {"one literal", {0x30, 0x80}, 1, true, {0x61}},
    };
    for (const UnpackCase& c : cases) {
        // The output keeps its length even on failure. Its contents are compared only when success
        // was both expected and reported, so bytes written before a failure go unchecked.
        Bytes out(c.outLength, 0xEE);
        bool succeeded = UnpackArchiveData(c.packed, out);
        EXPECT_EQ(succeeded, c.succeeds) << c.name;
        EXPECT_EQ(out.size(), c.outLength) << c.name;
        if (c.succeeds && succeeded) {
            EXPECT_EQ(out, c.expected) << c.name;
        }
    }
}

TEST(ArchiveCodec, PacksTheKnownStream) {
    EXPECT_EQ(PackArchiveData(FromString("abab")), (Bytes{0x30, 0x98, 0xA0}));
    EXPECT_EQ(PackArchiveData(FromString("abababab")), (Bytes{0x30, 0x98, 0xA9, 0x00}));
    // An empty input packs to an empty stream, which unpacks only into an empty output, as the
    // known cases show.
    EXPECT_TRUE(PackArchiveData(Bytes{}).empty());
}

// A second, deliberately plain decoder written from the format's description (phrases as
// strings, children in ordered vectors, recency in a std::list), used to check the packer's
// output independently of the dictionary code that the packer and unpacker share.
class ReferenceDecoder {
public:
    // Counts codes reused after the dictionary filled; round-trip cases require a minimum.
    size_t replacements = 0;

    // The dictionary lives in members, so each instance decodes one stream. Each token is a flag
    // bit, then either an 8-bit literal (flag 0) or a phrase index of width_ bits (flag 1).
    // Decoding succeeds only when the output is filled exactly.
    bool Decode(const Bytes& packed, Bytes& out) {
        size_t bit = 0;
        // Reads bits most significant first. When fewer than count bits remain it fails without
        // consuming any.
        auto read = [&](int count, uint32_t& value) {
            if (bit + count > packed.size() * 8) return false;
            value = 0;
            for (int i = 0; i < count; ++i, ++bit) value = (value << 1) | ((packed[bit / 8] >> (7 - bit % 8)) & 1);
            return true;
        };
        size_t written = 0;
        int previous = -1;
        for (;;) {
            if (bit == packed.size() * 8) return written == out.size();
            // The width grows before each token. It starts at 1 bit with threshold 2. Once 2 codes
            // are handed out (next_ 258) it becomes 2 bits with threshold 4, and after 4 codes 3
            // bits. It stops at 13 bits, which covers indices 0 to 7935.
            if (next_ - 256 >= threshold_ && width_ < 13) {
                ++width_;
                threshold_ *= 2;
            }
            uint32_t flag = 0, value = 0;
            // The result is ignored. If no bit remains, flag stays 0 and the literal read then
            // fails.
            read(1, flag);
            int code;
            std::string phrase;
            if (flag == 0) {
                if (!read(8, value)) return false;
                code = static_cast<int>(value);
                phrase = std::string(1, static_cast<char>(value));
            } else {
                if (!read(width_, value)) return false;
                code = static_cast<int>(value) + 256;
                // An index at or past next_ names a code not yet handed out, so a phrase token
                // before any code always fails.
                if (static_cast<uint32_t>(code) >= next_) return false;
                // Walks up to the literal root, prepending bytes. Each code is touched leaf first,
                // so ancestors end up more recent than their descendants.
                for (int walk = code; walk >= 256; walk = codes_[walk].parent) {
                    phrase.insert(phrase.begin(), static_cast<char>(codes_[walk].byte));
                    Touch(walk);
                }
                int root = code;
                while (root >= 256) root = codes_[root].parent;
                phrase.insert(phrase.begin(), static_cast<char>(root));
            }
            // An overrunning token fails before anything is copied.
            if (written + phrase.size() > out.size()) return false;
            std::copy(phrase.begin(), phrase.end(), out.begin() + written);
            written += phrase.size();
            if (written == out.size()) return true;
            // The first token only becomes previous. Each later token extends the previous
            // phrase's path with the current phrase's bytes.
            if (previous >= 0) Update(previous, previousPhrase_.size(), phrase);
            previous = code;
            previousPhrase_ = phrase;
        }
    }

private:
    // A dictionary node holds its last byte, its parent (a code, or a literal 0-255), its children
    // and its position in recency_.
    struct Code {
        uint8_t byte = 0;
        int parent = -1;
        std::vector<int> children;  // first child first
        std::list<int>::iterator place;
    };

    // Moves the code to the back, making it most recent; the front is replaced next.
    void Touch(int code) {
        recency_.erase(codes_[code].place);
        codes_[code].place = recency_.insert(recency_.end(), code);
    }

    // Literals 0-255 have no Code entry of their own, so their children are kept in
    // literalChildren_.
    std::vector<int>& ChildrenOf(int node) { return node < 256 ? literalChildren_[node] : codes_[node].children; }

    // For each byte of phrase, follows a matching child or adds one. The dictionary thus gains the
    // previous phrase extended by each prefix of the current one.
    void Update(int node, size_t previousLength, const std::string& phrase) {
        for (size_t i = 0; i < phrase.size(); ++i) {
            // Phrases are capped at 100 bytes. With a previous length of 98, codes of length 99
            // and 100 are added, then the update stops.
            if (previousLength + i >= 100) return;
            uint8_t c = static_cast<uint8_t>(phrase[i]);
            int found = -1;
            // There is no break, so if several children share the byte, the last one in the vector
            // wins.
            for (int child : ChildrenOf(node)) {
                if (codes_[child].byte == c) found = child;
            }
            if (found >= 0) {
                node = found;
                continue;
            }
            int code;
            // Codes 256 to 8191 are handed out in order until they run out.
            if (next_ < 8192) {
                code = static_cast<int>(next_++);
            } else {
                // Once full, the least recent code is reused. Updating stops when the list is
                // empty or its front is the node being extended.
                if (recency_.empty() || recency_.front() == node) return;
                code = recency_.front();
                recency_.pop_front();
                // The reused code is detached from its old parent's child list. It is expected to
                // be a leaf, and the EXPECT reports a replaced code that still has children.
                std::vector<int>& siblings = ChildrenOf(codes_[code].parent);
                siblings.erase(std::find(siblings.begin(), siblings.end(), code));
                EXPECT_TRUE(codes_[code].children.empty()) << "replaced a code with children";
                ++replacements;
            }
            codes_[code].byte = c;
            codes_[code].parent = node;
            codes_[code].children.clear();
            ChildrenOf(node).insert(ChildrenOf(node).begin(), code);
            // A new child goes just before its parent in recency, so it is less recent than the
            // parent and replaced before it. Children of literals go to the back.
            codes_[code].place = node >= 256 ? recency_.insert(codes_[node].place, code) : recency_.insert(recency_.end(), code);
            node = code;
        }
    }

    // Indexed by code up to 8191; entries below 256 stay unused.
    std::vector<Code> codes_ = std::vector<Code>(8192);
    std::vector<std::vector<int>> literalChildren_ = std::vector<std::vector<int>>(256);
    std::list<int> recency_;
    // The next code to hand out, starting right after the 256 literals.
    uint32_t next_ = 256;
    int width_ = 1;
    uint32_t threshold_ = 2;
    std::string previousPhrase_;
};

// Deterministic per seed, taking the low 8 bits of each draw.
Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// Text made of a few hundred words in random order: enough distinct phrases to hand out
// every code and keep replacing the least recently used ones.
Bytes WordSoup(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::string> words;
    // 400 words of 2 to 10 lowercase letters each.
    for (int i = 0; i < 400; ++i) {
        std::string word;
        size_t length = 2 + random() % 9;
        for (size_t j = 0; j < length; ++j) word.push_back(static_cast<char>('a' + random() % 26));
        words.push_back(word);
    }
    Bytes bytes;
    while (bytes.size() < size) {
        const std::string& word = words[random() % words.size()];
        bytes.insert(bytes.end(), word.begin(), word.end());
        // About one word in seven is followed by a newline, the rest by a space.
        bytes.push_back(random() % 7 == 0 ? '\n' : ' ');
    }
    // Truncation may cut the last word short.
    bytes.resize(size);
    return bytes;
}

// A header plus CRLF-ended rows whose columns repeat with short periods: level every 60 rows and
// one of two descriptions by i % 3.
Bytes CsvTable(size_t rows) {
    std::string text = "id,name,level,price,description\r\n";
    for (size_t i = 0; i < rows; ++i) {
        text += std::to_string(i) + ",item_" + std::to_string(i * 7 % 1000) + "," + std::to_string(i % 60) + "," +
                std::to_string(i * 13 % 9999) + ",\"A sturdy item of the " + (i % 3 ? "northern" : "southern") +
                " smiths\"\r\n";
    }
    return FromString(text);
}

struct RoundTripCase {
    const char* name;
    Bytes input;
    double maxRatio;  // packed size / input size must stay below this (0: no bound)
    // The fewest code reuses the reference decoder must count for this case.
    size_t minReplacements;
};

TEST(ArchiveCodec, UnpackOfPackGivesTheInputBack) {
    Bytes everyByte(256);
    for (int i = 0; i < 256; ++i) everyByte[i] = static_cast<uint8_t>(i);
    // 300,000 copies of 0x41, which must pack to under 2 percent, that is under 6,000 bytes.
    Bytes longRun(300'000, 0x41);
    Bytes repeatedBlock;
    Bytes block = RandomBytes(5000, 7);
    // Forty copies of one 5,000-byte random block; only the repetition lets it pack below half.
    for (int i = 0; i < 40; ++i) repeatedBlock.insert(repeatedBlock.end(), block.begin(), block.end());
    const RoundTripCase cases[] = {
        {"empty", {}, 0, 0},
        {"one byte", {0x00}, 0, 0},
        {"two bytes", FromString("ab"), 0, 0},
        {"every byte value once", everyByte, 0, 0},
        {"every byte value, twice", [&] { Bytes b = everyByte; b.insert(b.end(), everyByte.begin(), everyByte.end()); return b; }(), 0, 0},
        {"random bytes", RandomBytes(200'000, 1), 0, 0},
        {"a long run of one byte", longRun, 0.02, 0},
        {"a csv table", CsvTable(20'000), 0.45, 1},
        {"a block repeated", repeatedBlock, 0.5, 0},
        {"word soup", WordSoup(1'500'000, 3), 0.6, 100'000},
    };
    for (const RoundTripCase& c : cases) {
        Bytes packed = PackArchiveData(c.input);
        Bytes out(c.input.size());
        // The first case that fails to unpack stops the test, since its output would be
        // meaningless.
        ASSERT_TRUE(UnpackArchiveData(packed, out)) << c.name;
        EXPECT_TRUE(out == c.input) << c.name;
        ReferenceDecoder reference;
        Bytes referenceOut(c.input.size());
        // The reference decoder shares no dictionary code with the packer, so it checks the
        // packer's output independently.
        EXPECT_TRUE(reference.Decode(packed, referenceOut)) << c.name;
        EXPECT_TRUE(referenceOut == c.input) << c.name;
        EXPECT_GE(reference.replacements, c.minReplacements) << c.name;
        if (c.maxRatio > 0) {
            EXPECT_LT(static_cast<double>(packed.size()), c.maxRatio * static_cast<double>(c.input.size())) << c.name;
        }
        // A longer buffer is never filled: the stream ends first.
        Bytes longer(c.input.size() + 1);
        EXPECT_FALSE(UnpackArchiveData(packed, longer)) << c.name;
    }
}

// Random streams decoded by both decoders must agree on success and on the bytes.
TEST(ArchiveCodec, AgreesWithThePlainDecoderOnArbitraryStreams) {
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        // Stream lengths run from 1 to 64 bytes, seeded by round so each round is reproducible.
        Bytes packed = RandomBytes(1 + random() % 64, static_cast<uint32_t>(round));
        // Streams that start with literals get further before they fail.
        for (size_t i = 0; i < packed.size(); i += 3) packed[i] &= 0x7F;
        // Output lengths run from 0 to 119; short ones give some random streams a chance to
        // succeed.
        size_t length = random() % 120;
        Bytes out(length), referenceOut(length);
        ReferenceDecoder reference;
        bool succeeded = UnpackArchiveData(packed, out);
        // Both decoders must agree on success; their bytes are compared only when both succeeded.
        ASSERT_EQ(succeeded, reference.Decode(packed, referenceOut)) << round;
        if (succeeded) {
            EXPECT_EQ(out, referenceOut) << round;
        }
    }
}

// Damaged packed blocks of a size that keeps replacing codes: the decoders agree on what
// the damage turns into, including phrase tokens that name replaced codes.
TEST(ArchiveCodec, AgreesWithThePlainDecoderOnDamagedBlocks) {
    const Bytes input = WordSoup(150'000, 5);
    const Bytes packed = PackArchiveData(input);
    std::mt19937 random(13);
    int decoded = 0;
    for (int round = 0; round < 12; ++round) {
        Bytes damaged = packed;
        // Picks a bit in the second half of the stream: for a 1,000-byte stream, a bit from 4000
        // to 7999, so a byte from 500 to 999.
        size_t bit = packed.size() * 4 + random() % (packed.size() * 4);
        // 0x80 >> (bit % 8) flips the same most-significant-first bit that the decoders read at
        // that position.
        damaged[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
        Bytes out(input.size()), referenceOut(input.size());
        ReferenceDecoder reference;
        bool succeeded = UnpackArchiveData(damaged, out);
        ASSERT_EQ(succeeded, reference.Decode(damaged, referenceOut)) << round;
        if (succeeded) {
            ++decoded;
            EXPECT_TRUE(out == referenceOut) << round;
            // A damaged block that still decodes must not reproduce the original input.
            EXPECT_FALSE(out == input) << round;
        }
    }
    // A damaged block usually still fills its length: the format has no checksum.
    EXPECT_GT(decoded, 0);
}

}  // namespace
