/*
 * Maps each dialog kind to a message-box style, and the pressed button back to a DialogAnswer.
 * Each question defaults to the button that changes nothing: Cancel for the main question and No
 * for undo.
 */
#include "fontsetup/MessageBoxDialogs_win.h"

#include <windows.h>

DialogAnswer MessageBoxDialogs::Show(DialogKind kind, const std::wstring& title, const std::wstring& text) {
    UINT style = MB_OK;
    switch (kind) {
    case DialogKind::MainQuestion:
        style = MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3;
        break;
    case DialogKind::UndoConfirmation:
        style = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
        break;
    case DialogKind::Information:
        style = MB_OK | MB_ICONINFORMATION;
        break;
    case DialogKind::Error:
        style = MB_OK | MB_ICONERROR;
        break;
    }
    switch (MessageBoxW(nullptr, text.c_str(), title.c_str(), style)) {
    case IDYES:
        return DialogAnswer::Yes;
    case IDNO:
        return DialogAnswer::No;
    case IDOK:
        return DialogAnswer::Ok;
    // MessageBoxW returns 0 when the box cannot be shown, and IDCANCEL for Cancel or Escape; both
    // land here.
    default:
        // A box that could not be shown changes nothing, as Cancel does.
        return kind == DialogKind::UndoConfirmation ? DialogAnswer::No : DialogAnswer::Cancel;
    }
}
