/*
 * Parses, edits and writes back REG_MULTI_SZ font-link values held as little-endian UTF-16 bytes.
 * ParseLinkList refuses anything it cannot read exactly one way. AddOwnLink and RemoveOwnLinks
 * edit the parsed list, and SerializeLinkList writes it in the layout the parser accepts.
 */
#include "fontsetup/LinkList.h"

#include <algorithm>
#include <cstdint>

#include "fontsetup/Failure.h"

const wchar_t kOwnLinkEntry[] = L"VarkonRYNUnicode.ttf,Varkon RYN Unicode";

namespace {

const wchar_t kUnexpectedFormat[] = L"Unexpected FontLink registry format; refusing to overwrite it.";
const wchar_t kUnterminated[] = L"Unterminated FontLink registry value.";
const wchar_t kAmbiguous[] = L"Ambiguous FontLink registry value.";

wchar_t FoldAsciiCase(wchar_t character) {
    return (character >= L'A' && character <= L'Z') ? static_cast<wchar_t>(character - L'A' + L'a') : character;
}

}  // namespace

LinkList ParseLinkList(const RegistryValue& value) {
    if (!value.Present()) return {};
    if (value.type != kRegistryMultiString) throw Failure(kUnexpectedFormat);
    const std::vector<uint8_t>& data = value.data;
    // Four bytes, two zero units, is the smallest valid value; an odd byte count cannot hold whole
    // UTF-16 units.
    if (data.size() < 4 || data.size() % 2 != 0) throw Failure(kUnexpectedFormat);

    const size_t count = data.size() / 2;
    auto unit = [&data](size_t index) -> wchar_t {
        // Bytes 41 00 give the unit 0x0041.
        return static_cast<wchar_t>(data[2 * index] | (data[2 * index + 1] << 8));
    };
    // Both last units must be zero: the bytes 61 00 00 00 hold "a" and one zero, and are refused.
    if (unit(count - 1) != 0 || unit(count - 2) != 0) throw Failure(kUnterminated);

    LinkList list;
    size_t position = 0;
    // The inner loop always stops, because the two final zero units bound it; the outer loop ends
    // at the first empty string.
    while (position < count && unit(position) != 0) {
        std::wstring entry;
        for (; unit(position) != 0; ++position) entry.push_back(unit(position));
        list.push_back(std::move(entry));
        ++position;
    }
    // An empty string followed by more entries would end the list early for one reader
    // and not for another; such a value is not ours to reinterpret.
    for (; position < count; ++position) {
        if (unit(position) != 0) throw Failure(kAmbiguous);
    }
    return list;
}

RegistryValue SerializeLinkList(const LinkList& list) {
    RegistryValue value;
    value.type = kRegistryMultiString;
    const std::wstring zero(1, L'\0');
    for (const std::wstring& entry : list) {
        AppendUtf16(value.data, entry);
        AppendUtf16(value.data, zero);
    }
    AppendUtf16(value.data, zero);
    // An empty list gets a second zero, making four bytes, the smallest size the parser accepts.
    if (list.empty()) AppendUtf16(value.data, zero);
    return value;
}

bool IsOwnLink(const std::wstring& entry) {
    const std::wstring own = kOwnLinkEntry;
    if (entry.size() != own.size()) return false;
    for (size_t i = 0; i < own.size(); ++i) {
        // Only ASCII letters fold, so the result does not depend on the locale.
        if (FoldAsciiCase(entry[i]) != FoldAsciiCase(own[i])) return false;
    }
    return true;
}

bool HasOwnLink(const LinkList& list) { return std::any_of(list.begin(), list.end(), IsOwnLink); }

void AddOwnLink(LinkList& list) {
    if (!HasOwnLink(list)) list.insert(list.begin(), kOwnLinkEntry);
}

LinkList RemoveOwnLinks(const LinkList& current, const LinkList& beforeSetup) {
    // Otherwise every copy in any letter case is removed, not just the first.
    if (HasOwnLink(beforeSetup)) return current;
    LinkList result;
    for (const std::wstring& entry : current) {
        if (!IsOwnLink(entry)) result.push_back(entry);
    }
    return result;
}
