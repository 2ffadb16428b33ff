# The install layout and the package of each build. `cmake --install` of the
# Windows build gives
#   bin/        orvo_ogl.orvop, orvo_ogl_d.orvop and orvo_demo.exe beside them, with
#               the capture plug-in orvo_capture.orvop and the replayer orvo_replay.exe
#   include/orvo/  the headers a host compiles against
#   README.md   the package's own README (docs/package/)
#   docs/       the host developers' guide with both minimal hosts, the
#               behaviour table, the debug file's lines and the capture format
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
install(FILES docs/host-guide.md docs/minimal_host.cpp docs/minimal_host_x11.cpp
              docs/behaviour.md docs/debug-file.md docs/capture-format.md docs/screenshot.png
        DESTINATION ${ORVO_INSTALL_DOC_DIR})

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
include(CPack)
