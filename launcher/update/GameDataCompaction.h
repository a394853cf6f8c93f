#pragma once
// When patch application compacts an archive pair (ArchiveCompaction.h): before a patch
// would take a data file past the 2 GiB limit of its offsets, and after an update that left a
// pair with much dead data. Either needs the live bytes free on the volume once more.
#include <string>
#include <vector>

#include "common/ByteSource.h"
#include "launcher/archive/ClientArchive.h"
#include "launcher/update/PatchApplication.h"

// Called with the opened target of a patch and the patch's entries, before they are written.
// When writing them would take the data file past the limit and the live bytes and the
// entries together fit, compacts the pair first (the status row shows "Compacting game
// data...") and opens archive again. False with "Not enough free disk space to compact " +
// name + "." when the volume lacks the room, or with the compaction's error; the pair is
// unchanged then. When even compaction would not make room it does nothing, and the writer
// refuses the entries with its own message. compacted tells whether it compacted.
bool MakeRoomForPatch(ClientArchive& archive, const std::wstring& name, const std::vector<EntrySource>& entries,
                      const PatchProgress& progress, bool& compacted, std::wstring& error);

// Called once all patches of a version are applied, with every pair they wrote: compacts each
// pair whose data file is more than a quarter dead and holds at least 64 MiB of dead bytes,
// when the volume has the room (otherwise it stays as it is). False only when a pair that
// failed to compact cannot be opened any more.
bool CompactWornArchives(const std::vector<std::wstring>& indexPaths, const PatchProgress& progress,
                         std::wstring& error);
