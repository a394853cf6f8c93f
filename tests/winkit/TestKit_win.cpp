/*
 * Test helpers that drive other programs from outside. They start a child process with an optional
 * extended environment, wait for it or end it, find its windows, read their text and post mouse
 * and button input to them. They also capture a window's client area into a Screenshot and convert
 * it to and from 24-bit bitmap files, read and write registry values, add a certificate to the
 * local machine's root store, and end running copies of a program found under a folder. Every wait
 * helper polls every 50 ms against GetTickCount until its condition holds or its timeout passes. A
 * Screenshot holds width, height and top-down, row-major pixels in 0x00RRGGBB form, and all three
 * screenshot functions share that layout.
 */
#include "tests/winkit/TestKit_win.h"

#include <wincrypt.h>
#include <tlhelp32.h>

#include <cwchar>

#include "common/BinaryFile.h"
#include "common/PathText.h"

namespace testkit {

namespace {

// Carries the filter into EnumWindows and the matches back out through its LPARAM; an empty
// className matches any class.
struct FindContext {
    DWORD processId;
    std::wstring className;
    std::vector<HWND> found;
};

// Always returns TRUE, so every top-level window is visited. The class compare is case-sensitive,
// and names longer than 255 characters are truncated before comparing.
BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter) {
    auto* context = reinterpret_cast<FindContext*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != context->processId) return TRUE;
    if (!context->className.empty()) {
        wchar_t name[256] = {};
        GetClassNameW(window, name, 256);
        if (context->className != name) return TRUE;
    }
    context->found.push_back(window);
    return TRUE;
}

// Stops at the first child of class Static, compared case-insensitively, that has non-empty text,
// and returns FALSE to end the enumeration there.
BOOL CALLBACK FindStaticText(HWND child, LPARAM parameter) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (_wcsicmp(name, L"Static") != 0) return TRUE;
    std::wstring text = WindowText(child);
    if (text.empty()) return TRUE;  // the icon is a Static too
    *reinterpret_cast<std::wstring*>(parameter) = text;
    return FALSE;
}

}  // namespace

// GetModuleFileNameW returns the count of characters copied, which bounds the string; a path
// longer than MAX_PATH is truncated.
std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return FolderOfPath(std::wstring(path, length));
}

std::wstring ProgramPath(const std::wstring& name) { return ProgramFolder() + L"\\" + name; }

bool StartProgram(const std::wstring& program, const std::wstring& arguments, ChildProcess& child,
                  const std::wstring& workingFolder, const std::vector<std::wstring>& extraEnvironment) {
    // Quoting the program keeps a path with spaces together as the first argument.
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    // CreateProcessW may write into its command-line buffer, so it gets a writable copy with a
    // terminator.
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');

    std::vector<wchar_t> environment;
    // The block is built only when there are extras: each current entry with its terminator, then
    // each extra entry, then one final NUL that ends the block. Extras are appended without
    // removing an existing entry of the same name.
    if (!extraEnvironment.empty()) {
        wchar_t* current = GetEnvironmentStringsW();
        for (const wchar_t* entry = current; *entry; entry += wcslen(entry) + 1) {
            environment.insert(environment.end(), entry, entry + wcslen(entry) + 1);
        }
        FreeEnvironmentStringsW(current);
        for (const std::wstring& entry : extraEnvironment) {
            environment.insert(environment.end(), entry.begin(), entry.end());
            environment.push_back(L'\0');
        }
        environment.push_back(L'\0');
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // A null environment or folder makes the child inherit the caller's;
    // CREATE_UNICODE_ENVIRONMENT matches the wchar_t block.
    if (!CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        environment.empty() ? nullptr : environment.data(),
                        workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &info)) {
        return false;
    }
    // The thread handle is not needed; the process handle now belongs to child.process.
    CloseHandle(info.hThread);
    child.process.reset(info.hProcess);
    child.id = info.dwProcessId;
    return true;
}

