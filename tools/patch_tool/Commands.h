#pragma once
// ryn_patch_tool: one function per command group. Each returns the process exit code:
// 0 on success, 1 with the system's message on standard error, 2 for a usage error.
#include <string>
#include <vector>

using Arguments = std::vector<std::string>;  // the arguments after the group's name

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int RunArchiveCommand(const Arguments& arguments);  // archive list|extract|create|replace
int RunCodecCommand(const Arguments& arguments);    // codec pack|unpack
int RunNpatchCommand(const Arguments& arguments);   // npatch create|list
int RunCabCommand(const Arguments& arguments);      // cab create|list
int RunApplyCommand(const Arguments& arguments);    // apply GAME_FOLDER PATCH_FOLDER

// Prints a usage error and returns kExitUsage.
int UsageError(const std::string& usage);
// Prints a failure message (UTF-8 of the wide text) to standard error and returns kExitFailure.
int Failure(const std::wstring& message);
