/*
 * Returns strerror's text for the code, read as UTF-8 into wide text.
 */
#include <cstring>

#include "common/Text.h"
#include "common/SystemErrorText.h"

std::wstring SystemErrorText(unsigned long code) {
    return WideFromUtf8(std::strerror(static_cast<int>(code)));
}
