#pragma once
// The SHA-256 digests of the client builds the launcher starts: the official "normal" and
// "freecam" clients. They are public file digests, compiled in and never read from a file.
// Each program links this list on its own: the shipped launcher with the two official
// digests only; test builds of the launcher and the test programs may add the stand-in
// test client's digest (RYN_ACCEPT_TEST_CLIENT), which a Release configuration refuses.
#include <string>
#include <vector>

// 64 lower-case hexadecimal digits each, in the order they are tried.
const std::vector<std::string>& AllowedClientDigests();

// Exact, case-sensitive comparison with each allowed digest in turn.
bool IsAllowedClientDigest(const std::string& digest);
