/*
 * Installs the embedded font. It loads the font from resources and refuses when a different
 * registration or file already uses the tool's names. It then saves recovery records of the prior
 * state and writes the file, the registration and the front entry of each of the two link lists.
 * Each step checks before it writes and throws Failure rather than overwrite what it did not
 * expect. The environment supplies the registry root, key names, fonts folder and a Notify
 * callback that sees each write.
 */
#include "fontsetup/FontInstall_win.h"

#include <shlobj.h>

#include <cstring>

#include "common/Handles_win.h"
#include "fontsetup/Failure.h"
#include "fontsetup/LinkList.h"
#include "fontsetup/RecoveryRecords_win.h"
#include "fontsetup/SetupRegistry_win.h"

namespace {

constexpr WORD kEmbeddedFontResource = 207;
constexpr DWORD kWriteFaultCode = 29;  // ERROR_WRITE_FAULT, for a write that failed without a code
const wchar_t kPartialSuffix[] = L".partial";

std::wstring ShellFontsFolder() {
    wchar_t folder[MAX_PATH] = {};
    // An empty result counts as a failure; otherwise fontPath would start with a bare backslash.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_CURRENT, folder)) || folder[0] == L'\0') {
        throw Failure(L"Cannot locate the Windows Fonts directory.");
    }
    return folder;
}

std::vector<uint8_t> LoadEmbeddedFont(HMODULE module) {
    // A null module means the running executable.
    if (!module) module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(kEmbeddedFontResource), RT_RCDATA);
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    DWORD size = resource ? SizeofResource(module, resource) : 0;
    if (!bytes || size == 0) throw Failure(L"The embedded font is missing. Download the complete release.");
    const uint8_t* start = static_cast<const uint8_t*>(bytes);
    return std::vector<uint8_t>(start, start + size);
}

// The font file is written under a temporary name and moved into place complete, so that
// a run cut off while writing never leaves a torn file under the font's name, which a
// later run would have to refuse as a different file. A leftover temporary file of an
// earlier run is removed first (the link itself, should the name be a link).
void WriteNewFontFile(const std::wstring& path, const std::vector<uint8_t>& font,
                      const SetupEnvironment& environment) {
    // WriteFile takes a DWORD length, so a larger font cannot be written in one call.
    if (font.size() > MAXDWORD) throw Failure(L"The embedded font is missing. Download the complete release.");
    const DWORD size = static_cast<DWORD>(font.size());
    const std::wstring partial = path + kPartialSuffix;
    // A failed delete, usually because there is no leftover, is ignored; CREATE_NEW below fails if
    // a file still sits there.
    DeleteFileW(partial.c_str());
    UniqueFileHandle file(CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
    if (!file) ThrowIfWin32Error(SignedCode(GetLastError()), L"Cannot install the bundled font");
    DWORD written = 0;
    // Clearing the last error lets a short write, which sets no code, fall back to
    // kWriteFaultCode.
    SetLastError(ERROR_SUCCESS);
    bool saved = WriteFile(file.get(), font.data(), size, &written, nullptr) && written == size &&
                 FlushFileBuffers(file.get());
    DWORD code = GetLastError();
    // The handle was opened without sharing, so it is closed before the move.
    file.reset();
    if (saved) {
        environment.Notify(SetupEvent::Wrote, partial);
        SetLastError(ERROR_SUCCESS);
        // Without MOVEFILE_REPLACE_EXISTING the move fails when a file has appeared under the
        // final name, so nothing there is overwritten.
        saved = MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
        code = GetLastError();
    }
    if (!saved) {
        // On either failure the temporary file goes, so only a complete file ever lands under the
        // font's name.
        DeleteFileW(partial.c_str());
        ThrowIfWin32Error(SignedCode(code != 0 ? code : kWriteFaultCode), L"Cannot save the bundled font");
    }
}

}  // namespace

bool FontFileExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD code = GetLastError();
        // Only "file not found" means absent; any other failure, such as a missing folder or
        // denied access, throws.
        if (code == ERROR_FILE_NOT_FOUND) return false;
        ThrowIfWin32Error(SignedCode(code != 0 ? code : static_cast<DWORD>(ERROR_GEN_FAILURE)),
                          L"Cannot inspect installed font");
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        throw Failure(L"Unexpected font path type; refusing to follow a link.");
    }
    return true;
}

