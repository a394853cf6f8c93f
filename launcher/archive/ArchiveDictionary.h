#pragma once
// The dictionary of the archive codec, which the unpacker (ArchiveCodec.cpp) and the
// publishers' packer (ArchivePacking.cpp) keep in step token by token.
#include <cstddef>
#include <cstdint>

namespace archive_dictionary {

constexpr uint32_t kLiteralCodes = 256;
constexpr uint32_t kCodeLimit = 8192;
constexpr uint16_t kNoCode = 8192;
constexpr uint32_t kMaxWidth = 13;
constexpr uint32_t kMaxPhraseLength = 100;

// The dictionary both directions keep in step. A dictionary code's phrase is its parent's
// phrase followed by its byte. The children of a code form a doubly linked sibling list; the
// dictionary codes in use form a recency list from the least recently used (head) to the most
// recently used (tail). New codes go in front of their parent and a walk touches a code
// before its ancestors, so every code lies nearer the head than its ancestors: the head never
// has children, and replacing it never cuts a phrase that another code extends.
class Dictionary {
public:
    Dictionary() {
        for (uint32_t code = 0; code < kLiteralCodes; ++code) {
            Node& node = nodes_[code];
            node.byte = static_cast<uint8_t>(code);
            node.length = 1;
            node.parent = kNoCode;
            node.firstChild = kNoCode;
        }
    }

    uint32_t Width() const { return width_; }
    uint32_t NextCode() const { return nextCode_; }
    uint32_t Length(uint32_t code) const { return nodes_[code].length; }

    // Grows the width once when the codes handed out reach the threshold; runs before every token.
    void StepWidth() {
        if (nextCode_ - kLiteralCodes >= threshold_ && width_ < kMaxWidth) {
            ++width_;
            threshold_ *= 2;
        }
    }

    // A code has at most one child per byte, so how children are searched never changes which
    // child is found. The children of the 256 literal codes, the most numerous, sit in a table
    // indexed by parent and byte; those of dictionary codes in sibling lists, where a found
    // child moves to the front, so that the next search for it, which is likely soon, ends at once.
    uint32_t FindChild(uint32_t parent, uint8_t byte) {
        if (parent < kLiteralCodes) {
            uint32_t slot = parent * 256 + byte;
            return (literalChildBits_[slot / 64] >> (slot % 64)) & 1 ? literalChildren_[slot] : kNoCode;
        }
        uint32_t first = nodes_[parent].firstChild;
        for (uint32_t child = first; child != kNoCode; child = nodes_[child].nextSibling) {
            if (nodes_[child].byte != byte) continue;
            if (child != first) {
                UnlinkSibling(child);
                LinkFirstChild(child, parent);
            }
            return child;
        }
        return kNoCode;
    }

    // Writes the phrase of code backwards so that it ends just before end, touching the code
    // and then each dictionary ancestor, as a phrase token does.
    void ProducePhrase(uint32_t code, uint8_t* end) {
        while (code >= kLiteralCodes) {
            const Node& node = nodes_[code];
            *--end = node.byte;
            uint32_t parent = node.parent;
            Touch(code);
            code = parent;
        }
        *--end = static_cast<uint8_t>(code);
    }

    // Touches code and its dictionary ancestors without producing the bytes (the packer's side).
    void TouchPhrase(uint32_t code) {
        while (code >= kLiteralCodes) {
            Touch(code);
            code = nodes_[code].parent;
        }
    }

