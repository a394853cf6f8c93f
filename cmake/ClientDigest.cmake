# The launcher starts only the two official client builds, known by their SHA-256 digests.
# Test and demo builds may accept one more: the stand-in test client, whose digest is taken
# from the built file (tests/standins). A Release build refuses the option, so a shipped
# launcher accepts exactly the two official digests.
string(TOUPPER "${CMAKE_BUILD_TYPE}" ryn_build_type_upper)
if(ryn_build_type_upper STREQUAL "RELEASE" OR NOT RYN_TESTS)
  set(ryn_accept_test_client_default OFF)
else()
  set(ryn_accept_test_client_default ON)
endif()
option(RYN_ACCEPT_TEST_CLIENT
  "Let the launcher also start the stand-in test client (test and demo builds only)"
  ${ryn_accept_test_client_default})
if(RYN_ACCEPT_TEST_CLIENT AND ryn_build_type_upper STREQUAL "RELEASE")
  message(FATAL_ERROR "RYN_ACCEPT_TEST_CLIENT is refused in Release builds: a released launcher "
                      "accepts only the official client digests.")
endif()
if(RYN_ACCEPT_TEST_CLIENT AND NOT RYN_TESTS)
  message(FATAL_ERROR "RYN_ACCEPT_TEST_CLIENT needs RYN_TESTS, which builds the test client.")
endif()
if(RYN_ACCEPT_TEST_CLIENT AND RYN_WINDOWS)
  message(STATUS "Allowed client digests: the two official builds and the test client")
else()
  message(STATUS "Allowed client digests: the two official builds")
endif()

# Makes library: the allowed client digests with the digest of client_target's file as the
# third. Only test programs link it; the shipped launcher links ryn_client_digests.
function(ryn_accept_client_digest library client_target)
  set(generated "${CMAKE_BINARY_DIR}/generated/TestClientDigest.cpp")
  add_library(${library} OBJECT ${CMAKE_SOURCE_DIR}/launcher/game/ClientDigests.cpp)
  add_custom_command(
    OUTPUT "${generated}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=$<TARGET_FILE:${client_target}> -DOUTPUT=${generated}
            -P ${CMAKE_SOURCE_DIR}/cmake/WriteClientDigest.cmake
    DEPENDS ${client_target} ${CMAKE_SOURCE_DIR}/cmake/WriteClientDigest.cmake
    COMMENT "Computing the test client's digest")
  add_custom_target(${library}_test_client_digest DEPENDS "${generated}")
  add_dependencies(${library} ${library}_test_client_digest)
  target_sources(${library} PRIVATE "${generated}")
  target_compile_definitions(${library} PUBLIC RYN_ACCEPT_TEST_CLIENT=1)
endfunction()
