# mbedTLS 2.28 (version 2 API): Debian's libmbedtls-dev natively; for the Windows build the
# static libraries compiled from Debian's source package by scripts/build-mbedtls-mingw.
add_library(ryn_mbedtls INTERFACE)
if(RYN_WINDOWS)
  set(RYN_MBEDTLS_ROOT "${CMAKE_BINARY_DIR}/deps/mbedtls" CACHE PATH "mbedTLS built for mingw")
  if(NOT EXISTS "${RYN_MBEDTLS_ROOT}/lib/libmbedcrypto.a")
    message(STATUS "Building mbedTLS for mingw into ${RYN_MBEDTLS_ROOT}")
    execute_process(
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/build-mbedtls-mingw "${RYN_MBEDTLS_ROOT}"
      RESULT_VARIABLE mbedtls_result)
    if(NOT mbedtls_result EQUAL 0)
      message(FATAL_ERROR "scripts/build-mbedtls-mingw failed")
    endif()
  endif()
  target_include_directories(ryn_mbedtls SYSTEM INTERFACE "${RYN_MBEDTLS_ROOT}/include")
  target_link_libraries(ryn_mbedtls INTERFACE "${RYN_MBEDTLS_ROOT}/lib/libmbedcrypto.a")
else()
  find_path(MBEDTLS_INCLUDE_DIR mbedtls/version.h REQUIRED)
  find_library(MBEDCRYPTO_LIBRARY mbedcrypto REQUIRED)
  target_include_directories(ryn_mbedtls SYSTEM INTERFACE ${MBEDTLS_INCLUDE_DIR})
  target_link_libraries(ryn_mbedtls INTERFACE ${MBEDCRYPTO_LIBRARY})
endif()

if(RYN_WINDOWS)
  # GDI+, WinHTTP and BCrypt are not known DLLs everywhere: delay-loaded from the system
  # folder (RynDelayLoad.cmake). The common controls come from the manifest's side-by-side
  # dependency.
  include(${CMAKE_CURRENT_LIST_DIR}/RynDelayLoad.cmake)
  ryn_delay_load_library(ryn_gdiplus_delay gdiplus gdiplus.dll)
  ryn_delay_load_library(ryn_winhttp_delay winhttp winhttp.dll)
  ryn_delay_load_library(ryn_bcrypt_delay bcrypt bcrypt.dll)
  # mingw's libgdiplus.a also holds the C++ wrapper's cached objects; it comes after the
  # delay-load library, which already resolves every function.
  set(RYN_WIN_SYSTEM_LIBS
    user32 gdi32 ${ryn_gdiplus_delay} gdiplus comctl32 ole32 oleaut32 uuid shell32 shlwapi advapi32
    ${ryn_winhttp_delay} ${ryn_bcrypt_delay})
endif()

# GoogleTest: Debian's packaged build natively, Debian's sources compiled for mingw.
if(RYN_TESTS)
  if(RYN_WINDOWS)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(library gtest gtest_main gmock)
      if(NOT TARGET GTest::${library})
        add_library(GTest::${library} ALIAS ${library})
      endif()
    endforeach()
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

if(RYN_BENCHMARKS AND NOT RYN_WINDOWS AND NOT RYN_SANITIZE)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    set(RYN_BENCHMARKS OFF)
  endif()
else()
  set(RYN_BENCHMARKS OFF)
endif()
