/*
 * Saves the DefaultConnectionSettings value when constructed and lets a test overwrite it through
 * Set. When destroyed, it writes the saved bytes back, or deletes the value if none was there
 * before.
 */
#pragma once
// The user's proxy settings, as the system's settings dialog stores them, replaced for one
// test and restored afterwards.
#include <windows.h>

#include <string>
#include <vector>

#include "common/Handles_win.h"

class UserProxySettings {
public:
    // Bit flags that Set writes as one DWORD; they can be combined with bitwise OR.
    static constexpr DWORD kDirect = 1, kNamedProxy = 2, kScript = 4, kAutoDetect = 8;

    UserProxySettings() {
        RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, key_.put(), nullptr);
        DWORD type = 0, size = 0;
        // The first query asks only for the size. hadValue_ becomes true only if the second query,
        // which reads the bytes, also succeeds.
        if (RegQueryValueExW(key_.get(), kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            saved_.resize(size);
            hadValue_ = RegQueryValueExW(key_.get(), kValue, nullptr, &type, saved_.data(), &size) == ERROR_SUCCESS;
        }
    }
    ~UserProxySettings() {
        if (hadValue_) {
            // The saved bytes are written back with type REG_BINARY.
            RegSetValueExW(key_.get(), kValue, 0, REG_BINARY, saved_.data(), static_cast<DWORD>(saved_.size()));
        } else {
            RegDeleteValueW(key_.get(), kValue);
        }
    }

    // Builds the value as little-endian DWORDs, each string preceded by its byte length, then 32
    // zero bytes. Example: with a 3-character proxy and empty bypass and script, the value is
    // 4+4+4+(4+3)+4+4+32 = 59 bytes. Returns false if the key could not be opened.
    bool Set(DWORD flags, const std::string& proxy, const std::string& bypass, const std::string& script) {
        std::vector<BYTE> value;
        auto word = [&value](DWORD number) {
            for (int i = 0; i < 4; ++i) value.push_back(static_cast<BYTE>(number >> (8 * i)));
        };
        auto text = [&](const std::string& s) {
            word(static_cast<DWORD>(s.size()));
            value.insert(value.end(), s.begin(), s.end());
        };
        word(0x46);  // the settings format
        // counter_ starts at 100 and is raised before each write, so the first Set writes 101 and
        // every later Set writes a larger number.
        word(++counter_);
        word(flags);
        text(proxy);
        text(bypass);
        text(script);
        value.resize(value.size() + 32);
        return key_ && RegSetValueExW(key_.get(), kValue, 0, REG_BINARY, value.data(), static_cast<DWORD>(value.size())) ==
                           ERROR_SUCCESS;
    }

private:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
    static constexpr const wchar_t* kValue = L"DefaultConnectionSettings";
    UniqueRegistryKey key_;
    std::vector<BYTE> saved_;
    bool hadValue_ = false;
    DWORD counter_ = 100;
};
