/*
 * Paces downloads by keeping, under one mutex, the microsecond at which the bytes so far may have
 * arrived at the limit.
 */
#include "launcher/update/DownloadPacer.h"

void DownloadPacer::SetLimit(uint64_t bytesPerSecond) {
    std::lock_guard<std::mutex> lock(mutex_);
    bytesPerSecond_ = bytesPerSecond;
    dueMicroseconds_ = 0;
}

uint64_t DownloadPacer::Limit() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytesPerSecond_;
}

uint32_t DownloadPacer::WaitAfter(uint64_t bytes, uint64_t nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bytesPerSecond_ == 0) return 0;
    const uint64_t now = nowMs * 1000;
    // Time that passed without downloads is no credit for a burst later.
    if (dueMicroseconds_ < now) dueMicroseconds_ = now;
    // Example: 65536 bytes at 32768 bytes per second add 2,000,000 µs, so a fresh schedule returns
    // a 2000 ms wait.
    dueMicroseconds_ += bytes * 1000000 / bytesPerSecond_;
    const uint64_t wait = (dueMicroseconds_ - now) / 1000;
    return wait > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(wait);
}
