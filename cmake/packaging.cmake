# The install layout and the package of each build. `cmake --install` of the
# Windows build gives
#   bin/        orvo_ogl.orvop, orvo_ogl_d.orvop and orvo_demo.exe beside them, with
#               the capture plug-in orvo_capture.orvop and the replayer orvo_replay.exe
#   include/orvo/  the headers a host compiles against
#   README.md   the package's own README (docs/package/)
#   docs/       the host developers' guide with both minimal hosts, the
#               behaviour table, the debug build's page and the capture format
#   LICENSE.txt, THIRD_PARTY_NOTICES.txt  the plug-in's licence and the
#                 notices of the code built into it
# and the native build the same with orvo_ogl.so and orvo_demo. CPack packs
# that prefix whole: a zip for Windows, a gzipped tar natively, each with a
# SHA-256 file that `sha256sum -c` reads (scripts/package.sh makes both).

# The plug-in files share the demo's folder: a host loads its plug-in from
# beside itself, and the demo looks there first.
set(ORVO_INSTALL_PROGRAM_DIR bin)
set(ORVO_INSTALL_HEADER_DIR include/orvo)
set(ORVO_INSTALL_DOC_DIR docs)

# Each package has a README of its own, for the game developer who unpacks
# it; the repository's README is about the source tree, which does not ship.
if(ORVO_WINDOWS)
  install(FILES docs/package/README-windows.md DESTINATION . RENAME README.md)
else()
  install(FILES docs/package/README-linux.md DESTINATION . RENAME README.md)
endif()
install(FILES LICENSE.txt THIRD_PARTY_NOTICES.txt DESTINATION .)
install(FILES docs/minimal_host.cpp docs/minimal_host_x11.cpp docs/minimal_host_msvc.cpp
              docs/screenshot.png
        DESTINATION ${ORVO_INSTALL_DOC_DIR})
# The pages ship as cmake/shipped_page.py writes them: without what they say
# of the source tree (its tests, folders and presets), which does not ship.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ORVO_SHIPPED_PAGES host-guide.md behaviour.md debug-build.md capture-format.md)
set(shipped_page_folder ${PROJECT_BINARY_DIR}/shipped_pages)
file(MAKE_DIRECTORY ${shipped_page_folder})
set(shipped_pages)
foreach(page ${ORVO_SHIPPED_PAGES})
  add_custom_command(OUTPUT ${shipped_page_folder}/${page}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/shipped_page.py
            ${PROJECT_SOURCE_DIR}/docs/${page} ${shipped_page_folder}/${page} ${ORVO_SHIPPED_PAGES}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${page} ${PROJECT_SOURCE_DIR}/cmake/shipped_page.py)
  list(APPEND shipped_pages ${shipped_page_folder}/${page})
endforeach()
add_custom_target(orvo_shipped_pages ALL DEPENDS ${shipped_pages})
install(FILES ${shipped_pages} DESTINATION ${ORVO_INSTALL_DOC_DIR})

if(ORVO_WINDOWS)
  set(ORVO_PACKAGE_SYSTEM win32)
  set(CPACK_GENERATOR ZIP)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" ORVO_PACKAGE_SYSTEM)
  set(CPACK_GENERATOR TGZ)
endif()

set(CPACK_PACKAGE_NAME orvo_ogl)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "OpenGL renderer plug-in for the ORVO 2D engine")
set(CPACK_PACKAGE_FILE_NAME "orvo_ogl-${PROJECT_VERSION}-${ORVO_PACKAGE_SYSTEM}")
set(CPACK_PACKAGE_CHECKSUM SHA256)
# One folder named like the package holds everything, so that unpacking
# never mixes it into the current folder.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_SOURCE_GENERATOR "")

# The symbols package beside it, made once CPack has made the package: the
# .debug files of the shipped binaries (cmake/separate_debug_info.cmake),
# listed in a file written once every target is known, with the crash
# script and its README.
set(CPACK_ORVO_SYMBOLS_LIST ${PROJECT_BINARY_DIR}/symbols_package_files.txt)
set(CPACK_ORVO_SYMBOLS_README ${PROJECT_SOURCE_DIR}/docs/package/README-symbols.md)
set(CPACK_ORVO_SYMBOLS_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/crash_address.py)
# After the packages are written again with fixed times (cmake/reproducible.cmake).
list(APPEND CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/symbols_package.cmake)
function(orvo_write_symbols_list)
  get_property(debug_files GLOBAL PROPERTY ORVO_SHIPPED_DEBUG_FILES)
  file(GENERATE OUTPUT ${CPACK_ORVO_SYMBOLS_LIST} CONTENT "$<JOIN:${debug_files},\n>\n")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL orvo_write_symbols_list)
include(CPack)
