# cmake -DINPUT=<file> -DOUTPUT=<source> -P WriteClientDigest.cmake
# Writes a source file that defines the SHA-256 digest of INPUT as TestClientDigest.
file(SHA256 "${INPUT}" digest)
set(content "// Generated from ${INPUT}.\nextern const char TestClientDigest[] = \"${digest}\";\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
