#pragma once
// The client version file "ryn.ver": one decimal integer in 8-bit text.
#include <cstdint>
#include <string>

extern const wchar_t kClientVersionFileName[];

// The version stored in folder's "ryn.ver"; 0 when the file is missing or holds no number.
int32_t ReadClientVersion(const std::wstring& folder);

// Rewrites folder's "ryn.ver" with the version and CR LF, durably. False with the system's
// error code when it cannot (a read-only file, a full disk); the previous file then stays.
bool WriteClientVersion(const std::wstring& folder, int32_t version, unsigned long& systemError);

// The number at the start of the text, with the standard stream rules for a signed
// 32-bit integer (leading white space, optional sign, digits, saturation); 0 without digits.
int32_t ParseClientVersion(const std::string& text);
