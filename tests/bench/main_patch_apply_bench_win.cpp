// ryn_patch_apply_bench GAME_FOLDER PATCH_FOLDER: one ApplyPatches, as the launcher and
// ryn_patch_tool apply run it, with its time and the process's peak memory, for
// comparison with cp of the same bytes (patch_apply_bench.sh).
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "common/Text.h"
#include "launcher/update/PatchApplication.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ryn_patch_apply_bench GAME_FOLDER PATCH_FOLDER\n");
        return 2;
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    std::wstring error;
    const bool ok = ApplyPatches(argv[1], argv[2], error);
    QueryPerformanceCounter(&end);
    if (!ok) {
        std::fprintf(stderr, "%s\n", Utf8FromWide(error).c_str());
        return 1;
    }
    const double seconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
    const double mib = 1024.0 * 1024.0;
    std::printf("seconds=%.3f peak_working_set_MiB=%.1f peak_private_MiB=%.1f\n", seconds,
                static_cast<double>(memory.PeakWorkingSetSize) / mib, static_cast<double>(memory.PeakPagefileUsage) / mib);
    return 0;
}
