// ryn_download_bench URL TARGET: one DownloadToFile with its time, throughput and the
// process's peak memory, for comparison with curl on the same server (download_bench.sh).
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "common/Text.h"
#include "launcher/update/HttpDownload_win.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ryn_download_bench URL TARGET\n");
        return 2;
    }
    uint64_t calls = 0, last = 0, total = 0;
    DownloadProgress progress = [&](uint64_t received, uint64_t announced) {
        ++calls;
        last = received;
        total = announced;
    };
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    std::wstring error;
    const bool ok = DownloadToFile(argv[1], argv[2], progress, error);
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
    std::printf("bytes=%llu seconds=%.3f MiB/s=%.1f peak_working_set_MiB=%.1f peak_private_MiB=%.1f chunks=%llu "
                "announced=%llu\n",
                static_cast<unsigned long long>(last), seconds, static_cast<double>(last) / mib / seconds,
                static_cast<double>(memory.PeakWorkingSetSize) / mib, static_cast<double>(memory.PeakPagefileUsage) / mib,
                static_cast<unsigned long long>(calls), static_cast<unsigned long long>(total));
    return 0;
}
