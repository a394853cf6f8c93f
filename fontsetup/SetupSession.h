#pragma once
// The conversation of the font setup tool: command line, questions, the two operations and
// how their failures reach the user. The dialogs go through SetupDialogs so that tests can
// answer them; the program itself always uses real message boxes.
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class DialogKind {
    MainQuestion,      // Yes, No, Cancel; question icon; Cancel is the default
    UndoConfirmation,  // Yes, No; question icon; No is the default
    Information,       // OK; information icon
    Error,             // OK; error icon
};

// Closing a box counts as its Cancel (or No where there is no Cancel).
enum class DialogAnswer { Ok, Yes, No, Cancel };

class SetupDialogs {
public:
    virtual ~SetupDialogs() = default;
    virtual DialogAnswer Show(DialogKind kind, const std::wstring& title, const std::wstring& text) = 0;
};

struct SetupOperations {
    std::function<void()> install;        // throws Failure
    std::function<std::wstring()> undo;   // returns the text to show; throws Failure
};

constexpr int kExitDone = 0;
constexpr int kExitFailure = 1;
constexpr int kExitAlreadyRunning = 2;

extern const wchar_t kSetupToolTitle[];

// Runs everything after the single-instance guard. arguments are the command-line
// arguments after the program name, or nothing when the command line could not be split.
// Returns the exit code.
int RunFontSetup(const std::optional<std::vector<std::wstring>>& arguments, SetupDialogs& dialogs,
                 const SetupOperations& operations);

// Tells the user that another copy runs; returns the exit code for that case.
int ReportAnotherInstance(SetupDialogs& dialogs);
