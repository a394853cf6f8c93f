/*
 * Sends results and help to standard output and usage errors, failures and warnings to standard
 * error, and turns each outcome into one of the three exit codes.
 */
#include "tools/patch_tool/ToolOutput.h"

#include "common/Text.h"

namespace {

std::string Line(std::string text) {
    // Adds a newline only when one is missing: "done" becomes "done\n", "done\n" stays, and an
    // empty string becomes "\n".
    if (text.empty() || text.back() != '\n') text.push_back('\n');
    return text;
}

}  // namespace

int WriteStandardOutput(const std::string& text) {
    return WriteConsoleText(stdout, text) ? kExitSuccess : kExitFailure;
}

int UsageError(const std::string& message, const std::string& usage) {
    WriteConsoleText(stderr, (message.empty() ? std::string() : Line(message)) + Line(usage));
    return kExitUsage;
}

int UsageError(const std::string& usage) { return UsageError(std::string(), usage); }

int PrintHelp(const std::string& usage) { return WriteConsoleText(stdout, Line(usage)) ? kExitSuccess : kExitFailure; }

int Failure(const std::wstring& message) {
    WriteConsoleText(stderr, Line(Utf8FromWide(message)));
    return kExitFailure;
}

void Warning(const std::string& message) { WriteConsoleText(stderr, Line("warning: " + message)); }
