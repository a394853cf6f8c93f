#pragma once
// Ctrl-C and termination requests while a command writes something it must not leave half
// written: while a guard lives they only set a flag, which the writer checks between
// chunks, so that it can remove its temporary output before the program ends.
class InterruptionGuard {
public:
    InterruptionGuard();
    ~InterruptionGuard();
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;
};

// True once an interruption arrived while a guard lived.
bool Interrupted();

// The exit code of a program ended by the interruption (128 + the signal on Linux, the
// code of Ctrl-C on Windows).
int InterruptedExitCode();
