# CTest entries for GoogleTest runners that run under Wine.
#
# gtest_discover_tests would run the runner at build or test time just to list its cases,
# and Wine's console output is not what its parser expects. The cases are read from the
# sources instead, so that every case is its own CTest entry with its own timeout: a hang
# fails that one named case quickly instead of the whole runner.
#
# Each entry must report at least one passed (or skipped) case, so an entry whose filter
# no longer matches anything fails instead of passing with nothing run.

set(RYN_GTEST_PASSED_EXPRESSION "\\[  (PASSED  |SKIPPED )\\] [1-9][0-9]* test")

# One entry per case of TEST, TEST_F and TEST_P. A parameterised suite's cases are the
# items of its INSTANTIATE_TEST_SUITE_P whose first field is their name: `XxxCase{"Name", ...}`.
function(ryn_add_case_tests target timeout)
  foreach(source ${ARGN})
    # A case added to a source must reach CTest without a manual reconfigure.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} text)
    string(REGEX MATCHALL "\nTEST(_F)?\\([A-Za-z0-9_]+, *[A-Za-z0-9_]+\\)" plain "${text}")
    foreach(match ${plain})
      string(REGEX REPLACE ".*\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\)" "\\1.\\2" name "${match}")
      _ryn_add_gtest_entry(${target} ${name} ${name} ${timeout})
    endforeach()

    string(REGEX MATCHALL "\nTEST_P\\([A-Za-z0-9_]+, *[A-Za-z0-9_]+\\)" parameterised "${text}")
    foreach(match ${parameterised})
      string(REGEX REPLACE ".*\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\)" "\\1" suite "${match}")
      string(REGEX REPLACE ".*\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\)" "\\2" case "${match}")
      string(REGEX MATCH "INSTANTIATE_TEST_SUITE_P\\( *\n? *[A-Za-z0-9_]+, *${suite},[^;]*;" block "${text}")
      if(NOT block)
        message(FATAL_ERROR "${source}: no INSTANTIATE_TEST_SUITE_P for ${suite}")
      endif()
      string(REGEX REPLACE "INSTANTIATE_TEST_SUITE_P\\( *\n? *([A-Za-z0-9_]+),.*" "\\1" prefix "${block}")
      string(REGEX MATCHALL "Case\\{\"[A-Za-z0-9_]+\"" items "${block}")
      if(NOT items)
        message(FATAL_ERROR "${source}: the cases of ${suite} are not named XxxCase{\"Name\", ...}")
      endif()
      foreach(item ${items})
        string(REGEX REPLACE "Case\\{\"([A-Za-z0-9_]+)\"" "\\1" item_name "${item}")
        set(name ${prefix}/${suite}.${case}/${item_name})
        _ryn_add_gtest_entry(${target} ${name} ${name} ${timeout})
      endforeach()
    endforeach()
  endforeach()
endfunction()

# One entry per suite, for runners of many quick cases where a process per case would
# cost more than the cases themselves.
function(ryn_add_suite_tests target timeout)
  set(suites)
  foreach(source ${ARGN})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} text)
    string(REGEX MATCHALL "\nTEST(_F|_P)?\\([A-Za-z0-9_]+," matches "${text}")
    foreach(match ${matches})
      string(REGEX REPLACE ".*\\(([A-Za-z0-9_]+)," "\\1" suite "${match}")
      list(APPEND suites ${suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  foreach(suite ${suites})
    _ryn_add_gtest_entry(${target} ${target}.${suite} "${suite}.*:*/${suite}.*" ${timeout})
  endforeach()
endfunction()

function(_ryn_add_gtest_entry target name filter timeout)
  add_test(NAME ${name} COMMAND ${target} --gtest_brief=1 --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${timeout}
    PASS_REGULAR_EXPRESSION "${RYN_GTEST_PASSED_EXPRESSION}"
    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
endfunction()
