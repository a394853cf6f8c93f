/*
 * Screens addresses leaving the panel and throttles hand-offs, timing each interval from the end
 * of the previous hand-off.
 */
#include "launcher/web/LinkPolicy.h"

#include <cwctype>

namespace {

bool StartsWithIgnoringCase(const std::wstring& text, const wchar_t* prefix) {
    size_t index = 0;
    for (; prefix[index] != L'\0'; ++index) {
        if (index >= text.size()) return false;
        // Only text is lowered, so every prefix must be written in lower case.
        if (std::towlower(text[index]) != static_cast<std::wint_t>(prefix[index])) return false;
    }
    return true;
}

}  // namespace

bool IsWebAddress(const std::wstring& uri) {
    return StartsWithIgnoringCase(uri, L"https://") || StartsWithIgnoringCase(uri, L"http://");
}

bool BrowserHandOffLimit::MayHandOff(uint64_t now) const {
    // Ended at 5000: a request at 5999 is refused, one at 6000 allowed.
    return !handedOff_ || now < lastEnd_ || now - lastEnd_ >= kIntervalMilliseconds;
}

void BrowserHandOffLimit::HandedOff(uint64_t now) {
    handedOff_ = true;
    lastEnd_ = now;
}
