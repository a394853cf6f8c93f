#pragma once
// A scratch copy of the places the font setup tool changes: font registrations, font links
// and recovery records as subkeys of a fresh key under HKEY_LOCAL_MACHINE, a scratch Fonts
// folder, and the font from the built ryn_font_setup.exe. Everything is removed at the end.
//
// Under Wine the test process is not elevated, yet HKEY_LOCAL_MACHINE is writable for it:
// Wine keeps no access control on the registry, so these tests exercise the same calls an
// elevated process makes on Windows.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "common/BinaryFile.h"
#include "fontsetup/LinkList.h"
#include "fontsetup/SetupEnvironment_win.h"
#include "fontsetup/SetupRegistry_win.h"
#include "tests/support/TempFolder.h"
#include "tests/winkit/TestKit_win.h"

// Everything under a registry key and in a folder, compared as a whole.
struct SystemState {
    std::map<std::wstring, RegistryValue> values;  // "subkey\\name" (subkeys listed with a trailing "\\")
    std::map<std::wstring, std::vector<uint8_t>> files;

    bool operator==(const SystemState& other) const { return values == other.values && files == other.files; }
};

inline void CollectRegistry(HKEY root, const std::wstring& path, const std::wstring& prefix, SystemState& state) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return;
    UniqueRegistryKey owner(key);
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD nameLength = 16384;
        DWORD type = 0;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) break;
        // Read directly: the state may hold values the tool itself refuses to read.
        std::wstring valueName(name, nameLength);
        DWORD size = 0;
        RegQueryValueExW(key, valueName.c_str(), nullptr, nullptr, nullptr, &size);
        RegistryValue value;
        value.data.resize(size);
        RegQueryValueExW(key, valueName.c_str(), nullptr, &type, value.data.empty() ? nullptr : value.data.data(),
                         &size);
        value.type = type;
        value.data.resize(size);
        state.values[prefix + valueName] = value;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        std::wstring subkey(name, nameLength);
        state.values[prefix + subkey + L"\\"] = RegistryValue();
        CollectRegistry(root, path + L"\\" + subkey, prefix + subkey + L"\\", state);
    }
}

inline void CollectFolder(const std::wstring& folder, SystemState& state) {
    WIN32_FIND_DATAW found{};
    UniqueFindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!search) return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        std::vector<uint8_t> bytes;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
            bytes.assign({'<', 'n', 'o', 't', ' ', 'a', ' ', 'f', 'i', 'l', 'e', '>'});
        } else {
            ReadFileBytes(folder + L"\\" + name, bytes);
        }
        state.files[name] = bytes;
    } while (FindNextFileW(search.get(), &found));
}

inline RegistryValue LinkValue(const LinkList& list) { return SerializeLinkList(list); }

class ScratchFontSystem {
public:
    ScratchFontSystem() {
        static int counter = 0;
        base_ = L"SOFTWARE\\RynTests\\FontSetup\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter++);
        environment.root = HKEY_LOCAL_MACHINE;
        environment.registrationsKey = base_ + L"\\Fonts";
        environment.linksKey = base_ + L"\\SystemLink";
        environment.recordsKey = base_ + L"\\RYN Font Setup";
        CreateSetupKey(HKEY_LOCAL_MACHINE, environment.registrationsKey, L"scratch");
        CreateSetupKey(HKEY_LOCAL_MACHINE, environment.linksKey, L"scratch");
        // Other fonts' entries, as a real system has them.
        Set(environment.registrationsKey, L"MS Gothic & MS UI Gothic & MS PGothic (TrueType)",
            StringRegistryValue(L"msgothic.ttc"));
        Set(environment.linksKey, L"Tahoma", LinkValue({L"MSGOTHIC.TTC,MS UI Gothic", L"GULIM.TTC,Gulim"}));

        environment.fontsFolder = folder_.File(L"Fonts");
        CreateDirectoryW(environment.fontsFolder.c_str(), nullptr);
        module_ = LoadLibraryExW(testkit::ProgramPath(L"ryn_font_setup.exe").c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        environment.fontModule = module_;
    }
    ~ScratchFontSystem() {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, base_.c_str());
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, base_.c_str(), KEY_WOW64_64KEY, 0);
        // The parents go when no other scratch system uses them.
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\RynTests\\FontSetup", KEY_WOW64_64KEY, 0);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\RynTests", KEY_WOW64_64KEY, 0);
        if (module_) FreeLibrary(module_);
    }
    ScratchFontSystem(const ScratchFontSystem&) = delete;
    ScratchFontSystem& operator=(const ScratchFontSystem&) = delete;

    bool FontModuleLoaded() const { return module_ != nullptr; }

    static void Set(const std::wstring& keyPath, const std::wstring& name, const RegistryValue& value) {
        UniqueRegistryKey key = CreateSetupKey(HKEY_LOCAL_MACHINE, keyPath, L"scratch");
        WriteRegistryValue(key.get(), name, value);
    }
    static RegistryValue Get(const std::wstring& keyPath, const std::wstring& name) {
        UniqueRegistryKey key = OpenSetupKey(HKEY_LOCAL_MACHINE, keyPath, L"scratch");
        return ReadRegistryValue(key.get(), name);
    }

    void SetLinks(const std::wstring& font, const RegistryValue& value) const {
        Set(environment.linksKey, font, value);
    }
    RegistryValue Links(const std::wstring& font) const { return Get(environment.linksKey, font); }
    RegistryValue Registration() const { return Get(environment.registrationsKey, kFontRegistrationName); }
    RegistryValue Record(const std::wstring& name) const { return Get(environment.recordsKey, name); }
    void SetRecord(const std::wstring& name, const RegistryValue& value) const {
        Set(environment.recordsKey, name, value);
    }
    std::wstring FontPath() const { return environment.fontsFolder + L"\\" + kFontFileName; }
    std::wstring BasePath() const { return base_; }

    SystemState State() const {
        SystemState state;
        CollectRegistry(HKEY_LOCAL_MACHINE, base_, L"", state);
        CollectFolder(environment.fontsFolder, state);
        return state;
    }

    SetupEnvironment environment;

private:
    TempFolder folder_;
    std::wstring base_;
    HMODULE module_ = nullptr;
};
