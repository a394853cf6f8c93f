#pragma once
// What the web panel does with an address that leaves it. The shell runs whatever an address
// names (file: paths, registered protocol handlers), so only web addresses are handed to the
// default browser; and a page that opens addresses in a loop must not flood the browser.
#include <cstdint>
#include <string>

// True for an http or https address (scheme compared without regard to letter case).
bool IsWebAddress(const std::wstring& uri);

// Lets at most one address through per interval. The interval counts from the end of the
// previous hand-off, so a slow shell does not let a burst queued behind it through as well.
class BrowserHandOffLimit {
public:
    static constexpr uint64_t kIntervalMilliseconds = 1000;

    // Whether an address may be handed over at now (milliseconds of a monotonic clock).
    bool MayHandOff(uint64_t now) const;
    // Records that a hand-off ended at now.
    void HandedOff(uint64_t now);

private:
    bool handedOff_ = false;
    uint64_t lastEnd_ = 0;
};
