# The installer package bin/ORBALUX.msi (wixl, of msitools). Included at the end of
# windows.cmake, once every target is defined.

# The deliverables: the product's own modules, i.e. every shared library built from this
# folder's CMake files (the stand-ins and tools live in their own subdirectories).
get_property(top_targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
set(ORBALUX_DELIVERABLES)
foreach(t ${top_targets})
  get_target_property(kind ${t} TYPE)
  if(kind STREQUAL "SHARED_LIBRARY" OR kind STREQUAL "MODULE_LIBRARY")
    list(APPEND ORBALUX_DELIVERABLES ${t})
  endif()
endforeach()

# Name and maker from the English string table (ids 0 and 2, as the identity reports them),
# the version from the identity's constants.
function(rc_string file id out)
  file(STRINGS ${file} line REGEX "^[ \t]*${id},[ \t]*\"")
  if(NOT line)
    message(FATAL_ERROR "package: no string ${id} in ${file}")
  endif()
  string(REGEX REPLACE "^[ \t]*${id},[ \t]*\"(.*)\".*$" "\\1" text "${line}")
  string(STRIP "${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
set(strings_en ${CMAKE_SOURCE_DIR}/src/ui/res/strings_en.rc)
rc_string(${strings_en} 0 ORBALUX_PRODUCT_NAME)
rc_string(${strings_en} 2 ORBALUX_MANUFACTURER)
file(STRINGS ${CMAKE_SOURCE_DIR}/src/shared/version.h version_lines REGEX "kM(ajor|inor) = [0-9]+;")
string(REGEX REPLACE ".*kMajor = ([0-9]+).*" "\\1" major "${version_lines}")
string(REGEX REPLACE ".*kMinor = ([0-9]+).*" "\\1" minor "${version_lines}")
if(NOT major MATCHES "^[0-9]+$" OR NOT minor MATCHES "^[0-9]+$")
  message(FATAL_ERROR "package: no version in src/shared/version.h")
endif()
set(ORBALUX_PRODUCT_VERSION ${major}.${minor}.0)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${strings_en} ${CMAKE_SOURCE_DIR}/src/shared/version.h)

set(PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set(PACKAGE_WXS ${PACKAGE_DIR}/ORBALUX.wxs)
configure_file(${CMAKE_SOURCE_DIR}/package/ORBALUX.wxs.in ${PACKAGE_WXS} @ONLY)

find_program(WIXL wixl REQUIRED)
find_program(MSIBUILD msibuild REQUIRED)
set(PACKAGE_BUILD ${CMAKE_SOURCE_DIR}/package/build-msi.sh)
set(PACKAGE_MSI ${CMAKE_BINARY_DIR}/bin/ORBALUX.msi)
set(deliverable_files)
foreach(t ${ORBALUX_DELIVERABLES})
  list(APPEND deliverable_files $<TARGET_FILE:${t}>)
endforeach()
add_custom_command(OUTPUT ${PACKAGE_MSI}
  COMMAND ${PACKAGE_BUILD} ${PACKAGE_WXS} ${PACKAGE_MSI} ${CMAKE_BINARY_DIR}/bin ${PICTURE_DIR}
  DEPENDS ${PACKAGE_BUILD} ${PACKAGE_WXS} ${CMAKE_SOURCE_DIR}/package/RemoveFile.idt
          ${PICTURE_STAMP} ${ORBALUX_DELIVERABLES} ${deliverable_files}
  COMMENT "Building the installer package ORBALUX.msi")
add_custom_target(orbalux_msi ALL DEPENDS ${PACKAGE_MSI})
# The icon of the uninstall entry is drawn with the other pictures (and only there: after them
# the stamp is up to date).
add_dependencies(orbalux_msi orbalux_res)