// Returns false on timeout or wait failure; exitCode is only meaningful when this returns true.
bool WaitForExit(const ChildProcess& child, DWORD timeoutMilliseconds, DWORD& exitCode) {
    if (WaitForSingleObject(child.process.get(), timeoutMilliseconds) != WAIT_OBJECT_0) return false;
    return GetExitCodeProcess(child.process.get(), &exitCode) != 0;
}

// Ends the process with exit code 99 and waits up to 5 s for it to go; the wait's result is
// ignored.
void Kill(ChildProcess& child) {
    if (!child.process) return;
    TerminateProcess(child.process.get(), 99);
    WaitForSingleObject(child.process.get(), 5000);
}

std::vector<HWND> FindWindows(DWORD processId, const std::wstring& className) {
    FindContext context{processId, className, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&context));
    return context.found;
}

// The search runs before the timeout check, so a zero timeout still looks once. The unsigned
// GetTickCount difference stays correct across the counter's wrap.
HWND WaitForWindow(DWORD processId, const std::wstring& className, DWORD timeoutMilliseconds) {
    DWORD start = GetTickCount();
    for (;;) {
        std::vector<HWND> windows = FindWindows(processId, className);
        if (!windows.empty()) return windows.front();
        if (GetTickCount() - start > timeoutMilliseconds) return nullptr;
        Sleep(50);
    }
}

// Only visible windows owned by some process other than the given one count; that owner is
// returned through processId.
HWND WaitForWindowOfOtherProcess(DWORD otherThanProcessId, const std::wstring& className, DWORD timeoutMilliseconds,
                                 DWORD& processId) {
    const DWORD start = GetTickCount();
    for (;;) {
        for (HWND window = FindWindowExW(nullptr, nullptr, className.c_str(), nullptr); window;
             window = FindWindowExW(nullptr, window, className.c_str(), nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != otherThanProcessId && IsWindowVisible(window)) {
                processId = owner;
                return window;
            }
        }
        if (GetTickCount() - start > timeoutMilliseconds) return nullptr;
        Sleep(50);
    }
}

// Failure, a hung window or a timeout all give an empty string, so callers cannot tell those apart
// from an empty title. Text longer than the buffer is truncated.
std::wstring WindowText(HWND window) {
    // WM_GETTEXT through SendMessageTimeout, so a hung target cannot hang the test.
    wchar_t text[1024] = {};
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                             &result)) {
        return L"";
    }
    return text;
}

// Returns the last title read even after the timeout, so the caller compares it and can report
// what was actually shown.
std::wstring WaitForTitle(HWND window, const std::wstring& expected, DWORD timeoutMilliseconds) {
    DWORD start = GetTickCount();
    std::wstring title;
    for (;;) {
        title = WindowText(window);
        if (title == expected || GetTickCount() - start > timeoutMilliseconds) return title;
        Sleep(50);
    }
}

// Any window of the dialog class in that process matches, not only a message box.
HWND WaitForMessageBox(DWORD processId, DWORD timeoutMilliseconds) {
    return WaitForWindow(processId, L"#32770", timeoutMilliseconds);
}

// Stays empty when the box has no Static child with text yet.
std::wstring MessageBoxText(HWND box) {
    std::wstring text;
    EnumChildWindows(box, FindStaticText, reinterpret_cast<LPARAM>(&text));
    return text;
}

// Polls because the box's text can still be empty just after the box appears.
std::wstring WaitForMessageBoxText(HWND box, DWORD timeoutMilliseconds) {
    DWORD start = GetTickCount();
    for (;;) {
        std::wstring text = MessageBoxText(box);
        if (!text.empty() || GetTickCount() - start > timeoutMilliseconds) return text;
        Sleep(50);
    }
}

// Posts a button click as WM_COMMAND with the button's id, such as IDOK, and returns without
// waiting for the box to handle it.
void AnswerMessageBox(HWND box, int command) { PostMessageW(box, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0); }

void MoveMouseTo(HWND window, int x, int y) { PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }

// Move, down and up are posted in that order with the same client coordinates; the real cursor
// does not move.
void ClickAt(HWND window, int x, int y) {
    LPARAM position = MAKELPARAM(x, y);
    PostMessageW(window, WM_MOUSEMOVE, 0, position);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, position);
    PostMessageW(window, WM_LBUTTONUP, 0, position);
}

