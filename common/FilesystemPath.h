#pragma once
// Wide paths to and from std::filesystem: native wide paths on Windows, UTF-8 on Linux.
#include <filesystem>
#include <string>

std::filesystem::path FsPath(const std::wstring& path);
std::wstring WidePath(const std::filesystem::path& path);
