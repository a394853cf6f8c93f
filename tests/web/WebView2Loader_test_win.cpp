// The loader lookup's helpers in this process: the launcher data folder under LOCALAPPDATA,
// directory creation, the Windows-error HRESULTs and extraction without resource 301.
#include <gtest/gtest.h>

#include <string>

#include "launcher/web/WebView2Loader_win.h"
#include "tests/support/TempFolder.h"

namespace {

// LOCALAPPDATA of this process for one test.
class ScopedLocalAppData {
public:
    // GetEnvironmentVariableW returns the length without the terminator when the value fits and
    // the needed size when it does not, so a value of 4096 or more characters counts as unset and
    // is deleted on restore.
    explicit ScopedLocalAppData(const wchar_t* value) {
        wchar_t old[4096] = {};
        const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", old, 4096);
        had_ = length > 0 && length < 4096;
        old_.assign(old, had_ ? length : 0);
        // A null value deletes the variable, which is how the failure cases test an unset
        // LOCALAPPDATA.
        SetEnvironmentVariableW(L"LOCALAPPDATA", value);
    }
    // Restores the saved value, or deletes the variable if none was saved, so later tests see the
    // process's own setting.
    ~ScopedLocalAppData() { SetEnvironmentVariableW(L"LOCALAPPDATA", had_ ? old_.c_str() : nullptr); }

private:
    bool had_ = false;
    std::wstring old_;
};

// Nonzero Windows errors keep only their low 16 bits under the 0x8007 prefix: 0x12345 becomes
// 0x2345 and then 0x80072345. Zero stays S_OK, and a value that already looks like a failure
// HRESULT is returned unchanged.
TEST(WebView2Loader, WindowsErrorsBecomeHResults) {
    const struct {
        DWORD error;
        HRESULT expected;
    } cases[] = {
        {0, S_OK},
        {ERROR_ACCESS_DENIED, static_cast<HRESULT>(0x80070005)},
        {ERROR_RESOURCE_DATA_NOT_FOUND, static_cast<HRESULT>(0x80070714)},
        {0x12345, static_cast<HRESULT>(0x80072345)},     // only the low 16 bits
        {0x80004005, static_cast<HRESULT>(0x80004005)},  // already an HRESULT
    };
    for (const auto& item : cases) EXPECT_EQ(HResultFromWindowsError(item.error), item.expected) << item.error;
}

// LOCALAPPDATA points at a scratch folder, so the two nested folders are created there and removed
// with it.
TEST(WebView2Loader, LauncherDataFolderIsMadeUnderLocalAppData) {
    TempFolder scratch;
    ScopedLocalAppData local(scratch.Path().c_str());
    std::wstring folder;
    HRESULT error = E_FAIL;
    ASSERT_TRUE(GetLauncherDataFolder(folder, error));
    EXPECT_EQ(error, S_OK);
    EXPECT_EQ(folder, scratch.Path() + L"\\Varkon\\RYN Launcher");
    // The attribute check proves a directory now exists, not only that the path was built.
    EXPECT_NE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // A second time the folders are already there.
    ASSERT_TRUE(GetLauncherDataFolder(folder, error));
    EXPECT_EQ(error, S_OK);
}

// Each failure must report its HRESULT and leave the output string untouched.
TEST(WebView2Loader, LauncherDataFolderFailures) {
    // This prefix is 22 characters, so the padding makes each value exactly 260, 255 or 250
    // characters long.
    const std::wstring missingParent = L"Z:\\ryn-no-such-folder\\";
    const struct {
        const char* name;
        std::wstring value;  // empty: the variable is not set
        HRESULT expected;
    } cases[] = {
        {"NotSet", L"", static_cast<HRESULT>(0x800700CB)},
        {"ValueOf260Characters", missingParent + std::wstring(260 - missingParent.size(), L'a'),
         static_cast<HRESULT>(0x8007007A)},
        {"PublisherFolderTooLong", missingParent + std::wstring(255 - missingParent.size(), L'a'),
         static_cast<HRESULT>(0x8007007A)},
        {"PublisherFolderCannotBeMade", missingParent + std::wstring(250 - missingParent.size(), L'a'),
         static_cast<HRESULT>(0x80070003)},
    };
    for (const auto& item : cases) {
        // An empty value in the table becomes a null pointer, which deletes the variable for that
        // case.
        ScopedLocalAppData local(item.value.empty() ? nullptr : item.value.c_str());
        // The sentinel text shows whether a failed call wrote to the output.
        std::wstring folder = L"unchanged";
        HRESULT error = S_OK;
        EXPECT_FALSE(GetLauncherDataFolder(folder, error)) << item.name;
        // The two longer values expect one error code; the 250-character one expects the code
        // EnsureDirectory reports for a child of a missing folder.
        EXPECT_EQ(error, item.expected) << item.name;
        EXPECT_EQ(folder, L"unchanged") << item.name;
    }
}

// The first call creates the folder and the second accepts it as it is. The third fails because
// intermediate folders are not created.
TEST(WebView2Loader, EnsureDirectoryAcceptsAnExistingFolder) {
    TempFolder scratch;
    HRESULT error = E_FAIL;
    EXPECT_TRUE(EnsureDirectory(scratch.File(L"new"), error));
    EXPECT_EQ(error, S_OK);
    EXPECT_TRUE(EnsureDirectory(scratch.File(L"new"), error));
    EXPECT_EQ(error, S_OK);
    EXPECT_FALSE(EnsureDirectory(scratch.File(L"missing\\child"), error));
    EXPECT_EQ(error, static_cast<HRESULT>(0x80070003));
}

// LOCALAPPDATA is redirected, so a file written by mistake would land in the scratch folder that
// the last check looks at.
TEST(WebView2Loader, ExtractionWithoutResource301WritesNothing) {
    TempFolder scratch;
    ScopedLocalAppData local(scratch.Path().c_str());
    std::wstring path = L"unchanged";
    HRESULT error = S_OK;
    // The output path must stay unchanged on failure, as in the folder tests.
    EXPECT_FALSE(ExtractLoader(path, error));
    // This program has no RCDATA resources at all; Wine then reports ERROR_RESOURCE_DATA_NOT_FOUND.
    EXPECT_EQ(error, static_cast<HRESULT>(0x80070714));
    EXPECT_EQ(path, L"unchanged");
    // Checks the place the loader would be extracted to, so a partial write is caught even though
    // the call failed.
    EXPECT_EQ(GetFileAttributesW((scratch.Path() + L"\\Varkon\\RYN Launcher\\WebView2Loader-x86.dll").c_str()),
              INVALID_FILE_ATTRIBUTES);
}

}  // namespace
