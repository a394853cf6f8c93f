#pragma once
// The tool's single-instance lock: the mutex kInstanceMutexName (SetupNames.h), system-wide, so
// that it covers other users' sessions too.
//
// Any user may create a mutex of that name before the tool runs and hold it for ever. The
// tool's own mutex is therefore owned by the Administrators group (which only an elevated
// process can give an object) and open to Administrators and SYSTEM only; a mutex of that
// name that someone else made is not another instance, and the tool runs without the lock
// rather than be shut out by it.
#include <windows.h>

#include "common/Handles_win.h"

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another instance of the tool holds the lock, or the mutex cannot be made.
    bool Acquire();

private:
    UniqueKernelHandle mutex_;
    bool owned_ = false;
};
