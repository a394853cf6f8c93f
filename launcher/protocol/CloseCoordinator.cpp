/*
 * Every method reads or changes the three flags under the one mutex, so BeginClose on the window
 * thread and BeginWrite or EndWrite on a task thread always see one consistent state.
 */
#include "launcher/protocol/CloseCoordinator.h"

bool CloseCoordinator::BeginWrite() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closeRequested_ || closing_) return false;
    writing_ = true;
    return true;
}

bool CloseCoordinator::EndWrite() {
    std::lock_guard<std::mutex> lock(mutex_);
    writing_ = false;
    return closeRequested_;
}

bool CloseCoordinator::CloseRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closeRequested_ || closing_;
}

bool CloseCoordinator::BeginClose() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A close during a write is only recorded. It makes BeginWrite refuse and EndWrite return
    // true, so the close happens once the write ends.
    if (writing_) {
        closeRequested_ = true;
        return false;
    }
    closing_ = true;
    return true;
}
