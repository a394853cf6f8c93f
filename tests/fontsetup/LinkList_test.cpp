/*
 * Tests how the font-link registry value is read and written, and how the tool's own entry is
 * found, added and removed. A stored list is a type 7 value of zero-terminated UTF-16 strings
 * followed by one more zero unit. The table-driven test parses each case and either checks the
 * Failure message or checks the entries, their serialized units and a parse of the serialized
 * value. The later tests check case-insensitive matching of the own entry, its insertion at the
 * front, and its removal against the list held before setup.
 */
#include "fontsetup/LinkList.h"

#include <gtest/gtest.h>

#include "fontsetup/Failure.h"

namespace {

// A value whose data are the UTF-16 units of text (L'\0' for the zero character).
RegistryValue Units(uint32_t type, const std::wstring& text) {
    RegistryValue value;
    value.type = type;
    // Each UTF-16 unit becomes two bytes, low byte first, so 'a' is stored as {'a', 0}.
    AppendUtf16(value.data, text);
    return value;
}

RegistryValue Bytes(uint32_t type, std::vector<uint8_t> data) { return RegistryValue{type, std::move(data)}; }

// Returns "<parsed>" when nothing throws, so a case that should fail but parses shows a readable
// mismatch.
std::wstring ParseError(const RegistryValue& value) {
    try {
        ParseLinkList(value);
    } catch (const Failure& failure) {
        return failure.Message();
    }
    return L"<parsed>";
}

const wchar_t kFormat[] = L"Unexpected FontLink registry format; refusing to overwrite it.";
const wchar_t kUnterminated[] = L"Unterminated FontLink registry value.";
const wchar_t kAmbiguous[] = L"Ambiguous FontLink registry value.";

struct ParseCase {
    const char* name;
    RegistryValue value;
    LinkList entries;          // when error is empty
    std::wstring serialized;   // the units SerializeLinkList gives for entries
    // Holds the expected Failure message; an empty string marks a case that must parse.
    std::wstring error;
};

// The characters of a literal, embedded zeros included.
template <size_t N>
std::wstring Z(const wchar_t (&text)[N]) {
    // N - 1 drops only the literal's own terminator, and the (pointer, length) constructor keeps
    // embedded zeros; Z(L"a\0\0") has N = 4 and gives the three units a, 0, 0.
    return std::wstring(text, N - 1);
}

TEST(LinkList, ParsesAndSerializesTheStoredForm) {
    // Extra trailing zeros and a default-constructed value both parse but serialize to the
    // canonical form. A list without its final double zero, an empty string before the end, a type
    // other than 7, or a byte count that is odd or below four is refused.
    const ParseCase cases[] = {
        {"two entries", Units(7, Z(L"a\0b\0\0")), {L"a", L"b"}, Z(L"a\0b\0\0"), L""},
        {"empty list", Units(7, Z(L"\0\0")), {}, Z(L"\0\0"), L""},
        {"absent value", RegistryValue(), {}, Z(L"\0\0"), L""},
        {"extra trailing zeros", Units(7, Z(L"a\0b\0\0\0\0")), {L"a", L"b"}, Z(L"a\0b\0\0"), L""},
        {"only zeros", Units(7, Z(L"\0\0\0\0")), {}, Z(L"\0\0"), L""},
        {"real entries", Units(7, Z(L"MINGLIU.TTC,MingLiU\0SIMSUN.TTC,SimSun\0\0")),
         {L"MINGLIU.TTC,MingLiU", L"SIMSUN.TTC,SimSun"}, Z(L"MINGLIU.TTC,MingLiU\0SIMSUN.TTC,SimSun\0\0"), L""},
        {"non-ASCII entry", Units(7, Z(L"\x0E01\xAC00.ttf,\x0E01\0\0")), {L"\x0E01\xAC00.ttf,\x0E01"},
         Z(L"\x0E01\xAC00.ttf,\x0E01\0\0"), L""},
        {"single final zero", Units(7, Z(L"a\0b\0")), {}, L"", kUnterminated},
        {"no zero at all", Units(7, L"ab"), {}, L"", kUnterminated},
        {"zero then letter", Units(7, Z(L"a\0\0b")), {}, L"", kUnterminated},
        {"empty string inside", Units(7, Z(L"a\0\0b\0\0")), {}, L"", kAmbiguous},
        {"leading empty string", Units(7, Z(L"\0a\0\0")), {}, L"", kAmbiguous},
        {"plain string type", Units(1, Z(L"a\0\0")), {}, L"", kFormat},
        {"binary type", Units(3, Z(L"a\0\0")), {}, L"", kFormat},
        {"three bytes", Bytes(7, {0, 0, 0}), {}, L"", kFormat},
        {"five bytes", Bytes(7, {'a', 0, 0, 0, 0}), {}, L"", kFormat},
        {"two bytes", Bytes(7, {0, 0}), {}, L"", kFormat},
        {"no bytes", Bytes(7, {}), {}, L"", kFormat},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.error.empty()) {
            EXPECT_EQ(ParseError(c.value), c.error);
            continue;
        }
        LinkList entries = ParseLinkList(c.value);
        EXPECT_EQ(entries, c.entries);
        // Serialization always yields a type 7 value, even when the parsed value was absent.
        EXPECT_EQ(SerializeLinkList(entries), Units(7, c.serialized));
        EXPECT_EQ(ParseLinkList(SerializeLinkList(entries)), entries);
    }
}

