
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/src/device/command_blocks.cpp" "CMakeFiles/orbalux_core.dir/src/device/command_blocks.cpp.o" "gcc" "CMakeFiles/orbalux_core.dir/src/device/command_blocks.cpp.o.d"
  "/work/main/src/protocol/clock.cpp" "CMakeFiles/orbalux_core.dir/src/protocol/clock.cpp.o" "gcc" "CMakeFiles/orbalux_core.dir/src/protocol/clock.cpp.o.d"
  "/work/main/src/protocol/scan_settings.cpp" "CMakeFiles/orbalux_core.dir/src/protocol/scan_settings.cpp.o" "gcc" "CMakeFiles/orbalux_core.dir/src/protocol/scan_settings.cpp.o.d"
  "/work/main/src/protocol/session.cpp" "CMakeFiles/orbalux_core.dir/src/protocol/session.cpp.o" "gcc" "CMakeFiles/orbalux_core.dir/src/protocol/session.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
