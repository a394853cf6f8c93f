#include "tests/web/WebPanelTestSupport_win.h"

#include <cwchar>

#include "common/BinaryFile.h"

namespace web_test {

namespace {

const wchar_t kRuntimeWindowClass[] = L"RynTestWebView2Runtime";
constexpr DWORD kStatusWx86Breakpoint = 0x4000001F;

// This process's environment with the given names replaced or added.
std::vector<wchar_t> EnvironmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& changes) {
    std::vector<std::wstring> entries;
    wchar_t* current = GetEnvironmentStringsW();
    // The system block is a run of NUL-terminated strings ended by an empty string, which stops
    // the loop.
    for (const wchar_t* entry = current; entry && *entry; entry += wcslen(entry) + 1) entries.emplace_back(entry);
    if (current) FreeEnvironmentStringsW(current);
    for (const auto& change : changes) {
        const std::wstring prefix = change.first + L"=";
        bool replaced = false;
        for (std::wstring& entry : entries) {
            if (entry.size() >= prefix.size() && _wcsnicmp(entry.c_str(), prefix.c_str(), prefix.size()) == 0) {
                entry = prefix + change.second;
                replaced = true;
            }
        }
        if (!replaced) entries.push_back(prefix + change.second);
    }
    std::vector<wchar_t> block;
    for (const std::wstring& entry : entries) {
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

std::wstring ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
    const size_t length = info.nDebugStringLength;
    // Zero-length strings and strings over 65536 characters give an empty line.
    if (length == 0 || length > 65536) return L"";
    if (info.fUnicode) {
        std::wstring text(length, L'\0');
        SIZE_T read = 0;
        if (!ReadProcessMemory(process, info.lpDebugStringData, text.data(), length * sizeof(wchar_t), &read)) {
            return L"";
        }
        // Cut at the first NUL within what was actually read, so the terminator and any trailing
        // bytes are dropped.
        text.resize(wcsnlen(text.c_str(), read / sizeof(wchar_t)));
        return text;
    }
    std::string bytes(length, '\0');
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, info.lpDebugStringData, bytes.data(), length, &read)) return L"";
    bytes.resize(strnlen(bytes.c_str(), read));
    // The first call only measures the wide length, and the second converts into a string of that
    // size using the ANSI code page.
    const int wide = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(wide > 0 ? wide : 0), L'\0');
    if (wide > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), wide);
    return text;
}

struct RuntimeSearch {
    DWORD processId;
    HWND found;
};

}  // namespace

// Sets the stop flag and waits up to 30 seconds for the thread. Loop sees the flag on its next 100
// ms timeout and ends the process. lockReady_ keeps a critical section that Start never set up
// from being deleted.
DebuggedProcess::~DebuggedProcess() {
    if (thread_) {
        InterlockedExchange(&stopRequested_, 1);
        WaitForSingleObject(thread_, 30000);
        CloseHandle(thread_);
    }
    if (started_) CloseHandle(started_);
    if (exited_) CloseHandle(exited_);
    if (process_) CloseHandle(process_);
    if (lockReady_) DeleteCriticalSection(&lock_);
}

bool DebuggedProcess::Start(const std::wstring& program, const std::wstring& workingFolder,
                            const std::vector<std::pair<std::wstring, std::wstring>>& environment) {
    InitializeCriticalSection(&lock_);
    lockReady_ = true;
    commandLine_ = L"\"" + program + L"\"";
    workingFolder_ = workingFolder;
    environment_ = EnvironmentBlock(environment);
    // Manual-reset events, so every waiter sees them once they are set.
    started_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    exited_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    if (!thread_) return false;
    // Blocks until the debugger thread has tried to start the process, so startSucceeded_ is final
    // when it is read.
    WaitForSingleObject(started_, INFINITE);
    return startSucceeded_;
}

DWORD WINAPI DebuggedProcess::Run(void* self) {
    static_cast<DebuggedProcess*>(self)->Loop();
    return 0;
}

