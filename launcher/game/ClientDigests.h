#pragma once
// The SHA-256 digests of the client builds the launcher starts: the official "normal" and
// "freecam" clients. They are public file digests, compiled in and never read from a file.
// A test or demo build may add the stand-in test client's digest (RYN_ACCEPT_TEST_CLIENT);
// a Release build never does.
#include <string>
#include <vector>

// 64 lower-case hexadecimal digits each, in the order they are tried.
const std::vector<std::string>& AllowedClientDigests();

// Exact, case-sensitive comparison with each allowed digest in turn.
bool IsAllowedClientDigest(const std::string& digest);
