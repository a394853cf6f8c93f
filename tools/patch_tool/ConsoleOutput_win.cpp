#include <windows.h>

#include <algorithm>

#include "common/Text.h"
#include "tools/patch_tool/ToolOutput.h"

// A console shows text in its own code page, which is seldom UTF-8, so text for a console
// is handed over as UTF-16; redirected output stays UTF-8 bytes for scripts and files.
bool WriteConsoleText(std::FILE* stream, const std::string& text) {
    std::fflush(stream);
    HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode)) {
        const std::wstring wide = WideFromUtf8(text);
        for (size_t done = 0; done < wide.size();) {
            const DWORD piece = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 16 * 1024));
            DWORD written = 0;
            if (!WriteConsoleW(handle, wide.data() + done, piece, &written, nullptr) || written == 0) return false;
            done += written;
        }
        return true;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    return std::fflush(stream) == 0;
}
