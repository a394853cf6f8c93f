/*
 * Finds the WebView2 loader library and returns its CreateCoreWebView2EnvironmentWithOptions
 * export. It tries a copy beside the running executable first, and otherwise a copy written out of
 * the executable's own RCDATA resource into a per-user data folder. LoadWebView2Loader fixes that
 * order: the Windows version check, then LoaderBesideLauncher with LoadExport, then ExtractLoader,
 * which builds the folder through GetLauncherDataFolder and EnsureDirectory before writing the
 * bytes. Each step reports failure as false or null with an HRESULT in its out-parameter, and each
 * path it builds is kept under MAX_PATH characters.
 */
#include "launcher/web/WebView2Loader_win.h"

#include "common/Handles_win.h"

const wchar_t kWebView2LoaderFileName[] = L"WebView2Loader.dll";
const wchar_t kExtractedLoaderFileName[] = L"WebView2Loader-x86.dll";

namespace {

const char kEnvironmentExport[] = "CreateCoreWebView2EnvironmentWithOptions";
const wchar_t kLocalAppDataVariable[] = L"LOCALAPPDATA";
const wchar_t kPublisherFolder[] = L"\\Varkon";
const wchar_t kLauncherFolder[] = L"\\RYN Launcher";
constexpr size_t kPathCapacity = MAX_PATH;                                // 260 wide characters, terminator included
constexpr HRESULT kPathTooLong = static_cast<HRESULT>(0x8007007A);        // ERROR_INSUFFICIENT_BUFFER
constexpr HRESULT kBadPathName = static_cast<HRESULT>(0x800700A1);        // ERROR_BAD_PATHNAME
constexpr HRESULT kOldWindowsVersion = static_cast<HRESULT>(0x8007047E);  // ERROR_OLD_WIN_VERSION
constexpr HRESULT kNoResourceData = static_cast<HRESULT>(0x80070714);     // ERROR_RESOURCE_DATA_NOT_FOUND
constexpr HRESULT kWriteFault = static_cast<HRESULT>(0x8007001D);         // ERROR_WRITE_FAULT

// RTL_OSVERSIONINFOW: five 32-bit fields and 128 wide characters, 276 bytes.
struct OsVersionInfo {
    ULONG size;
    ULONG majorVersion;
    ULONG minorVersion;
    ULONG buildNumber;
    ULONG platformId;
    WCHAR servicePack[128];
};
static_assert(sizeof(OsVersionInfo) == 276, "RTL_OSVERSIONINFOW is 276 bytes");
using RtlGetVersionFunction = LONG(WINAPI*)(OsVersionInfo*);

HRESULT LastErrorAsHResult() { return HResultFromWindowsError(GetLastError()); }

// Loads the library at path and finds the export; frees the library when the export is missing.
CreateCoreWebView2EnvironmentWithOptionsFunction LoadExport(const std::wstring& path, HRESULT& error) {
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) {
        error = LastErrorAsHResult();
        return nullptr;
    }
    FARPROC address = GetProcAddress(module, kEnvironmentExport);
    if (!address) {
        error = LastErrorAsHResult();
        FreeLibrary(module);
        return nullptr;
    }
    // Cleared on success so that a failure recorded by an earlier attempt, such as the loader
    // beside the launcher, is not reported alongside a working function.
    error = S_OK;
    return reinterpret_cast<CreateCoreWebView2EnvironmentWithOptionsFunction>(reinterpret_cast<void*>(address));
}

// "WebView2Loader.dll" in the launcher's own folder.
bool LoaderBesideLauncher(std::wstring& path, HRESULT& error) {
    wchar_t module[kPathCapacity] = {};
    // When the buffer is too small the name is cut and the returned length equals the capacity, so
    // a length of 260 or more is treated as too long rather than used.
    const DWORD length = GetModuleFileNameW(nullptr, module, static_cast<DWORD>(kPathCapacity));
    if (length == 0) {
        error = LastErrorAsHResult();
        return false;
    }
    if (length >= kPathCapacity) {
        error = kPathTooLong;
        return false;
    }
    path.assign(module, length);
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) {
        error = kBadPathName;
        return false;
    }
    path.erase(slash + 1);
    path += kWebView2LoaderFileName;
    if (path.size() >= kPathCapacity) {
        error = kPathTooLong;
        return false;
    }
    return true;
}

}  // namespace

