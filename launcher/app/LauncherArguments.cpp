/*
 * Parses and formats the hand-over arguments between launchers, so the arguments
 * FormatLauncherArguments writes parse back to the same values once split.
 */
#include "launcher/app/LauncherArguments.h"

namespace {

const wchar_t kRestartedFrom[] = L"--restarted-from=";
const wchar_t kRestored[] = L"--restored";

// A process id in decimal: digits only, not zero, within 32 bits.
bool ParseProcessId(const std::wstring& text, uint32_t& id) {
    // Allowing at most ten digits keeps the uint64_t total from overflowing; the range check below
    // then rejects values such as 4294967296.
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + static_cast<uint64_t>(c - L'0');
    }
    if (value == 0 || value > 0xFFFFFFFFull) return false;
    id = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

LauncherArguments ParseLauncherArguments(const std::vector<std::wstring>& arguments) {
    LauncherArguments parsed;
    const std::wstring restartedFrom = kRestartedFrom;
    for (const std::wstring& argument : arguments) {
        uint32_t id = 0;
        // Unknown arguments and malformed ids are skipped. If an argument repeats, the last valid
        // one wins.
        if (argument.compare(0, restartedFrom.size(), restartedFrom) == 0 &&
            ParseProcessId(argument.substr(restartedFrom.size()), id)) {
            parsed.restartedFrom = id;
        } else if (argument == kRestored) {
            parsed.restored = true;
        }
    }
    return parsed;
}

std::wstring FormatLauncherArguments(const LauncherArguments& arguments) {
    std::wstring text;
    if (arguments.restartedFrom != 0) text += kRestartedFrom + std::to_wstring(arguments.restartedFrom);
    // Example: pid 1234 with restored gives "--restarted-from=1234 --restored"; neither gives an
    // empty string.
    if (arguments.restored) text += std::wstring(text.empty() ? L"" : L" ") + kRestored;
    return text;
}
