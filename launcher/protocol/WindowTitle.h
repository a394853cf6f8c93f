#pragma once
#include <cstdint>
#include <string>

// "RYN Launcher" below version 1, otherwise "RYN Client Ver. " and the version.
std::wstring BuildWindowTitle(int32_t version);
