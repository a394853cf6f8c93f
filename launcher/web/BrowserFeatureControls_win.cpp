#include "launcher/web/BrowserFeatureControls_win.h"

#include <windows.h>

#include <urlmon.h>

#include <string>

#include "common/DllSearch_win.h"
#include "common/Handles_win.h"

const wchar_t kFeatureControlKey[] = L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl";

namespace {

constexpr INTERNETFEATURELIST kProcessFeatures[] = {
    FEATURE_ZONE_ELEVATION,        FEATURE_LOCALMACHINE_LOCKDOWN, FEATURE_WINDOW_RESTRICTIONS,
    FEATURE_RESTRICT_FILEDOWNLOAD, FEATURE_PROTOCOL_LOCKDOWN,     FEATURE_MIME_SNIFFING,
    FEATURE_DISABLE_MK_PROTOCOL};

const wchar_t kBlockLocalMachineScript[] = L"FEATURE_BLOCK_LMZ_SCRIPT";

using SetFeatureEnabledFunction = HRESULT(WINAPI*)(INTERNETFEATURELIST, DWORD, BOOL);

// The launcher executable's file name, the name of its per-program values.
std::wstring ProgramFileName() {
    wchar_t module[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"";
    const std::wstring path(module, length);
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

void WriteProgramFeature(const wchar_t* feature, DWORD value) {
    const std::wstring name = ProgramFileName();
    if (name.empty()) return;
    UniqueRegistryKey key;
    const std::wstring path = std::wstring(kFeatureControlKey) + L"\\" + feature;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    RegSetValueExW(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

}  // namespace

void EnableBrowserFeatureControls() {
    WriteProgramFeature(kBlockLocalMachineScript, 1);
    // The control loads urlmon.dll itself; loading it here by its full path first means the
    // control gets the system's copy too, not a file of that name in the game folder.
    HMODULE urlmon = LoadSystemLibrary(L"urlmon.dll");
    if (!urlmon) return;
    auto setFeature = reinterpret_cast<SetFeatureEnabledFunction>(
        reinterpret_cast<void*>(GetProcAddress(urlmon, "CoInternetSetFeatureEnabled")));
    if (!setFeature) return;
    for (INTERNETFEATURELIST feature : kProcessFeatures) setFeature(feature, SET_FEATURE_ON_PROCESS, TRUE);
    // urlmon stays loaded: the feature state lives in it for the rest of the process.
}
