# One place for the flags every target of ours gets.

# Sanitizers apply to the whole build tree, so every library, tool, test and
# support library of ours is instrumented without each target asking for it.
# The libstdc++ assertions make out-of-range operator[] on strings and
# vectors fail loudly: inside a short string's own buffer AddressSanitizer
# cannot see it.
if(ZARVOX_SANITIZE)
  add_compile_options(-fsanitize=${ZARVOX_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all -D_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=${ZARVOX_SANITIZE})
  # GCC's flow analysis misjudges instrumented library code (std::regex
  # internals) as maybe uninitialized; the plain builds keep it an error.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-error=maybe-uninitialized)
  endif()
endif()

# Fuzzer builds (clang): coverage instrumentation for all of our code; only
# the fuzz targets themselves link libFuzzer's main (fuzz/CMakeLists.txt).
if(ZARVOX_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZARVOX_BUILD_FUZZERS needs clang (libFuzzer), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

function(zarvox_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# zarvox_add_test(NAME SOURCES... [LIBS ...] [WITHOUT_DEVICE]): a GoogleTest
# executable under ctest. WITHOUT_DEVICE leaves out the device and the test
# support, so a part that must stand without the device is tested alone.
function(zarvox_add_test name)
  cmake_parse_arguments(ARG "WITHOUT_DEVICE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  zarvox_target_defaults(${name})
  if(NOT ARG_WITHOUT_DEVICE)
    target_link_libraries(${name} PRIVATE zarvox_test_support)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
