/*
 * Records SIGINT and SIGTERM in a flag while an InterruptionGuard lives. The constructor installs
 * Record for both signals and keeps the previous actions, which the destructor puts back.
 */
#include "tools/patch_tool/Interruption.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t received = 0;
struct sigaction previousInterrupt {};
struct sigaction previousTerminate {};

void Record(int signal) { received = signal; }

}  // namespace

InterruptionGuard::InterruptionGuard() {
    struct sigaction action {};
    action.sa_handler = Record;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
}

InterruptionGuard::~InterruptionGuard() {
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
}

bool Interrupted() { return received != 0; }

// With no signal recorded, it answers as for SIGINT: 128 + SIGINT.
int InterruptedExitCode() { return 128 + (received != 0 ? static_cast<int>(received) : SIGINT); }
