# Fails when an include runs against the layers' direction: host/ is the
# platform and uses none of ours; document/ and alarms/ build on core/ and
# not on each other; core/ uses neither; the pure parts of document/ and
# alarms/ use of core/ only what zarvox_record holds; the runner uses of the
# plug-in only the host contract; the simulator and the command-line parser
# stand apart from the plug-in and its host; and none of these uses the
# tests, the benchmarks or the fuzzers, which use them. An include in angle
# brackets counts as well (the tree's root is on every include path), and
# one written relative to its file ("../document/...") by the file it names.
# Run as: cmake -DSOURCE_DIR=<tree> -P include_direction.cmake

cmake_minimum_required(VERSION 3.25)

set(record_headers "core/cell_signal_names.h,core/host_contract.h,core/zarvox_data.h")

set(users "tests/,bench/,fuzz/")

# files (globs) | include prefixes they must not use | except these headers;
# the fields are ","-lists
set(rules
  "host/*|core/,document/,alarms/,runner/,sim/,cli/,${users}|"
  "core/*|document/,alarms/,runner/,sim/,cli/,${users}|"
  "document/*|alarms/,runner/,sim/,cli/,${users}|"
  "alarms/*|document/,runner/,sim/,cli/,${users}|"
  "document/document_renderer.*,document/cell_value_keys.*,document/document_values.h|core/|${record_headers}"
  "alarms/cell_alarm_evaluation.*|core/|${record_headers}"
  "core/cell_signal_names.*,core/host_contract.h,core/zarvox_data.h|core/,host/|${record_headers}"
  "runner/*|core/,document/,alarms/,sim/,${users}|core/host_contract.h"
  "sim/*|host/,core/,document/,alarms/,runner/,${users}|"
  "cli/*|host/,core/,document/,alarms/,runner/,sim/,${users}|"
)

set(faults "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" fields "${rule}")
  list(GET fields 0 globs)
  list(GET fields 1 forbidden)
  set(allowed "")
  list(LENGTH fields count)
  if(count GREATER 2)
    list(GET fields 2 allowed)
  endif()
  string(REPLACE "," ";" globs "${globs}")
  string(REPLACE "," ";" forbidden "${forbidden}")
  string(REPLACE "," ";" allowed "${allowed}")
  list(TRANSFORM globs PREPEND "${SOURCE_DIR}/")
  file(GLOB_RECURSE files ${globs})
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"<]*[\"<]([^\">]*)[\">].*$" "\\1" header "${line}")
      get_filename_component(dir "${file}" DIRECTORY)
      if(EXISTS "${dir}/${header}")
        cmake_path(SET beside NORMALIZE "${dir}/${header}")
        file(RELATIVE_PATH header "${SOURCE_DIR}" "${beside}")
      endif()
      if(header IN_LIST allowed)
        continue()
      endif()
      foreach(prefix IN LISTS forbidden)
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
          list(APPEND faults "${name} includes ${header}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes against the layers' direction:\n  ${text}")
endif()
