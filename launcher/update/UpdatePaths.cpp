/*
 * Reads Windows-style paths by hand in every build, with both slashes as separators.
 * RootNameLength feeds RemovePathRoot and ParentPath. The element loops in HasParentElement,
 * IsSafeRelativePath and SoleElement also yield the empty elements between doubled separators and
 * after a trailing one. IsSafeElement judges each element and leaves device names to IsDeviceName.
 */
#include "launcher/update/UpdatePaths.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Length of the root name: "C:", or "\\server" for a share (two separators and a name).
size_t RootNameLength(const std::wstring& path) {
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':') return 2;
    // Three separators in a row are no share: the root name is empty and RemovePathRoot strips
    // them as leading separators. For "\\srv\x" the name ends at index 5, giving "\\srv".
    if (path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2])) {
        size_t end = 2;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        return end;
    }
    return 0;
}

wchar_t UpperAscii(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Windows opens a device for these names whatever the folder and the extension: "nul.txt"
// and "COM1 .log" are devices too.
const wchar_t* const kDeviceNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
// "COM" and "LPT" followed by one of these: the digits, and the superscript one, two and three
// (U+00B9, U+00B2, U+00B3), which Windows reads as ports 1 to 3. COM0 and LPT0 are devices too.
const wchar_t kPortDigits[] = L"0123456789\u00B9\u00B2\u00B3";

bool IsDeviceName(const std::wstring& element) {
    // Only the part before the first dot counts, trailing spaces dropped: "COM1 .log" gives "COM1"
    // and "nul.txt" gives "NUL".
    size_t end = element.find(L'.');
    if (end == std::wstring::npos) end = element.size();
    while (end > 0 && element[end - 1] == L' ') --end;
    std::wstring base;
    for (size_t i = 0; i < end; ++i) base += UpperAscii(element[i]);
    for (const wchar_t* device : kDeviceNames) {
        if (base == device) return true;
    }
    // Only a single fourth character from kPortDigits makes a port; "COM10" has five characters
    // and is not taken for one.
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
        return std::wstring(kPortDigits).find(base[3]) != std::wstring::npos;
    }
    return false;
}

bool IsSafeElement(const std::wstring& element) {
    // Empty elements come from doubled, leading or trailing separators and name no level.
    if (element.empty() || element == L".") return true;
    if (element == L"..") return false;
    const wchar_t last = element.back();
    if (last == L'.' || last == L' ') return false;
    for (wchar_t c : element) {
        // Below 0x20 includes NUL, so an embedded NUL in the string is caught here.
        if (c < 0x20 || c == 0x7F) return false;
        if (c == L':' || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' || c == L'*') return false;
    }
    return !IsDeviceName(element);
}

}  // namespace

std::wstring RemovePathRoot(const std::wstring& path) {
    size_t start = RootNameLength(path);
    while (start < path.size() && IsSeparator(path[start])) ++start;
    return path.substr(start);
}

bool HasParentElement(const std::wstring& path) {
    size_t start = 0;
    // The <= lets a trailing separator yield a last, empty element; start then passes the size and
    // the loop ends.
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        if (path.compare(start, end - start, L"..") == 0) return true;
        start = end + 1;
    }
    return false;
}

bool IsSafeRelativePath(const std::wstring& relative) {
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = start;
        while (end < relative.size() && !IsSeparator(relative[end])) ++end;
        if (!IsSafeElement(relative.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

bool IsSafeListEntry(const std::wstring& entry) {
    const std::wstring relative = RemovePathRoot(entry);
    // An entry of only a root or separators, such as "C:" or "\", leaves nothing and names no
    // file.
    return !relative.empty() && IsSafeRelativePath(relative);
}

std::wstring NativeRelativePath(const std::wstring& relative) {
#ifdef _WIN32
    const wchar_t foreign = L'/', native = L'\\';
#else
    const wchar_t foreign = L'\\', native = L'/';
#endif
    std::wstring result = relative;
    for (wchar_t& c : result) {
        if (c == foreign) c = native;
    }
    return result;
}

std::wstring ParentPath(const std::wstring& path) {
    const size_t rootName = RootNameLength(path);
    size_t rootEnd = rootName;
    while (rootEnd < path.size() && IsSeparator(path[rootEnd])) ++rootEnd;
    // For "C:\a\\b" rootEnd is 3, and the end walks back past "b" and both separators, giving
    // "C:\a". For "C:\a" it stops at rootEnd, giving "C:\".
    size_t end = path.size();
    while (end > rootEnd && !IsSeparator(path[end - 1])) --end;  // the last element
    while (end > rootEnd && IsSeparator(path[end - 1])) --end;   // the separators before it
    return path.substr(0, end);
}

std::wstring SoleElement(const std::wstring& entry) {
    const std::wstring relative = RemovePathRoot(entry);
    std::wstring sole;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = start;
        while (end < relative.size() && !IsSeparator(relative[end])) ++end;
        const std::wstring element = relative.substr(start, end - start);
        if (!element.empty() && element != L".") {
            // A second real element means a subfolder, so the answer is empty; "." elements and
            // empty ones are skipped, so ".\\x" still gives "x".
            if (!sole.empty()) return L"";
            sole = element;
        }
        start = end + 1;
    }
    return sole;
}
