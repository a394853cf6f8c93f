#pragma once
// The real dialogs of the font setup tool: standard message boxes without an owner window.
#include "fontsetup/SetupSession.h"

class MessageBoxDialogs : public SetupDialogs {
public:
    DialogAnswer Show(DialogKind kind, const std::wstring& title, const std::wstring& text) override;
};
