# What a Release build, the one that ships, does beyond the others.
#
# Its code is compiled into one section per function and datum, and the linker drops every
# section that nothing reaches. It is compiled with debug information, which
# ryn_release_strip moves out of the program.
if(RYN_WINDOWS)
  add_compile_options($<$<CONFIG:Release>:-g> $<$<CONFIG:Release>:-ffunction-sections>
                      $<$<CONFIG:Release>:-fdata-sections>)
  add_link_options($<$<CONFIG:Release>:-Wl,--gc-sections>)
endif()

# ryn_release_strip(TARGET): in a Release build, keeps the program's debug information in
# NAME.exe.debug beside it and strips the program of symbols and debug information. The
# program names that file (.gnu_debuglink), so that a debugger given a crash of the shipped
# program finds its symbols there; only the program itself is shipped.
function(ryn_release_strip target)
  if(NOT RYN_WINDOWS OR NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Stripping ${target}, its debug information kept beside it"
    VERBATIM)
endfunction()