    // After a token: extends the previous token's phrase by every prefix of the current phrase.
    void Update(uint32_t previousCode, const uint8_t* phrase, size_t length) {
        uint32_t node = previousCode;
        size_t i = 0;
        // Follow the existing children as far as they go.
        for (;; ++i) {
            if (i == length || nodes_[node].length >= kMaxPhraseLength) return;
            uint32_t child = FindChild(node, phrase[i]);
            if (child == kNoCode) break;
            node = child;
        }
        // From the first missing child on every position adds a code: a code just filled has no
        // children, so searching below it would find nothing.
        size_t stop = i + (kMaxPhraseLength - nodes_[node].length);
        if (stop > length) stop = length;
        for (; i < stop; ++i) {
            uint32_t code;
            if (nextCode_ < kCodeLimit) {
                code = nextCode_++;
            } else {
                if (head_ == kNoCode || head_ == node) return;
                code = head_;
                DetachHead();
            }
            uint8_t byte = phrase[i];
            Node& entry = nodes_[code];
            entry.byte = byte;
            entry.length = static_cast<uint8_t>(nodes_[node].length + 1);
            entry.firstChild = kNoCode;
            if (node < kLiteralCodes) {
                entry.parent = static_cast<uint16_t>(node);
                uint32_t slot = node * 256 + byte;
                literalChildren_[slot] = static_cast<uint16_t>(code);
                literalChildBits_[slot / 64] |= uint64_t{1} << (slot % 64);
                Append(code);
            } else {
                LinkFirstChild(code, node);
                InsertBefore(code, node);
            }
            node = code;
        }
    }

private:
    struct Node {
        uint16_t parent;
        uint16_t firstChild;
        uint16_t nextSibling;
        uint16_t previousSibling;
        uint16_t older;  // toward the head of the recency list
        uint16_t newer;  // toward the tail
        uint8_t byte;
        uint8_t length;
        uint16_t unused;  // keeps a node within one cache line
    };

    void LinkFirstChild(uint32_t code, uint32_t parent) {
        Node& node = nodes_[code];
        uint16_t first = nodes_[parent].firstChild;
        node.parent = static_cast<uint16_t>(parent);
        node.previousSibling = kNoCode;
        node.nextSibling = first;
        nodes_[first].previousSibling = static_cast<uint16_t>(code);
        nodes_[parent].firstChild = static_cast<uint16_t>(code);
    }

    void UnlinkSibling(uint32_t code) {
        uint16_t previous = nodes_[code].previousSibling;
        uint16_t next = nodes_[code].nextSibling;
        uint16_t* link = previous != kNoCode ? &nodes_[previous].nextSibling : &nodes_[nodes_[code].parent].firstChild;
        *link = next;
        nodes_[next].previousSibling = previous;
    }

    void Touch(uint32_t code) {
        if (code == tail_) return;
        Unlink(code);
        Append(code);
    }

    void Unlink(uint32_t code) {
        uint16_t older = nodes_[code].older;
        uint16_t newer = nodes_[code].newer;
        if (older != kNoCode) nodes_[older].newer = newer; else head_ = newer;
        if (newer != kNoCode) nodes_[newer].older = older; else tail_ = older;
    }

    void Append(uint32_t code) {
        nodes_[code].older = tail_;
        nodes_[code].newer = kNoCode;
        if (tail_ != kNoCode) nodes_[tail_].newer = static_cast<uint16_t>(code); else head_ = static_cast<uint16_t>(code);
        tail_ = static_cast<uint16_t>(code);
    }

    void InsertBefore(uint32_t code, uint32_t next) {
        uint16_t older = nodes_[next].older;
        nodes_[code].older = older;
        nodes_[code].newer = static_cast<uint16_t>(next);
        nodes_[next].older = static_cast<uint16_t>(code);
        if (older != kNoCode) nodes_[older].newer = static_cast<uint16_t>(code); else head_ = static_cast<uint16_t>(code);
    }

    // Takes the head, a leaf, out of its parent's children and out of the recency list.
    void DetachHead() {
        uint32_t code = head_;
        uint32_t parent = nodes_[code].parent;
        if (parent < kLiteralCodes) {
            uint32_t slot = parent * 256 + nodes_[code].byte;
            literalChildBits_[slot / 64] &= ~(uint64_t{1} << (slot % 64));
        } else {
            UnlinkSibling(code);
        }
        nodes_[code].parent = kNoCode;
        uint16_t newer = nodes_[code].newer;
        head_ = newer;
        if (newer != kNoCode) nodes_[newer].older = kNoCode; else tail_ = kNoCode;
    }

    uint32_t nextCode_ = kLiteralCodes;
    uint32_t width_ = 1;
    uint32_t threshold_ = 2;
    // Wider than the links, so that the compiler need not reload them after every store to a link.
    uint32_t head_ = kNoCode;
    uint32_t tail_ = kNoCode;
    // Dictionary codes get their fields when they are handed out; only literals start filled.
    // The spare node at index kNoCode absorbs the sibling links written for a missing neighbour,
    // which spares the unpredictable branches that testing for one would cost.
    Node nodes_[kCodeLimit + 1];
    uint64_t literalChildBits_[kLiteralCodes * 256 / 64] = {};
    uint16_t literalChildren_[kLiteralCodes * 256];  // valid where the bit is set
};

}  // namespace archive_dictionary
