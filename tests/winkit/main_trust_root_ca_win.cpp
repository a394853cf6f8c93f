// ryn_trust_root_ca CERTIFICATE.der: makes the Wine prefix it runs in trust a test
// certificate authority (the HTTPS tests' and the demo's, tools/https_server). Only the
// prefix changes; the host's own trust store is never touched. Exit code 0 when trusted.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/Text.h"
#include "tests/winkit/TestKit_win.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ryn_trust_root_ca CERTIFICATE.der\n");
        return 2;
    }
    std::wstring error;
    if (!testkit::TrustRootCertificate(argv[1], error)) {
        std::fprintf(stderr, "%s\n", Utf8FromWide(error).c_str());
        return 1;
    }
    std::printf("trusted %s\n", Utf8FromWide(argv[1]).c_str());
    return 0;
}