// The debugger must be the thread that started the process: every event of it arrives here.
void DebuggedProcess::Loop() {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    std::vector<wchar_t> commandLine(commandLine_.begin(), commandLine_.end());
    commandLine.push_back(L'\0');
    // DEBUG_ONLY_THIS_PROCESS keeps the child's own children out of this debugger.
    // CREATE_UNICODE_ENVIRONMENT is needed because the block is made of wchar_t.
    startSucceeded_ = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                                     DEBUG_ONLY_THIS_PROCESS | CREATE_UNICODE_ENVIRONMENT, environment_.data(),
                                     workingFolder_.empty() ? nullptr : workingFolder_.c_str(), &startup, &info) != 0;
    if (!startSucceeded_) {
        // Both events are set on failure, so neither Start nor a later WaitForExit blocks.
        SetEvent(started_);
        SetEvent(exited_);
        return;
    }
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    processId_ = info.dwProcessId;
    SetEvent(started_);

    bool terminated = false;
    for (;;) {
        DEBUG_EVENT event{};
        // The 100 ms timeout lets the loop check the stop flag. The process is ended only once,
        // and events keep being pumped until its exit event arrives.
        if (!WaitForDebugEvent(&event, 100)) {
            if (stopRequested_ && !terminated) {
                TerminateProcess(process_, 0xDEAD);
                terminated = true;
            }
            continue;
        }
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                // The debugger receives the image file's handle and must close it, or the file
                // stays open for as long as this process runs.
                if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
                break;
            case OUTPUT_DEBUG_STRING_EVENT: {
                std::wstring line = ReadDebugString(process_, event.u.DebugString);
                EnterCriticalSection(&lock_);
                lines_.push_back(std::move(line));
                LeaveCriticalSection(&lock_);
                break;
            }
            case EXCEPTION_DEBUG_EVENT: {
                const DWORD code = event.u.Exception.ExceptionRecord.ExceptionCode;
                // Breakpoints, including the WOW64 one, are continued as handled. Any other
                // exception goes back to the program. A second-chance exception means the program
                // did not handle it, which counts as a crash.
                if (code != EXCEPTION_BREAKPOINT && code != kStatusWx86Breakpoint) {
                    status = DBG_EXCEPTION_NOT_HANDLED;
                    if (!event.u.Exception.dwFirstChance) {
                        EnterCriticalSection(&lock_);
                        crashed_ = true;
                        LeaveCriticalSection(&lock_);
                    }
                }
                break;
            }
            case EXIT_PROCESS_DEBUG_EVENT:
                exitCode_ = event.u.ExitProcess.dwExitCode;
                // Continued before signalling, then the thread ends, since no more events come for
                // this process.
                ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
                SetEvent(exited_);
                return;
            default:
                break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
}

std::vector<std::wstring> DebuggedProcess::Lines() const {
    if (!lockReady_) return {};
    EnterCriticalSection(&lock_);
    // Returns a copy taken under the lock, so callers can loop over it while the debugger thread
    // keeps appending.
    std::vector<std::wstring> copy = lines_;
    LeaveCriticalSection(&lock_);
    return copy;
}

bool DebuggedProcess::WaitForLine(const std::wstring& line, DWORD timeoutMilliseconds) const {
    const DWORD start = GetTickCount();
    for (;;) {
        for (const std::wstring& seen : Lines()) {
            if (seen == line) return true;
        }
        // Unsigned subtraction stays right across GetTickCount's wrap: a start of 0xFFFFFF00 and a
        // current tick of 0x00000100 give 0x200, or 512 ms.
        if (GetTickCount() - start > timeoutMilliseconds) return false;
        Sleep(50);
    }
}

bool DebuggedProcess::WaitForExit(DWORD timeoutMilliseconds, DWORD& exitCode) const {
    // Returns false if Start never created the event or the process has not exited within the
    // timeout.
    if (!exited_ || WaitForSingleObject(exited_, timeoutMilliseconds) != WAIT_OBJECT_0) return false;
    exitCode = exitCode_;
    return true;
}

bool DebuggedProcess::Crashed() const {
    if (!lockReady_) return false;
    EnterCriticalSection(&lock_);
    const bool crashed = crashed_;
    LeaveCriticalSection(&lock_);
    return crashed;
}

ScopedRegistryValue::ScopedRegistryValue(HKEY root, std::wstring key, std::wstring name)
    : root_(root), key_(std::move(key)), name_(std::move(name)) {
    DWORD size = 0;
    // An empty name selects the key's default value. RRF_NOEXPAND keeps expandable strings
    // unexpanded, so the same raw text can be written back.
    if (RegGetValueW(root_, key_.c_str(), name_.empty() ? nullptr : name_.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type_,
                     nullptr, &size) == ERROR_SUCCESS) {
        data_.resize(size);
        existed_ = RegGetValueW(root_, key_.c_str(), name_.empty() ? nullptr : name_.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                                &type_, data_.data(), &size) == ERROR_SUCCESS;
        // Trimmed to the size the second read reports.
        data_.resize(size);
    }
}

ScopedRegistryValue::~ScopedRegistryValue() {
    // Writes back the saved type and bytes, or deletes the value if none existed when this object
    // was created.
    if (existed_) {
        RegSetKeyValueW(root_, key_.c_str(), name_.empty() ? nullptr : name_.c_str(), type_, data_.data(),
                        static_cast<DWORD>(data_.size()));
    } else {
        Delete();
    }
}

