# cmake -DBINARY=<program> -DCLIENT=<test client> -DEXPECT=ABSENT|PRESENT -P CheckClientDigest.cmake
# Fails unless the test client's SHA-256 digest is absent from (or present in) the program.
file(SHA256 "${CLIENT}" digest)
file(STRINGS "${BINARY}" found REGEX "${digest}")
if(EXPECT STREQUAL "ABSENT" AND found)
  message(FATAL_ERROR "${BINARY} contains the test client's digest ${digest}")
elseif(EXPECT STREQUAL "PRESENT" AND NOT found)
  message(FATAL_ERROR "${BINARY} lacks the test client's digest ${digest}")
endif()
message(STATUS "${BINARY}: test client digest ${EXPECT}")
