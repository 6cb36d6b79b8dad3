# What `cmake --install` ships, in the GNU layout under the prefix:
#
#   ${CMAKE_INSTALL_LIBDIR}/libkvaro_host.so.1        the host library (soname)
#   ${CMAKE_INSTALL_LIBDIR}/zarvox/libzarvox.so       the plug-in
#   ${CMAKE_INSTALL_BINDIR}/zarvox-runner, zarvox-sim the runner and the simulator
#   ${CMAKE_INSTALL_DATADIR}/zarvox/ini/zarvox.yaml   the default signal map
#
# No installed binary keeps the build tree's run path: the ones that need to
# find the host library get a path relative to where they are installed.
include(GNUInstallDirs)

set(ZARVOX_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/zarvox)
set(ZARVOX_INSTALL_INIDIR ${CMAKE_INSTALL_DATADIR}/zarvox/ini)

# $ORIGIN-relative path from an install directory to the library directory.
function(zarvox_origin_rpath out_var from_dir)
  file(RELATIVE_PATH to_libdir ${CMAKE_INSTALL_PREFIX}/${from_dir} ${CMAKE_INSTALL_FULL_LIBDIR})
  string(REGEX REPLACE "/$" "" to_libdir "${to_libdir}")
  set(${out_var} "$ORIGIN/${to_libdir}" PARENT_SCOPE)
endfunction()

# Only the run-time library: no headers are installed, so no development link.
install(TARGETS kvaro_host LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)

# The host that loads the plug-in normally has the host library loaded already;
# the run path lets the plug-in find it beside itself when it does not.
zarvox_origin_rpath(plugin_rpath ${ZARVOX_INSTALL_PLUGINDIR})
set_target_properties(zarvox PROPERTIES INSTALL_RPATH "${plugin_rpath}")
install(TARGETS zarvox LIBRARY DESTINATION ${ZARVOX_INSTALL_PLUGINDIR} NAMELINK_SKIP)

install(FILES ${PROJECT_SOURCE_DIR}/ini/zarvox.yaml DESTINATION ${ZARVOX_INSTALL_INIDIR})

if(ZARVOX_BUILD_TOOLS)
  zarvox_origin_rpath(runner_rpath ${CMAKE_INSTALL_BINDIR})
  set_target_properties(zarvox-runner PROPERTIES INSTALL_RPATH "${runner_rpath}")
  install(TARGETS zarvox-runner zarvox-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
