#pragma once
// Conversions between UTF-8 bytes and wide text (UTF-16 on Windows, UTF-32 on Linux).
// Invalid UTF-8 becomes U+FFFD, as the system converter does without strict flags.
#include <cstdint>
#include <string>

std::wstring WideFromUtf8(const std::string& bytes);
std::string Utf8FromWide(const std::wstring& text);
