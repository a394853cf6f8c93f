#pragma once
// A limit on the download rate, for players on shared lines. Every received piece is paid
// for in time: the pacer keeps the moment by which the bytes so far may have arrived at the
// limit, and the download waits until then. One pacer serves all downloads in flight, so the
// limit holds for them together. Time is the caller's (milliseconds of a steady clock), so
// the pacing can be checked without waiting.
#include <cstdint>
#include <mutex>

class DownloadPacer {
public:
    // 0: no limit.
    void SetLimit(uint64_t bytesPerSecond);
    uint64_t Limit() const;

    // The milliseconds to wait after `bytes` more arrived at nowMs.
    uint32_t WaitAfter(uint64_t bytes, uint64_t nowMs);

private:
    mutable std::mutex mutex_;
    uint64_t bytesPerSecond_ = 0;
    uint64_t dueMicroseconds_ = 0;  // when the bytes so far may have arrived
};
