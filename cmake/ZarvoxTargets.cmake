# One place for the flags every target of ours gets.

function(zarvox_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(ZARVOX_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${ZARVOX_SANITIZE} -fno-omit-frame-pointer
                                             -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=${ZARVOX_SANITIZE})
  endif()
endfunction()

# zarvox_add_test(NAME SOURCES... [LIBS ...]): a GoogleTest executable under ctest.
function(zarvox_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  zarvox_target_defaults(${name})
  target_link_libraries(${name} PRIVATE zarvox_test_support ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
