// The build's patch server. This file defines nothing else: a program that carries a
// server of its own compiles this file again with its own URL (ryn_program_patch_base_url
// in the top CMakeLists.txt), and the linker then never takes this definition from the
// library.
#include "launcher/update/PatchServer.h"

#ifndef RYN_PATCH_BASE_URL
#error "RYN_PATCH_BASE_URL must name the patch server (CMake cache variable PatchBaseUrl)"
#endif

const wchar_t PatchBaseUrl[] = L"" RYN_PATCH_BASE_URL;