// The client rectangle always starts at 0,0, so right and bottom are the size. The size is stored
// in shot before a zero-width or zero-height check returns false.
bool CaptureClient(HWND window, Screenshot& shot) {
    RECT client{};
    if (!GetClientRect(window, &client)) return false;
    shot.width = client.right;
    shot.height = client.bottom;
    if (shot.width <= 0 || shot.height <= 0) return false;
    HDC windowDc = GetDC(window);
    if (!windowDc) return false;
    UniqueMemoryDc memory(CreateCompatibleDC(windowDc));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = shot.width;
    // A negative height makes the section top-down, so pixel y*width+x is row y counted from the
    // top.
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueGdiObject bitmap(CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    bool ok = false;
    if (memory && bitmap) {
        HGDIOBJ old = SelectObject(memory.get(), bitmap.get());
        ok = BitBlt(memory.get(), 0, 0, shot.width, shot.height, windowDc, 0, 0, SRCCOPY) != 0;
        SelectObject(memory.get(), old);
        if (ok) {
            const uint32_t* source = static_cast<const uint32_t*>(bits);
            shot.pixels.assign(source, source + static_cast<size_t>(shot.width) * shot.height);
            // The top byte of a 32-bit pixel is unused and may hold anything, so it is cleared to
            // keep comparisons stable.
            for (uint32_t& pixel : shot.pixels) pixel &= 0x00FFFFFF;
        }
    }
    // The window DC is released on every path after GetDC succeeds; the memory DC and bitmap are
    // released by their wrappers.
    ReleaseDC(window, windowDc);
    return ok;
}

bool WriteBitmapFile(const Screenshot& shot, const std::wstring& path) {
    // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes, and (15 + 3) & ~3 = 16.
    const DWORD rowBytes = (static_cast<DWORD>(shot.width) * 3 + 3) & ~3u;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = shot.width;
    // Negative height keeps the file top-down, matching the order of shot.pixels, so rows are
    // written without flipping.
    header.biHeight = -shot.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = rowBytes * shot.height;
    file.bfType = 0x4D42;
    // The pixels follow the two headers directly, 14 + 40 = 54 bytes in.
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = file.bfOffBits + header.biSizeImage;
    // Zero-filled, so the padding bytes at the end of each row are written as zeros.
    std::vector<uint8_t> bytes(file.bfSize, 0);
    memcpy(bytes.data(), &file, sizeof(file));
    memcpy(bytes.data() + sizeof(file), &header, sizeof(header));
    for (int y = 0; y < shot.height; ++y) {
        uint8_t* row = bytes.data() + file.bfOffBits + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < shot.width; ++x) {
            uint32_t pixel = shot.pixels[static_cast<size_t>(y) * shot.width + x];
            // Bytes go out blue, green, red, the low byte of 0x00RRGGBB first.
            row[x * 3] = static_cast<uint8_t>(pixel);
            row[x * 3 + 1] = static_cast<uint8_t>(pixel >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(pixel >> 16);
        }
    }
    // CREATE_ALWAYS replaces an existing file, and no sharing is allowed while it is written.
    UniqueFileHandle out(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    // The file is written in one call, and success requires every byte to be written.
    return out && WriteFile(out.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// Accepts only 24-bit uncompressed files of either row order and always returns pixels top-down in
// 0x00RRGGBB form.
bool ReadBitmapFile(const std::wstring& path, Screenshot& shot) {
    UniqueFileHandle in(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!in) return false;
    DWORD size = GetFileSize(in.get(), nullptr);
    // The file must hold at least both headers, 54 bytes, before they are copied out.
    if (size == INVALID_FILE_SIZE || size < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return false;
    std::vector<uint8_t> bytes(size);
    DWORD read = 0;
    if (!ReadFile(in.get(), bytes.data(), size, &read, nullptr) || read != size) return false;
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER header;
    memcpy(&file, bytes.data(), sizeof(file));
    memcpy(&header, bytes.data() + sizeof(file), sizeof(header));
    if (file.bfType != 0x4D42 || header.biBitCount != 24 || header.biCompression != BI_RGB) return false;
    shot.width = header.biWidth;
    bool topDown = header.biHeight < 0;
    shot.height = topDown ? -header.biHeight : header.biHeight;
    const size_t rowBytes = (static_cast<size_t>(shot.width) * 3 + 3) & ~static_cast<size_t>(3);
    // Makes sure every padded row lies inside the file before any pixel is read.
    if (file.bfOffBits + rowBytes * shot.height > size) return false;
    shot.pixels.assign(static_cast<size_t>(shot.width) * shot.height, 0);
    for (int y = 0; y < shot.height; ++y) {
        // A bottom-up file is flipped: with height 3, output row 0 reads file row 2.
        const uint8_t* row = bytes.data() + file.bfOffBits + rowBytes * (topDown ? y : shot.height - 1 - y);
        for (int x = 0; x < shot.width; ++x) {
            shot.pixels[static_cast<size_t>(y) * shot.width + x] =
                row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
        }
    }
    return true;
}

// Any type is read, and the result is accepted only when it is a 4-byte REG_DWORD.
bool ReadRegistryDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD& value) {
    DWORD type = 0, size = sizeof(value);
    return RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_ANY, &type, &value, &size) == ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof(value);
}

bool WriteRegistryDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value) {
    return RegSetKeyValueW(root, key.c_str(), name.c_str(), REG_DWORD, &value, sizeof(value)) == ERROR_SUCCESS;
}

bool WriteRegistryString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& value) {
    // The size counts the terminating NUL: "abc" is stored as 4 × 2 = 8 bytes.
    return RegSetKeyValueW(root, key.c_str(), name.c_str(), REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Removes the key and all its subkeys; failure, including a missing key, is ignored.
void DeleteRegistryTree(HKEY root, const std::wstring& key) { RegDeleteTreeW(root, key.c_str()); }

// FALSE lets the copy overwrite an existing target.
bool CopyFileTo(const std::wstring& from, const std::wstring& to) { return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0; }

namespace {
// Adapts HCERTSTORE to UniqueHandle, so the store is closed on every return path.
inline HCERTSTORE NullStore() { return nullptr; }
inline void CloseStore(HCERTSTORE store) { CertCloseStore(store, 0); }
using UniqueCertificateStore = UniqueHandle<handle_traits::Basic<HCERTSTORE, NullStore, CloseStore>>;
}  // namespace

bool TrustRootCertificate(const std::wstring& file, std::wstring& error) {
    std::vector<uint8_t> der;
    // An empty file or one over 0xFFFF bytes is rejected before the size is narrowed to a DWORD.
    if (!ReadFileBytes(file, der) || der.empty() || der.size() > 0xFFFFu) {
        error = L"Could not read the certificate " + file + L".";
        return false;
    }
    // CERT_STORE_ADD_REPLACE_EXISTING lets a repeated call replace the certificate instead of
    // failing.
    UniqueCertificateStore root(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT"));
    if (!root) {
        error = L"Could not open the local machine's root store (Windows error " + std::to_wstring(GetLastError()) + L").";
        return false;
    }
    if (!CertAddEncodedCertificateToStore(root.get(), X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
        error = L"Could not add the certificate " + file + L" (Windows error " + std::to_wstring(GetLastError()) + L").";
        return false;
    }
    return true;
}

// Matches processes by executable name, compared case-insensitively. It then checks that the full
// image path starts with folder, also case-insensitively, before ending the process with code 1
// and waiting up to 5 s. Processes that cannot be opened are skipped.
void EndProgramsUnder(const std::wstring& folder, const wchar_t* program) {
    // The snapshot is a kernel handle closed by the wrapper when the function returns.
    UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (_wcsicmp(entry.szExeFile, program) != 0) continue;
        UniqueKernelHandle process(OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                               entry.th32ProcessID));
        if (!process) continue;
        wchar_t path[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameW(process.get(), 0, path, &size) &&
            _wcsnicmp(path, folder.c_str(), folder.size()) == 0) {
            TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), 5000);
        }
    }
}

}  // namespace testkit
