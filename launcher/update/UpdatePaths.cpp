#include "launcher/update/UpdatePaths.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Length of the root name: "C:", or "\\server" for a share (two separators and a name).
size_t RootNameLength(const std::wstring& path) {
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':') return 2;
    if (path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2])) {
        size_t end = 2;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        return end;
    }
    return 0;
}

}  // namespace

std::wstring RemovePathRoot(const std::wstring& path) {
    size_t start = RootNameLength(path);
    while (start < path.size() && IsSeparator(path[start])) ++start;
    return path.substr(start);
}

bool HasParentElement(const std::wstring& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        if (path.compare(start, end - start, L"..") == 0) return true;
        start = end + 1;
    }
    return false;
}

bool IsSafeListEntry(const std::wstring& entry) {
    const std::wstring relative = RemovePathRoot(entry);
    return !relative.empty() && !HasParentElement(relative);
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
    size_t end = path.size();
    while (end > rootEnd && !IsSeparator(path[end - 1])) --end;  // the last element
    while (end > rootEnd && IsSeparator(path[end - 1])) --end;   // the separators before it
    return path.substr(0, end);
}
