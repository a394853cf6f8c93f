// A stand-in for the game extension "winmm.dll" in tests and the demo (never shipped). The
// launcher installs its hook procedure on the client's window thread and posts the start
// request; the extension "initialises" by adding " - extension ready" to the client
// window's title and answers the launcher's thread with the ready reply. The environment
// variable RYN_TEST_EXTENSION of the client process varies the answer:
//   fail / fail2          reply with word parameter 0 / 2
//   wrong-token           reply only with a different token
//   wrong-token-then-ok   a failure reply with a different token, then the right reply
//   window-reply-then-ok  a failure reply with the right token sent to the launcher's window
//                         of class "RynTestReplySink", then the right reply
//   guessed-tokens-then-ok  failure replies with every token that the tick count of the last
//                         5 seconds, the launcher's thread id and the client's process id make
//                         (what another program could guess), then the right reply
//   no-reply              never answer
#include <windows.h>

#include <string>

namespace {

bool Answered = false;

std::wstring Behaviour() {
    wchar_t value[256] = {};
    DWORD length = GetEnvironmentVariableW(L"RYN_TEST_EXTENSION", value, 256);
    return length > 0 && length < 256 ? std::wstring(value, length) : std::wstring();
}

BOOL CALLBACK FindReplySink(HWND window, LPARAM parameter) {
    auto* context = reinterpret_cast<std::pair<DWORD, HWND>*>(parameter);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (GetWindowThreadProcessId(window, nullptr) == context->first && std::wstring(name) == L"RynTestReplySink") {
        context->second = window;
        return FALSE;
    }
    return TRUE;
}

void AnswerStartRequest(const MSG& request, UINT readyMessage) {
    DWORD launcherThread = static_cast<DWORD>(request.wParam);
    LPARAM token = request.lParam;
    std::wstring behaviour = Behaviour();
    if (behaviour == L"no-reply") return;
    if (behaviour == L"wrong-token" || behaviour == L"wrong-token-then-ok") {
        PostThreadMessageW(launcherThread, readyMessage, behaviour == L"wrong-token" ? 1 : 0, token ^ 0x5A5A5A5A);
        if (behaviour == L"wrong-token") return;
    }
    if (behaviour == L"guessed-tokens-then-ok") {
        const DWORD now = GetTickCount();
        for (DWORD tick = now - 5000; tick != now + 1; ++tick) {
            PostThreadMessageW(launcherThread, readyMessage, 0,
                               static_cast<LPARAM>(tick ^ launcherThread ^ GetCurrentProcessId()));
        }
    }
    if (behaviour == L"window-reply-then-ok") {
        std::pair<DWORD, HWND> context(launcherThread, nullptr);
        EnumThreadWindows(launcherThread, FindReplySink, reinterpret_cast<LPARAM>(&context));
        if (context.second) PostMessageW(context.second, readyMessage, 0, token);
    }
    WPARAM status = behaviour == L"fail" ? 0 : behaviour == L"fail2" ? 2 : 1;
    if (status == 1) {
        // The launcher removes its hook after the reply; an initialised extension keeps
        // itself loaded in the client.
        HMODULE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&AnswerStartRequest), &self);
    }
    if (status == 1 && request.hwnd) {
        wchar_t title[256] = {};
        GetWindowTextW(request.hwnd, title, 200);
        SetWindowTextW(request.hwnd, (std::wstring(title) + L" - extension ready").c_str());
    }
    PostThreadMessageW(launcherThread, readyMessage, status, token);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK RynExtensionLauncherHookV1(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE && !Answered) {
        static const UINT startMessage = RegisterWindowMessageW(L"Varkon.RynExtension.Start.v1");
        static const UINT readyMessage = RegisterWindowMessageW(L"Varkon.RynExtension.Ready.v1");
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        if (startMessage != 0 && message->message == startMessage) {
            Answered = true;
            AnswerStartRequest(*message, readyMessage);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
