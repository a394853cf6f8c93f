#include "tools/patch_tool/Commands.h"

// Placeholder until this command group lands.
int RunNpatchCommand(const Arguments&) { return UsageError("this command is not available yet"); }
int RunCabCommand(const Arguments&) { return UsageError("this command is not available yet"); }
