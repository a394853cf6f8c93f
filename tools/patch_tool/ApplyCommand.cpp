#include "tools/patch_tool/Commands.h"

// Placeholder until this command group lands.
int RunApplyCommand(const Arguments&) { return UsageError("this command is not available yet"); }