HRESULT HResultFromWindowsError(DWORD error) {
    // Zero and values with the top bit set pass through, so an HRESULT given here comes back
    // unchanged; ERROR_ACCESS_DENIED, 5, becomes 0x80070005.
    if (static_cast<LONG>(error) <= 0) return static_cast<HRESULT>(error);
    return static_cast<HRESULT>((error & 0x0000FFFF) | 0x80070000);
}

bool IsWebView2Supported() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return false;
    auto getVersion =
        reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (!getVersion) return false;
    OsVersionInfo info{};
    info.size = sizeof(info);
    if (getVersion(&info) != 0) return false;
    return info.majorVersion >= 10;
}

CreateCoreWebView2EnvironmentWithOptionsFunction LoadWebView2Loader(HRESULT& error) {
    if (!IsWebView2Supported()) {
        error = kOldWindowsVersion;
        return nullptr;
    }
    std::wstring path;
    // A failure here only leaves error set; the extracted copy is then tried and its result
    // overwrites error, so the caller sees the last failure.
    if (LoaderBesideLauncher(path, error)) {
        if (auto function = LoadExport(path, error)) return function;
    }
    std::wstring extracted;
    if (!ExtractLoader(extracted, error)) return nullptr;
    return LoadExport(extracted, error);
}

bool EnsureDirectory(const std::wstring& path, HRESULT& error) {
    // CreateDirectoryW makes only the last path component, so callers create each parent first.
    if (CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
        error = S_OK;
        return true;
    }
    error = LastErrorAsHResult();
    return false;
}

bool GetLauncherDataFolder(std::wstring& folder, HRESULT& error) {
    wchar_t buffer[kPathCapacity] = {};
    // Returns 0 when the variable is unset, and the needed size including the terminator when the
    // buffer is too small, which the next check catches.
    const DWORD length = GetEnvironmentVariableW(kLocalAppDataVariable, buffer, static_cast<DWORD>(kPathCapacity));
    if (length == 0) {
        error = LastErrorAsHResult();
        return false;
    }
    if (length >= kPathCapacity) {
        error = kPathTooLong;
        return false;
    }
    std::wstring path(buffer, length);
    path += kPublisherFolder;
    if (path.size() >= kPathCapacity) {
        error = kPathTooLong;
        return false;
    }
    // The publisher folder must exist before the launcher folder inside it can be created.
    if (!EnsureDirectory(path, error)) return false;
    path += kLauncherFolder;
    if (path.size() >= kPathCapacity) {
        error = kPathTooLong;
        return false;
    }
    if (!EnsureDirectory(path, error)) return false;
    folder = path;
    return true;
}

bool ExtractLoader(std::wstring& path, HRESULT& error) {
    std::wstring folder;
    if (!GetLauncherDataFolder(folder, error)) return false;
    std::wstring target = folder + L"\\" + kExtractedLoaderFileName;
    if (target.size() >= kPathCapacity) {
        error = kPathTooLong;
        return false;
    }

    HMODULE self = GetModuleHandleW(nullptr);
    // Cleared so that a resource call that fails without setting the last error is reported as
    // kNoResourceData rather than as a stale code from earlier calls.
    SetLastError(ERROR_SUCCESS);
    HRSRC resource = FindResourceW(self, MAKEINTRESOURCEW(kWebView2LoaderResource), RT_RCDATA);
    HGLOBAL loaded = resource ? LoadResource(self, resource) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    // A zero size counts as failure too, since an empty resource would be written as an empty
    // library file.
    const DWORD size = resource ? SizeofResource(self, resource) : 0;
    if (!resource || !loaded || !bytes || size == 0) {
        const DWORD lastError = GetLastError();
        error = lastError != ERROR_SUCCESS ? HResultFromWindowsError(lastError) : kNoResourceData;
        return false;
    }

    // CREATE_ALWAYS replaces any earlier extracted copy on every call, and FILE_SHARE_READ lets
    // readers open the file while it is being written.
    UniqueFileHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = LastErrorAsHResult();
        return false;
    }
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes, size, &written, nullptr)) {
        error = LastErrorAsHResult();
        return false;
    }
    // A short write with no reported error still fails, so this function does not return a path to
    // a truncated library.
    if (written != size) {
        error = kWriteFault;
        return false;
    }
    // Closes the handle before the path is returned, so the file is complete and no longer held
    // for writing when it is loaded.
    file.reset();
    path = target;
    error = S_OK;
    return true;
}
