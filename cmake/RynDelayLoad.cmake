# Delay-loaded system DLLs for the Windows build.
#
# A DLL that is not on the system's known-DLL list is looked for in the program's own folder
# first when it is imported, before the program's first line runs; the game folder is often
# writable by any user. The DLLs below are therefore delay-loaded: the program imports them
# through a delay-load library and loads each at its first call, and RestrictDllSearchPath
# (common/DllSearch_win.h) makes that load come from the system folder only.
#
# ryn_delay_load_library(VARIABLE library dll) builds lib<library>_delay.a from mingw's import
# library lib<library>.a (every function it names) and sets VARIABLE to its path.
find_program(RYN_DLLTOOL NAMES ${RYN_MINGW_PREFIX}-dlltool REQUIRED)
find_program(RYN_NM NAMES ${RYN_MINGW_PREFIX}-nm REQUIRED)

function(ryn_delay_load_library variable library dll)
  find_library(import_${library} NAMES lib${library}.a REQUIRED)
  set(folder ${CMAKE_BINARY_DIR}/delayload)
  set(definitions ${folder}/${library}.def)
  set(output ${folder}/lib${library}_delay.a)
  execute_process(COMMAND ${RYN_NM} ${import_${library}} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${RYN_NM} could not read ${import_${library}}")
  endif()
  # "00000000 I __imp__WinHttpOpen@20": the import of the stdcall function WinHttpOpen@20.
  string(REGEX MATCHALL " I __imp__[A-Za-z0-9_]+@[0-9]+" imports "${symbols}")
  list(REMOVE_DUPLICATES imports)
  set(text "LIBRARY ${dll}\nEXPORTS\n")
  foreach(import ${imports})
    string(REPLACE " I __imp__" "" name "${import}")
    string(APPEND text "${name}\n")
  endforeach()
  set(${variable} ${output} PARENT_SCOPE)
  # Written afresh only when the list changed, so that a reconfigure relinks nothing.
  if(EXISTS ${definitions} AND EXISTS ${output})
    file(READ ${definitions} existing)
    if(existing STREQUAL text)
      return()
    endif()
  endif()
  file(MAKE_DIRECTORY ${folder})
  file(WRITE ${definitions} "${text}")
  # --kill-at: the DLLs export the plain names, the callers link against the decorated ones.
  execute_process(COMMAND ${RYN_DLLTOOL} --input-def ${definitions} --output-delaylib ${output}
                          --dllname ${dll} --kill-at
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${RYN_DLLTOOL} could not make ${output}")
  endif()
endfunction()
