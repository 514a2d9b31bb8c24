file(REMOVE_RECURSE
  "CMakeFiles/orbalux_core.dir/src/device/command_blocks.cpp.o"
  "CMakeFiles/orbalux_core.dir/src/device/command_blocks.cpp.o.d"
  "CMakeFiles/orbalux_core.dir/src/protocol/clock.cpp.o"
  "CMakeFiles/orbalux_core.dir/src/protocol/clock.cpp.o.d"
  "CMakeFiles/orbalux_core.dir/src/protocol/scan_settings.cpp.o"
  "CMakeFiles/orbalux_core.dir/src/protocol/scan_settings.cpp.o.d"
  "CMakeFiles/orbalux_core.dir/src/protocol/session.cpp.o"
  "CMakeFiles/orbalux_core.dir/src/protocol/session.cpp.o.d"
  "liborbalux_core.a"
  "liborbalux_core.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/orbalux_core.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
