#pragma once
// ryn_patch_tool: one function per command group. Each returns the process exit code:
// 0 on success, 1 with the message on standard error, 2 for a usage error.
#include <cstdint>
#include <string>
#include <vector>

#include "common/ByteSource.h"
#include "tools/patch_tool/ToolOutput.h"

using Arguments = std::vector<std::string>;  // the arguments after the group's name

int RunArchiveCommand(const Arguments& arguments);  // archive list|extract|create|replace
int RunCodecCommand(const Arguments& arguments);    // codec pack|unpack
int RunNpatchCommand(const Arguments& arguments);   // npatch create|list
int RunCabCommand(const Arguments& arguments);      // cab create|list
int RunApplyCommand(const Arguments& arguments);    // apply [--dry-run] GAME_FOLDER PATCH_FOLDER
int RunPublishCommand(const Arguments& arguments);  // publish OLD_GAME NEW_GAME SERVER_DIR VERSION
int RunVerifyCommand(const Arguments& arguments);   // verify GAME_FOLDER [--against SERVER_DIR/VERSION]
int RunInstallCommand(const Arguments& arguments);  // install [--dry-run] GAME_FOLDER SERVER_DIR/VERSION

// True for "--help" and "-h".
bool IsHelpArgument(const std::string& argument);

// Reads arguments[first...] as NAME=FILE: the entry name (up to the first "=") and the whole
// file as its source, which is read only when it is copied. Returns false with a usage
// message in usage (no "=", an empty NAME), or with "Could not read FILE: reason." in error.
bool ReadNamedFiles(const Arguments& arguments, size_t first, std::vector<EntrySource>& files, std::string& usage,
                    std::wstring& error);
