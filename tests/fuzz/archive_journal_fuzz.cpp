// A journal file found beside an archive pair, parsed as Open would before recovering it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "launcher/archive/ArchiveJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ArchiveJournal journal;
    if (journal.Parse(std::vector<uint8_t>(data, data + size))) journal.Serialize();
    return 0;
}
