#pragma once
// ryn_patch_tool: one function per command group. Each returns the process exit code:
// 0 on success, 1 with the system's message on standard error, 2 for a usage error.
#include <cstdint>
#include <string>
#include <vector>

#include "common/ByteSource.h"

using Arguments = std::vector<std::string>;  // the arguments after the group's name

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int RunArchiveCommand(const Arguments& arguments);  // archive list|extract|create|replace
int RunCodecCommand(const Arguments& arguments);    // codec pack|unpack
int RunNpatchCommand(const Arguments& arguments);   // npatch create|list
int RunCabCommand(const Arguments& arguments);      // cab create|list
int RunApplyCommand(const Arguments& arguments);    // apply GAME_FOLDER PATCH_FOLDER
int RunPublishCommand(const Arguments& arguments);  // publish OLD_GAME NEW_GAME SERVER_DIR VERSION
int RunVerifyCommand(const Arguments& arguments);   // verify GAME_FOLDER [--against SERVER_DIR/VERSION]

// Prints a usage error and returns kExitUsage.
int UsageError(const std::string& usage);
// Prints a failure message (UTF-8 of the wide text) to standard error and returns kExitFailure.
int Failure(const std::wstring& message);

// Reads arguments[first...] as NAME=FILE: the entry name (up to the first "=") and the whole
// file as its source, which is read only when it is copied. Returns false with the
// offending argument in malformed (a usage error), or with "Could not read FILE." in error.
bool ReadNamedFiles(const Arguments& arguments, size_t first, std::vector<EntrySource>& files, std::string& malformed,
                    std::wstring& error);
// Writes text to standard output; the exit code says whether it all got there.
int WriteStandardOutput(const std::string& text);
