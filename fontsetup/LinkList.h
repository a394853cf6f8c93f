#pragma once
// Editing of the font-link lists (REG_MULTI_SZ values of the SystemLink key). Parsing is
// strict: a value that is not a well-formed list is refused, never rewritten.
#include <string>
#include <vector>

#include "fontsetup/RegistryValue.h"

// Entries in order; each entry is a non-empty string of UTF-16 code units.
using LinkList = std::vector<std::wstring>;

// The tool's own entry: font file name, a comma, face name.
extern const wchar_t kOwnLinkEntry[];

// Throws Failure for a value that is not an absent value or a well-formed REG_MULTI_SZ.
LinkList ParseLinkList(const RegistryValue& value);
// Each entry and its zero, then the closing zero; an empty list is two zero characters.
RegistryValue SerializeLinkList(const LinkList& list);

// Whether the entry is the own entry, ignoring the case of its (ASCII) letters.
bool IsOwnLink(const std::wstring& entry);
bool HasOwnLink(const LinkList& list);
// Puts the own entry in front unless the list already has it.
void AddOwnLink(LinkList& list);
// The current list without the own entries, unless the list before setup already had one:
// then the entry was not ours and the current list is returned as it is.
LinkList RemoveOwnLinks(const LinkList& current, const LinkList& beforeSetup);
