#pragma once
// What end-to-end tests read from a running launcher and from the build's configuration.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/update/PatchServer.h"
#include "tests/winkit/TestKit_win.h"

namespace launcher_probe {

// The port of the build's patch server when it is "http://127.0.0.1:PORT/ryn/", else 0.
inline uint16_t LoopbackPatchPort() {
    const std::wstring base = PatchBaseUrl;
    const std::wstring prefix = L"http://127.0.0.1:", suffix = L"/ryn/";
    if (base.size() <= prefix.size() + suffix.size() || base.compare(0, prefix.size(), prefix) != 0 ||
        base.compare(base.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return 0;
    }
    const std::wstring digits = base.substr(prefix.size(), base.size() - prefix.size() - suffix.size());
    unsigned long port = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9') return 0;
        port = port * 10 + static_cast<unsigned long>(c - L'0');
        if (port > 65535) return 0;
    }
    return static_cast<uint16_t>(port);
}

inline BOOL CALLBACK CollectStaticText(HWND child, LPARAM parameter) {
    wchar_t name[32] = {};
    GetClassNameW(child, name, 32);
    if (_wcsicmp(name, L"Static") == 0) {
        reinterpret_cast<std::vector<std::wstring>*>(parameter)->push_back(testkit::WindowText(child));
    }
    return TRUE;
}

// The texts of the launcher's hidden status holders (the rows' texts).
inline std::vector<std::wstring> HolderTexts(HWND window) {
    std::vector<std::wstring> texts;
    EnumChildWindows(window, CollectStaticText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

inline bool HasHolderText(HWND window, const std::wstring& text) {
    for (const std::wstring& shown : HolderTexts(window)) {
        if (shown == text) return true;
    }
    return false;
}

// Waits (bounded) until a holder shows text; returns whether it did.
inline bool WaitForHolderText(HWND window, const std::wstring& text, DWORD timeout) {
    const DWORD start = GetTickCount();
    while (!HasHolderText(window, text)) {
        if (GetTickCount() - start > timeout) return false;
        Sleep(50);
    }
    return true;
}

// Presses the action button until the launcher visibly reacts (new row texts or a message
// box): a click in the moment between the check's result and its end is ignored, as it
// would be for a player.
inline void ClickActionUntilItReacts(HWND window, DWORD processId) {
    const std::vector<std::wstring> before = HolderTexts(window);
    for (int attempt = 0; attempt < 20; ++attempt) {
        testkit::ClickAt(window, 640, 500);
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 500) {
            if (!testkit::FindWindows(processId, L"#32770").empty() || HolderTexts(window) != before) return;
            Sleep(20);
        }
    }
}

// Waits for the process's next message box, answers it and returns its text.
inline std::wstring AnswerNextMessageBox(DWORD processId, DWORD timeout) {
    HWND box = testkit::WaitForMessageBox(processId, timeout);
    if (!box) return L"<no message box>";
    const std::wstring text = testkit::WaitForMessageBoxText(box, 5000);
    testkit::AnswerMessageBox(box, IDOK);
    return text;
}

}  // namespace launcher_probe
