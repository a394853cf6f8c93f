#pragma once
// Where the setup and undo operations act. The program uses the defaults: the real keys
// under HKEY_LOCAL_MACHINE, the shell's Fonts folder and the font inside its own module.
// Tests point the operations at scratch keys and folders and watch every write.
#include <windows.h>

#include <functional>
#include <string>

#include "fontsetup/SetupNames.h"

enum class SetupEvent {
    Wrote,             // a value, the font file or a record was just written
    CheckingLinks,     // a link list is about to be read again before it is written
};

struct SetupEnvironment {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring registrationsKey = kFontRegistrationsKey;
    std::wstring linksKey = kFontLinksKey;
    std::wstring recordsKey = kRecoveryRecordsKey;
    std::wstring fontsFolder;     // empty: the shell's Fonts folder
    HMODULE fontModule = nullptr;  // null: this program
    // Called with what was written or is being checked (a value name or the font path).
    std::function<void(SetupEvent, const std::wstring&)> observe;

    void Notify(SetupEvent event, const std::wstring& what) const {
        if (observe) observe(event, what);
    }
};