bool FontFileMatches(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) ThrowIfWin32Error(SignedCode(GetLastError()), L"Cannot verify installed font");
    LARGE_INTEGER size{};
    // A 10-byte file compared with 12 bytes answers false without reading.
    if (!GetFileSizeEx(file.get(), &size) || static_cast<uint64_t>(size.QuadPart) != bytes.size()) return false;
    if (bytes.size() > MAXDWORD) return false;
    std::vector<uint8_t> content(bytes.size());
    DWORD read = 0;
    // An empty font skips ReadFile; the size check already proved the file empty too.
    if (!content.empty() &&
        (!ReadFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &read, nullptr) ||
         read != content.size())) {
        return false;
    }
    return content == bytes;
}

void InstallFontFallback() { InstallFontFallback(SetupEnvironment()); }

void InstallFontFallback(const SetupEnvironment& environment) {
    const std::wstring fontsFolder = environment.fontsFolder.empty() ? ShellFontsFolder() : environment.fontsFolder;
    const std::wstring fontPath = fontsFolder + L"\\" + kFontFileName;
    const std::vector<uint8_t> font = LoadEmbeddedFont(environment.fontModule);

    const wchar_t kCannotReadRegistry[] = L"Cannot read font registry";
    UniqueRegistryKey registrations = OpenSetupKey(environment.root, environment.registrationsKey, kCannotReadRegistry);
    UniqueRegistryKey links = OpenSetupKey(environment.root, environment.linksKey, kCannotReadRegistry);
    // A null key from either open ends setup before anything is written.
    if (!registrations || !links) {
        throw Failure(L"This Windows font-linking registry layout is unavailable. "
                      L"CrossOver is not supported by this optional tool.");
    }

    const RegistryValue expectedRegistration = StringRegistryValue(kFontFileName);
    const RegistryValue registration = ReadRegistryValue(registrations.get(), kFontRegistrationName);
    // A registration that is absent, or already the expected one, passes, so a repeated run gets
    // through.
    if (registration.Present() && registration != expectedRegistration) {
        throw Failure(L"A different font registration uses our name. It was not overwritten.");
    }

    const bool fontFileExisted = FontFileExists(fontPath);
    if (fontFileExisted && !FontFileMatches(fontPath, font)) {
        throw Failure(L"A different file uses our font filename. It was not overwritten.");
    }

    RegistryValue snapshots[2];
    for (size_t i = 0; i < 2; ++i) {
        snapshots[i] = ReadRegistryValue(links.get(), kLinkedFonts[i]);
        // The parse only validates here: a malformed link value throws before the records or the
        // file are written.
        ParseLinkList(snapshots[i]);
    }

    // From here on the order of the writes matters: the records are on disk before anything
    // changes, the file exists before it is registered, and the links change last, so that
    // a run stopped anywhere can be repeated or undone.
    UniqueRegistryKey records =
        CreateSetupKey(environment.root, environment.recordsKey, L"Cannot open font setup registry key");
    // fontFileExisted lets the records tell a file this run creates from one that was already
    // there.
    WriteOrCheckRecoveryRecords(records.get(), registration, snapshots[0], snapshots[1], fontFileExisted,
                                environment);

    // Checked again after the records, since the file may have appeared or changed since the first
    // check.
    if (!FontFileExists(fontPath)) {
        WriteNewFontFile(fontPath, font, environment);
        environment.Notify(SetupEvent::Wrote, fontPath);
    } else if (!FontFileMatches(fontPath, font)) {
        throw Failure(L"A different font already uses our filename. It was not overwritten.");
    }

    WriteRegistryValue(registrations.get(), kFontRegistrationName, expectedRegistration);
    environment.Notify(SetupEvent::Wrote, kFontRegistrationName);

    for (size_t i = 0; i < 2; ++i) {
        environment.Notify(SetupEvent::CheckingLinks, kLinkedFonts[i]);
        // The value must still equal the snapshot saved in the records; writing over another
        // program's edit would lose it and leave records that no longer match.
        if (ReadRegistryValue(links.get(), kLinkedFonts[i]) != snapshots[i]) {
            throw Failure(L"Another program changed font links. Retry setup or choose Undo.");
        }
        LinkList list = ParseLinkList(snapshots[i]);
        // A list that already holds the entry is left unchanged, so repeated runs do not stack
        // entries.
        AddOwnLink(list);
        WriteRegistryValue(links.get(), kLinkedFonts[i], SerializeLinkList(list));
        environment.Notify(SetupEvent::Wrote, kLinkedFonts[i]);
    }

    // Flushed after all writes, so the registration and links are on disk before the function
    // returns.
    FlushSetupKey(registrations.get(), L"Cannot persist font registration");
    FlushSetupKey(links.get(), L"Cannot persist font links");
}
