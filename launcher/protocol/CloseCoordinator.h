#pragma once
// Keeps a close of the main window from cutting off a write into the game folder: a close
// requested during such a write waits for its end, and no write begins once the window closes.
// Safe to use from the window thread and a task thread at once.
#include <mutex>

class CloseCoordinator {
public:
    // A task is about to write into the game folder. False when the window is closing or a
    // close waits: the write must not begin.
    bool BeginWrite();
    // The write is over. True when a close was requested meanwhile: the window should close now.
    bool EndWrite();
    // A close was requested during a write, or the window is closing: a task should stop.
    bool CloseRequested() const;
    // The window wants to close. False while a write runs: the request is remembered instead.
    // True: the window closes now, and no write may begin any more.
    bool BeginClose();

private:
    mutable std::mutex mutex_;
    bool writing_ = false;
    bool closeRequested_ = false;
    bool closing_ = false;
};