bool ScopedRegistryValue::SetString(const std::wstring& value) {
    // The size counts the terminating NUL: "Apartment" is 9 characters, so 20 bytes.
    return RegSetKeyValueW(root_, key_.c_str(), name_.empty() ? nullptr : name_.c_str(), REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool ScopedRegistryValue::SetDword(DWORD value) {
    return RegSetKeyValueW(root_, key_.c_str(), name_.empty() ? nullptr : name_.c_str(), REG_DWORD, &value,
                           sizeof(value)) == ERROR_SUCCESS;
}

void ScopedRegistryValue::Delete() { RegDeleteKeyValueW(root_, key_.c_str(), name_.empty() ? nullptr : name_.c_str()); }

ScopedWindowsVersion::ScopedWindowsVersion(const std::wstring& programFileName, const std::wstring& version)
    : value_(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\" + programFileName, L"Version") {
    value_.SetString(version);
}

ScopedDefaultBrowser::ScopedDefaultBrowser(const std::wstring& browserPath)
    : https_(HKEY_CLASSES_ROOT, L"https\\shell\\open\\command", L""),
      customProtocol_(HKEY_CLASSES_ROOT, L"ryntest", L"URL Protocol"),
      customCommand_(HKEY_CLASSES_ROOT, L"ryntest\\shell\\open\\command", L"") {
    // %1 is replaced by the opened URL. The same command serves https and the ryntest scheme.
    const std::wstring command = L"\"" + browserPath + L"\" \"%1\"";
    https_.SetString(command);
    // An empty "URL Protocol" value marks the ryntest key as a URL scheme.
    customProtocol_.SetString(L"");
    customCommand_.SetString(command);
}

ScopedBrowserControl::ScopedBrowserControl(const std::wstring& dllPath)
    : server_(HKEY_CLASSES_ROOT, L"CLSID\\{8856F961-340A-11D0-A96B-00C04FD705A2}\\InprocServer32", L""),
      threading_(HKEY_CLASSES_ROOT, L"CLSID\\{8856F961-340A-11D0-A96B-00C04FD705A2}\\InprocServer32",
                 L"ThreadingModel") {
    // Points the class's in-process server at the given DLL with the apartment threading model;
    // both values are restored on destruction.
    server_.SetString(dllPath);
    threading_.SetString(L"Apartment");
}

std::vector<std::wstring> ReadRecord(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    std::vector<std::wstring> lines;
    // An unreadable or empty file gives no lines.
    if (!ReadFileBytes(path, bytes) || bytes.empty()) return lines;
    const int wide = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(wide > 0 ? wide : 0), L'\0');
    if (wide > 0) {
        MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                            text.data(), wide);
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        // Text after the last newline is not returned yet; empty lines are skipped.
        if (end == std::wstring::npos) break;  // a line still being written
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool WaitForRecordLine(const std::wstring& path, const std::wstring& line, DWORD timeoutMilliseconds) {
    // Rereads the whole record every 50 ms until the line appears or the timeout passes.
    const DWORD start = GetTickCount();
    for (;;) {
        for (const std::wstring& seen : ReadRecord(path)) {
            if (seen == line) return true;
        }
        if (GetTickCount() - start > timeoutMilliseconds) return false;
        Sleep(50);
    }
}

namespace {

// Sends text with the kind to the stand-in's message-only window of the class in the process.
bool SendToStandin(DWORD processId, const wchar_t* windowClass, ULONG_PTR kind, const std::wstring& text) {
    HWND window = nullptr;
    // Walks the message-only windows of the class and stops at the one owned by the given process;
    // if none matches, window ends as null.
    while ((window = FindWindowExW(HWND_MESSAGE, window, windowClass, nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId) break;
    }
    if (!window) return false;
    COPYDATASTRUCT data{};
    data.dwData = kind;
    // The byte count leaves out the terminating NUL; WM_COPYDATA copies the data into the
    // receiving process.
    data.cbData = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(text.data());
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000,
                               &result) != 0 &&
           result == TRUE;
}

}  // namespace

bool FirePageEvent(DWORD processId, PageEvent event, const std::wstring& text) {
    return SendToStandin(processId, kRuntimeWindowClass, static_cast<ULONG_PTR>(event), text);
}

bool FireControlEvent(DWORD processId, ControlEvent event, const std::wstring& text) {
    return SendToStandin(processId, L"RynTestBrowserControlEvents", static_cast<ULONG_PTR>(event), text);
}

}  // namespace web_test
