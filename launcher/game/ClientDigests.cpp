#include "launcher/game/ClientDigests.h"

#ifdef RYN_ACCEPT_TEST_CLIENT
// Generated at build time from the built test client.
extern const char TestClientDigest[];
#endif

const std::vector<std::string>& AllowedClientDigests() {
    static const std::vector<std::string> digests = {
        "02d709ed036f871f8a3845cbf030d2a4ab8ba74b60ad36a228996dc1bbe9abad",
        "2551b49444cc730a4be1331c761d89c15a375207ea32d18821ea9d16c5d66b0f",
#ifdef RYN_ACCEPT_TEST_CLIENT
        TestClientDigest,
#endif
    };
    return digests;
}

bool IsAllowedClientDigest(const std::string& digest) {
    if (digest.size() != 64) return false;
    for (const std::string& allowed : AllowedClientDigests()) {
        if (digest == allowed) return true;
    }
    return false;
}
