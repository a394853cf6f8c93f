/*
 * Reads, writes, deletes and flushes registry values and opens or creates keys, turning every
 * Windows error other than "not found" into a Failure. A value is read in two queries, size first
 * and then data, and both reading and writing refuse values above kMaximumSettingBytes.
 */
#include "fontsetup/SetupRegistry_win.h"

#include "fontsetup/Failure.h"

namespace {

const wchar_t kCannotRead[] = L"Cannot read font setting";

}  // namespace

RegistryValue ReadRegistryValue(HKEY key, const std::wstring& name) {
    if (!key) return {};
    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and only learns the type and the size.
    LONG result = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    if (result == ERROR_FILE_NOT_FOUND) return {};
    ThrowIfWin32Error(SignedCode(result), kCannotRead);
    if (size > kMaximumSettingBytes) throw Failure(L"Unexpected oversized font setting; nothing was overwritten.");

    RegistryValue value;
    value.data.resize(size);
    // If the value grew between the two queries, the second query fails with ERROR_MORE_DATA and
    // throws. If it shrank, the vector is cut to the bytes actually read.
    DWORD read = size;
    result = RegQueryValueExW(key, name.c_str(), nullptr, &type, value.data.empty() ? nullptr : value.data.data(),
                              &read);
    ThrowIfWin32Error(SignedCode(result), kCannotRead);
    if (read < value.data.size()) value.data.resize(read);
    value.type = type;
    // REG_NONE shares the absent type number 0, so typeless keeps such a value present.
    value.typeless = type == REG_NONE;
    return value;
}

void WriteRegistryValue(HKEY key, const std::wstring& name, const RegistryValue& value) {
    if (value.Present()) {
        if (value.data.size() > kMaximumSettingBytes) {
            throw Failure(L"Unexpected oversized font setting; nothing was overwritten.");
        }
        LONG result = RegSetValueExW(key, name.c_str(), 0, value.type, value.data.empty() ? nullptr : value.data.data(),
                                     static_cast<DWORD>(value.data.size()));
        ThrowIfWin32Error(SignedCode(result), L"Cannot save font setting");
        return;
    }
    // An absent value means delete. A value that is already gone counts as done, so deleting twice
    // is not an error.
    LONG result = RegDeleteValueW(key, name.c_str());
    if (result == ERROR_FILE_NOT_FOUND) return;
    ThrowIfWin32Error(SignedCode(result), L"Cannot remove owned font setting");
}

UniqueRegistryKey OpenSetupKey(HKEY root, const std::wstring& path, const std::wstring& errorMessage) {
    UniqueRegistryKey key;
    LONG result = RegOpenKeyExW(root, path.c_str(), 0, kSetupKeyAccess, key.put());
    // Only "not found" yields an empty handle, which callers must check before use.
    if (result == ERROR_FILE_NOT_FOUND) return UniqueRegistryKey();
    if (result != ERROR_SUCCESS) key.release();
    ThrowIfWin32Error(SignedCode(result), errorMessage);
    return key;
}

UniqueRegistryKey CreateSetupKey(HKEY root, const std::wstring& path, const std::wstring& errorMessage) {
    UniqueRegistryKey key;
    LONG result = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kSetupKeyAccess, nullptr,
                                  key.put(), nullptr);
    if (result != ERROR_SUCCESS) key.release();
    ThrowIfWin32Error(SignedCode(result), errorMessage);
    return key;
}

void FlushSetupKey(HKEY key, const std::wstring& errorMessage) {
    ThrowIfWin32Error(SignedCode(RegFlushKey(key)), errorMessage);
}
