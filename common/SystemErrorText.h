#pragma once
// The system's text for an error code (FormatMessageW / strerror), for messages that add
// the reason after naming what failed.
#include <string>

// Without a full stop or line break at the end; "Windows error N" where the system has no
// text for the code.
std::wstring SystemErrorText(unsigned long code);
