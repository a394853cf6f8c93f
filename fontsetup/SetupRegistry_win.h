#pragma once
// Registry access of the font setup tool. Every key is opened with the same access: read,
// set values, create subkeys, in the 64-bit view even though the tool is a 32-bit program.
#include <windows.h>

#include <string>

#include "common/Handles_win.h"
#include "fontsetup/RegistryValue.h"

constexpr REGSAM kSetupKeyAccess = 0x2011F;
static_assert(kSetupKeyAccess == (KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_WOW64_64KEY),
              "the setup key access");

// Values above this size are refused rather than read.
constexpr DWORD kMaximumSettingBytes = 1048576;

// The value, or an absent value when the key handle is null or the value does not exist.
RegistryValue ReadRegistryValue(HKEY key, const std::wstring& name);
// Sets a present value; deletes the value for an absent one ("not found" is success).
void WriteRegistryValue(HKEY key, const std::wstring& name, const RegistryValue& value);

// Opens an existing key; an empty handle when it does not exist. Other errors throw
// Failure with errorMessage and the Windows code.
UniqueRegistryKey OpenSetupKey(HKEY root, const std::wstring& path, const std::wstring& errorMessage);
// Opens or creates the key; errors throw Failure with errorMessage and the code.
UniqueRegistryKey CreateSetupKey(HKEY root, const std::wstring& path, const std::wstring& errorMessage);
// Writes the key's changes to disk; errors throw Failure with errorMessage and the code.
void FlushSetupKey(HKEY key, const std::wstring& errorMessage);

// Windows error codes as the signed number ThrowIfWin32Error prints.
inline int32_t SignedCode(DWORD code) { return static_cast<int32_t>(code); }
inline int32_t SignedCode(LONG code) { return static_cast<int32_t>(code); }
