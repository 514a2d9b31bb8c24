# 32-bit Windows build: the data source, its resources, the stand-ins of the outside world,
# and the test programs that run under Wine.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(WIN_LINK_STATIC -static -static-libgcc -static-libstdc++)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)
enable_language(RC)

# Import library for the source manager: DSM_Entry by ordinal 1 of TWAIN_32.DLL.
set(DSM_IMPLIB ${CMAKE_BINARY_DIR}/libtwain32_import.a)
add_custom_command(OUTPUT ${DSM_IMPLIB}
  COMMAND i686-w64-mingw32-dlltool -d ${CMAKE_SOURCE_DIR}/src/protocol/twain_32_import.def -l ${DSM_IMPLIB}
  DEPENDS ${CMAKE_SOURCE_DIR}/src/protocol/twain_32_import.def)
add_custom_target(dsm_import DEPENDS ${DSM_IMPLIB})
add_library(twain32_import STATIC IMPORTED GLOBAL)
set_target_properties(twain32_import PROPERTIES IMPORTED_LOCATION ${DSM_IMPLIB})
add_dependencies(twain32_import dsm_import)

# Pictures of the windows (bitmaps, cursors, the icon), drawn at build time into the build folder.
find_program(PYTHON3 python3 REQUIRED)
set(PICTURE_DIR ${CMAKE_BINARY_DIR}/pictures)
set(PICTURE_STAMP ${PICTURE_DIR}/pictures.stamp)
add_custom_command(OUTPUT ${PICTURE_STAMP}
  COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/src/ui/res/pictures/make_pictures.py ${PICTURE_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/src/ui/res/pictures/make_pictures.py)

# Resources (string tables of seven languages, dialogs, menus, pictures), UTF-8 sources.
file(GLOB_RECURSE RES_DEPS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/ui/res/*)
set(RES_OBJ ${CMAKE_BINARY_DIR}/orbalux_res.o)
add_custom_command(OUTPUT ${RES_OBJ}
  COMMAND i686-w64-mingw32-windres -c 65001 -I ${CMAKE_SOURCE_DIR}/src/ui/res -I ${CMAKE_SOURCE_DIR}/src
          -I ${PICTURE_DIR} -DUNICODE -i ${CMAKE_SOURCE_DIR}/src/ui/res/orbalux.rc -o ${RES_OBJ}
  DEPENDS ${RES_DEPS} ${PICTURE_STAMP})
add_custom_target(orbalux_res DEPENDS ${RES_OBJ})

add_library(orbalux_win STATIC ${WIN_SOURCES})
target_include_directories(orbalux_win PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(orbalux_win PRIVATE -Wall -Wextra)
target_link_libraries(orbalux_win PUBLIC orbalux_core twain32_import
  user32 gdi32 kernel32 advapi32 comdlg32 shell32)

# The data source module.
add_library(orbalux_ds SHARED ${DS_ENTRY_SOURCES} ${CMAKE_SOURCE_DIR}/src/protocol/orbalux.def ${RES_OBJ})
add_dependencies(orbalux_ds orbalux_res)
set_target_properties(orbalux_ds PROPERTIES PREFIX "" OUTPUT_NAME "ORBALUX" SUFFIX ".ds")
target_link_libraries(orbalux_ds PRIVATE -Wl,--whole-archive orbalux_win -Wl,--no-whole-archive)
# What the runtime in a module holds goes with the module (src/shared/module_runtime_win.cpp).
set(MODULE_RUNTIME -Wl,--wrap=pthread_once,--wrap=pthread_mutex_init)
target_link_options(orbalux_ds PRIVATE ${WIN_LINK_STATIC} -Wl,--enable-stdcall-fixup ${MODULE_RUNTIME})
# The module's entry asks for SSE2 before the runtime starts, in code built without it.
target_link_options(orbalux_ds PRIVATE -Wl,-e,_OrbaluxModuleEntry@12)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/protocol/processor_check_dll.cpp PROPERTIES COMPILE_OPTIONS -mno-sse)
# Window geometry, settings files and progress keep the floating point they had before SSE2: with
# it, GCC would round the size fields as SSE2 doubles and truncate inches from their float instead
# of the x87 register (tools/fp_tables, bench/README.md).
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/src/ui/size_display.cpp ${CMAKE_SOURCE_DIR}/src/ui/preview_frame.cpp
  ${CMAKE_SOURCE_DIR}/src/ui/settings_file.cpp ${CMAKE_SOURCE_DIR}/src/ui/settings_files_win.cpp
  ${CMAKE_SOURCE_DIR}/src/ui/small_dialogs_win.cpp ${CMAKE_SOURCE_DIR}/src/shared/progress_window.cpp
  PROPERTIES COMPILE_OPTIONS -mno-sse)

# The preview module: its own shell and rules, and of the data source's Windows shell only the
# pieces that hold no session, settings or command-block records (the driver binding, the
# profile value, the install directory, the message queue, the segment gathering, the
# runtime's release at unload). Its one export comes from the .def file.
set(PRESCAN_SHARED_SHELL
  ${CMAKE_SOURCE_DIR}/src/device/io_driver_win.cpp
  ${CMAKE_SOURCE_DIR}/src/device/segment_table_win.cpp
  ${CMAKE_SOURCE_DIR}/src/shared/install_dir_win.cpp
  ${CMAKE_SOURCE_DIR}/src/shared/message_queue_win.cpp
  ${CMAKE_SOURCE_DIR}/src/shared/module_runtime_win.cpp
  ${CMAKE_SOURCE_DIR}/src/shared/profile_value_win.cpp)
add_library(prescan SHARED ${PRESCAN_SHELL_SOURCES} ${PRESCAN_SHARED_SHELL} ${CMAKE_SOURCE_DIR}/src/prescan/prescan.def)
set_target_properties(prescan PROPERTIES PREFIX "" OUTPUT_NAME "prescan")
target_compile_options(prescan PRIVATE -Wall -Wextra)
target_link_libraries(prescan PRIVATE prescan_core orbalux_core kernel32 user32)
target_link_options(prescan PRIVATE ${WIN_LINK_STATIC} -Wl,--enable-stdcall-fixup ${MODULE_RUNTIME}
  -Wl,-e,_PrescanModuleEntry@12)

# GoogleTest for Windows, from Debian's sources, same toolchain.
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Stand-ins of the outside world (outside/) and tools a user runs (tools/: the command-line
# host, the transfer benchmark): each folder brings its own CMakeLists.txt.
file(GLOB PROGRAM_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/outside/* ${CMAKE_SOURCE_DIR}/tools/*)
foreach(d ${PROGRAM_DIRS})
  if(EXISTS ${d}/CMakeLists.txt)
    add_subdirectory(${d})
  endif()
endforeach()

# The kernel benchmark for Windows, on a timing harness of its own.
add_subdirectory(${CMAKE_SOURCE_DIR}/bench/harness ${CMAKE_BINARY_DIR}/kernel_bench)

# Test programs under Wine: one program per folder of tests/wine, run through CTest.
# tests/wine/support/ holds helpers shared by all of them.
file(GLOB WINE_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/support/*.cpp)
add_library(wine_test_support STATIC ${WINE_SUPPORT})
target_include_directories(wine_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/wine ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/outside)
target_link_libraries(wine_test_support PUBLIC gtest orbalux_win)
# Tests compare what a host receives with the simulated scanner's own rendering.
if(TARGET scanner_sim_core)
  target_link_libraries(wine_test_support PUBLIC scanner_sim_core)
endif()
# What the test programs load or start beside themselves: built before them.
set(WINE_TEST_RUNTIME orbalux_ds prescan dsm_standin)
foreach(t scanner_sim_iob watch about_standin enhance companion)
  if(TARGET ${t})
    list(APPEND WINE_TEST_RUNTIME ${t})
  endif()
endforeach()
file(GLOB WINE_GROUPS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/wine/*)
foreach(g ${WINE_GROUPS})
  get_filename_component(name ${g} NAME)
  if(IS_DIRECTORY ${g} AND NOT name STREQUAL "support")
    file(GLOB group_sources CONFIGURE_DEPENDS ${g}/*.cpp)
    if(group_sources)
      add_executable(wine_${name} ${group_sources} ${RES_OBJ})
      add_dependencies(wine_${name} orbalux_res ${WINE_TEST_RUNTIME})
      target_link_libraries(wine_${name} PRIVATE gtest_main wine_test_support)
      target_link_options(wine_${name} PRIVATE ${WIN_LINK_STATIC})
      add_test(NAME wine_${name} COMMAND wine_${name})
      # The programs share one prefix and so one WIN.INI: they take turns.
      set_tests_properties(wine_${name} PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin TIMEOUT 900
                           RESOURCE_LOCK wine_profile)
    endif()
  endif()
endforeach()

# The soak counts global memory blocks through the transfer tests' import hooks.
target_sources(wine_soak PRIVATE ${CMAKE_SOURCE_DIR}/tests/wine/transfer/import_hooks.cpp)

# The files the transfer tests leave behind, read back by independent readers after them.
add_test(NAME wine_transfer_files COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/transfer/check_files.sh)
set_tests_properties(wine_transfer_files PROPERTIES DEPENDS wine_transfer RESOURCE_LOCK wine_profile)

# The command-line host with its window loop against the installed source.
add_test(NAME wine_windowed_host COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/host/windowed_host.sh ${CMAKE_BINARY_DIR}/bin)
set_tests_properties(wine_windowed_host PROPERTIES RESOURCE_LOCK wine_profile)

# The preview module as a binary: its one export, its imports, no data-source records in it.
add_test(NAME prescan_module COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/prescan/check_module.sh $<TARGET_FILE:prescan>)

# Screenshots of real boxes and of the scanner window in English, German and Chinese beside the
# test results.
set(SCREENSHOTS ${CMAKE_SOURCE_DIR}/tests/wine/support/screenshots.sh)
add_test(NAME wine_screenshots COMMAND ${SCREENSHOTS} ${CMAKE_BINARY_DIR}/bin wine_messages.exe
         ShownBoxesTest.TheNotReadyBoxInEnglishGermanAndChinese box_en box_de box_zh)
set_tests_properties(wine_screenshots PROPERTIES DEPENDS wine_messages RESOURCE_LOCK wine_profile)
add_test(NAME wine_ui_screenshots COMMAND ${SCREENSHOTS} ${CMAKE_BINARY_DIR}/bin wine_ui_resources.exe
         ScannerOnScreen.* scanner_en scanner_de scanner_zh)
set_tests_properties(wine_ui_screenshots PROPERTIES DEPENDS wine_ui_resources RESOURCE_LOCK wine_profile)

# The installer package (after every target, so that it knows all deliverables) and its tests:
# its files against the deliverables, and install, upgrade, scan and uninstall under Wine.
include(${CMAKE_SOURCE_DIR}/cmake/package.cmake)
add_test(NAME package_files COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/install/check_package.sh
         ${PACKAGE_MSI} ${deliverable_files})
add_test(NAME wine_install COMMAND ${CMAKE_SOURCE_DIR}/tests/wine/install/install_package.sh
         ${CMAKE_BINARY_DIR}/bin ${PACKAGE_WXS} ${PACKAGE_BUILD} ${PICTURE_DIR}
         ${ORBALUX_PRODUCT_NAME} ${ORBALUX_PRODUCT_VERSION} ${ORBALUX_MANUFACTURER} ${deliverable_files})
set_tests_properties(wine_install PROPERTIES RESOURCE_LOCK wine_profile TIMEOUT 600)

# The vector kernels against their plain oracle once more in the 32-bit build (8 vector
# registers, a heap that aligns to 8 bytes): the native tests' own sources, run under Wine.
add_executable(wine_kernels ${CMAKE_SOURCE_DIR}/tests/native/imaging/vector_kernels_test.cpp
                            ${CMAKE_SOURCE_DIR}/tests/native/imaging/plain_kernels.cpp)
target_include_directories(wine_kernels PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(wine_kernels PRIVATE gtest_main orbalux_core)
target_link_options(wine_kernels PRIVATE ${WIN_LINK_STATIC})
add_test(NAME wine_kernels COMMAND wine_kernels)
set_tests_properties(wine_kernels PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin TIMEOUT 900)
