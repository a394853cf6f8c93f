/*
 * Writes text's bytes unchanged, and success is judged by the flush alone.
 */
#include "tools/patch_tool/ToolOutput.h"

bool WriteConsoleText(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    return std::fflush(stream) == 0;
}
