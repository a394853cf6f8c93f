#pragma once
// What the tool prints: results on standard output, failures and warnings on standard
// error, always as UTF-8 text (on a Windows console as the console's own UTF-16).
#include <cstdio>
#include <string>

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Writes text to the stream; false when it did not all get there.
bool WriteConsoleText(std::FILE* stream, const std::string& text);

// Writes text to standard output; the exit code says whether it all got there.
int WriteStandardOutput(const std::string& text);
// Prints message (when not empty) and the usage to standard error; returns kExitUsage.
int UsageError(const std::string& message, const std::string& usage);
int UsageError(const std::string& usage);
// Prints the usage to standard output, as asked for with --help; returns kExitSuccess.
int PrintHelp(const std::string& usage);
// Prints a failure message to standard error and returns kExitFailure.
int Failure(const std::wstring& message);
// Prints "warning: " and the message to standard error.
void Warning(const std::string& message);
