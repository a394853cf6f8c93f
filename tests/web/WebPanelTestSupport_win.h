#pragma once
// What the web panel tests need around a launcher: a run under a debugger that collects its
// debugger-output lines, registry values set for one test and put back afterwards, and the
// stand-ins' records.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace web_test {

// Runs a program as a debugger would (DEBUG_ONLY_THIS_PROCESS) on a thread of its own and
// collects every OutputDebugString line. The process is ended when the object goes.
class DebuggedProcess {
public:
    DebuggedProcess() = default;
    ~DebuggedProcess();
    DebuggedProcess(const DebuggedProcess&) = delete;
    DebuggedProcess& operator=(const DebuggedProcess&) = delete;

    // environment: NAME, VALUE pairs that replace or add to this process's environment.
    bool Start(const std::wstring& program, const std::wstring& workingFolder,
               const std::vector<std::pair<std::wstring, std::wstring>>& environment);
    DWORD Id() const { return processId_; }

    std::vector<std::wstring> Lines() const;
    // Waits until a collected line equals line.
    bool WaitForLine(const std::wstring& line, DWORD timeoutMilliseconds) const;
    // Waits for the end of the process and its exit code.
    bool WaitForExit(DWORD timeoutMilliseconds, DWORD& exitCode) const;
    // A second-chance exception (a crash) was reported.
    bool Crashed() const;

private:
    static DWORD WINAPI Run(void* self);
    void Loop();

    std::wstring commandLine_;
    std::wstring workingFolder_;
    std::vector<wchar_t> environment_;
    HANDLE thread_ = nullptr;
    HANDLE started_ = nullptr;
    HANDLE exited_ = nullptr;
    bool startSucceeded_ = false;
    DWORD processId_ = 0;
    HANDLE process_ = nullptr;
    volatile LONG stopRequested_ = 0;
    mutable CRITICAL_SECTION lock_;
    bool lockReady_ = false;
    std::vector<std::wstring> lines_;
    bool crashed_ = false;
    DWORD exitCode_ = 0;
};

// One registry value for the length of a test; the earlier value (or its absence) comes back
// at the end.
class ScopedRegistryValue {
public:
    ScopedRegistryValue(HKEY root, std::wstring key, std::wstring name);
    ~ScopedRegistryValue();
    ScopedRegistryValue(const ScopedRegistryValue&) = delete;
    ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

    bool SetString(const std::wstring& value);
    bool SetDword(DWORD value);
    void Delete();

private:
    HKEY root_;
    std::wstring key_;
    std::wstring name_;
    bool existed_ = false;
    DWORD type_ = 0;
    std::vector<BYTE> data_;
};

// The Windows version Wine reports to one program (by file name), for one test.
class ScopedWindowsVersion {
public:
    ScopedWindowsVersion(const std::wstring& programFileName, const std::wstring& version);

private:
    ScopedRegistryValue value_;
};

// The stand-in browser as the https (and a custom "ryntest") protocol handler of the prefix.
class ScopedDefaultBrowser {
public:
    explicit ScopedDefaultBrowser(const std::wstring& browserPath);

private:
    ScopedRegistryValue https_;
    ScopedRegistryValue customProtocol_;
    ScopedRegistryValue customCommand_;
};

// The stand-in legacy control as CLSID_WebBrowser of the prefix. Wine's COM reads class
// registrations from HKEY_CLASSES_ROOT only, not from the user's own classes, so the prefix's
// registration is replaced for the test and put back afterwards.
class ScopedBrowserControl {
public:
    explicit ScopedBrowserControl(const std::wstring& dllPath);

private:
    ScopedRegistryValue server_;
    ScopedRegistryValue threading_;
};

// The UTF-8 lines of a record file ("" lines dropped); empty when there is no file.
std::vector<std::wstring> ReadRecord(const std::wstring& path);
// Polls the record until it holds line.
bool WaitForRecordLine(const std::wstring& path, const std::wstring& line, DWORD timeoutMilliseconds);
// What the page of the stand-in runtime can do (tests/standins/test_webview2_loader_win.cpp).
enum class PageEvent : ULONG_PTR {
    Navigation = 1,       // NavigationStarting for text
    NewWindow = 2,        // NewWindowRequested for text
    Download = 3,         // DownloadStarting for text
    NavigationBurst = 4,  // NavigationStarting for each line of text, within one task
};
// Fires the event in the stand-in runtime of the process.
bool FirePageEvent(DWORD processId, PageEvent event, const std::wstring& text);
// What the page in the stand-in legacy control can do (tests/standins/test_webbrowser_control_win.cpp).
enum class ControlEvent : ULONG_PTR {
    BeforeNavigate2 = 1,  // for the address in text
    NewWindow3 = 2,       // for the address in text
    NewWindow2 = 3,       // text unused
};
bool FireControlEvent(DWORD processId, ControlEvent event, const std::wstring& text);
inline bool FireNavigation(DWORD processId, const std::wstring& uri) {
    return FirePageEvent(processId, PageEvent::Navigation, uri);
}

}  // namespace web_test
