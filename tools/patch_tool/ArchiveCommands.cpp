#include "tools/patch_tool/Commands.h"

// Placeholder until this command group lands.
int RunArchiveCommand(const Arguments&) { return UsageError("this command is not available yet"); }
int RunCodecCommand(const Arguments&) { return UsageError("this command is not available yet"); }