TEST(LinkList, SerializedEmptyListIsFourZeroBytes) {
    // An empty list is two zero units, which is four bytes; one entry adds its characters and
    // their terminator.
    EXPECT_EQ(SerializeLinkList({}), Bytes(7, {0, 0, 0, 0}));
    EXPECT_EQ(SerializeLinkList({L"a"}), Bytes(7, {'a', 0, 0, 0, 0, 0}));
}

TEST(LinkList, OwnEntryIsRecognisedIgnoringLetterCase) {
    EXPECT_TRUE(IsOwnLink(L"VarkonRYNUnicode.ttf,Varkon RYN Unicode"));
    EXPECT_TRUE(IsOwnLink(L"varkonrynunicode.ttf,varkon ryn unicode"));
    EXPECT_TRUE(IsOwnLink(L"VARKONRYNUNICODE.TTF,VARKON RYN UNICODE"));
    // The whole entry must match: a trailing space, a missing font name or a ';' separator all
    // fail.
    EXPECT_FALSE(IsOwnLink(L"VarkonRYNUnicode.ttf,Varkon RYN Unicode "));
    EXPECT_FALSE(IsOwnLink(L"VarkonRYNUnicode.ttf"));
    EXPECT_FALSE(IsOwnLink(L"VarkonRYNUnicode.ttf;Varkon RYN Unicode"));
    EXPECT_FALSE(HasOwnLink({}));
    EXPECT_TRUE(HasOwnLink({L"a", L"VARKONrynunicode.TTF,Varkon RYN Unicode"}));
}

TEST(LinkList, AddOwnLinkPutsTheEntryFirstOnce) {
    LinkList list = {L"MINGLIU.TTC,MingLiU", L"SIMSUN.TTC,SimSun"};
    // The entry goes first, ahead of the existing links.
    AddOwnLink(list);
    EXPECT_EQ(list, (LinkList{kOwnLinkEntry, L"MINGLIU.TTC,MingLiU", L"SIMSUN.TTC,SimSun"}));
    AddOwnLink(list);
    EXPECT_EQ(list.size(), 3u);

    LinkList lowerCase = {L"a", L"varkonrynunicode.ttf,varkon ryn unicode"};
    AddOwnLink(lowerCase);
    // A differently cased copy already counts as present, so nothing is added and its position is
    // kept.
    EXPECT_EQ(lowerCase, (LinkList{L"a", L"varkonrynunicode.ttf,varkon ryn unicode"}));

    LinkList empty;
    AddOwnLink(empty);
    EXPECT_EQ(empty, LinkList{kOwnLinkEntry});
}

TEST(LinkList, RemoveOwnLinksTakesEveryCopyUnlessItWasThereBefore) {
    const LinkList current = {kOwnLinkEntry, L"a", L"VARKONRYNUNICODE.TTF,VARKON RYN UNICODE", L"b", L"c"};
    // Every copy of the own entry goes, in any letter case, when the earlier list held none; other
    // entries keep their order.
    EXPECT_EQ(RemoveOwnLinks(current, {L"a", L"b"}), (LinkList{L"a", L"b", L"c"}));
    EXPECT_EQ(RemoveOwnLinks(current, {}), (LinkList{L"a", L"b", L"c"}));
    // When the earlier list already held the entry, the current list comes back unchanged.
    EXPECT_EQ(RemoveOwnLinks(current, {L"a", L"varkonrynunicode.ttf,varkon ryn unicode"}), current);
    EXPECT_EQ(RemoveOwnLinks({kOwnLinkEntry}, {}), LinkList{});
}

}  // namespace
