# Libraries from Debian's packages (see scripts/install-deps.sh).

find_package(PkgConfig REQUIRED)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(MODBUS REQUIRED IMPORTED_TARGET libmodbus)
find_package(Boost 1.74 REQUIRED COMPONENTS date_time)
find_package(Threads REQUIRED)

# yaml-cpp: the headers are the same on every architecture; a cross build
# may only have the target's runtime library (no development symlink).
find_path(YAMLCPP_INCLUDE_DIR yaml-cpp/yaml.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
find_library(YAMLCPP_LIBRARY NAMES yaml-cpp libyaml-cpp.so.0.7)
if(NOT YAMLCPP_INCLUDE_DIR OR NOT YAMLCPP_LIBRARY)
  message(FATAL_ERROR "yaml-cpp not found (headers: ${YAMLCPP_INCLUDE_DIR}, library: ${YAMLCPP_LIBRARY})")
endif()
add_library(zarvox_yamlcpp INTERFACE)
target_include_directories(zarvox_yamlcpp SYSTEM INTERFACE ${YAMLCPP_INCLUDE_DIR})
target_link_libraries(zarvox_yamlcpp INTERFACE ${YAMLCPP_LIBRARY})

if(ZARVOX_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
