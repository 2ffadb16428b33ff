# The compile options of the plug-in, in one place: src/orvo_ogl builds the
# plug-in files with them, and the tests that compile the plug-in's image
# adapter on their own (tests/image) take the same ones, so that what those
# tests check is what ships. This file sets variables only; it adds no target.

# Every source of the plug-in.
set(ORVO_PLUGIN_WARNINGS -Wall -Wextra -Wshadow -Wno-unused-parameter)

# Every source of the plug-in, in every file: no exceptions. An exception
# thrown by this compiler's runtime cannot be caught by an engine built by
# another compiler, so none may leave an operation: the plug-in's blocks are
# the C runtime's (malloc, whose failure is a value), and this makes a throw
# or a try in its code an error. What the C++ library's own code might
# throw, the files' check holds out (tests/plugin_files, no-throw).
set(ORVO_PLUGIN_CODE_OPTIONS -fno-exceptions)

# The image adapter (src/orvo_ogl/image/soil_over_stb.cpp), which holds
# stb_image. Its undefined behaviour that no check of a file can rule out is
# harmless on these machines (at worst the pixels come out wrong), but the
# undefined-behaviour trap of the debug plug-in would turn it into a stopped
# host: its plain-C paths (the only ones on the 32-bit target, where it
# leaves out SIMD) overflow signed integers on crafted JPEGs, which -fwrapv
# makes defined; its JPEG bit reader shifts by 32 bits or more when a scan
# runs into a marker in the middle of a block; and it copies 0 bytes to a
# null buffer for a PNG whose first image data chunk is empty, as the format
# allows. (GCC 12 ignores the narrower -fno-sanitize=shift-exponent.) The
# test images of each are in tests/image.
set(ORVO_IMAGE_ADAPTER_OPTIONS -fwrapv -fno-sanitize=shift,nonnull-attribute)
# The adapter's sources: stb_image's file (with the options above) and our
# own decoders and checks, which need none.
set(ORVO_IMAGE_ADAPTER_SOURCES)
foreach(source soil_over_stb image_claims dds_decoder hdr_decoder psd_decoder)
  list(APPEND ORVO_IMAGE_ADAPTER_SOURCES ${PROJECT_SOURCE_DIR}/src/orvo_ogl/image/${source}.cpp)
endforeach()

# Every Windows plug-in file: SSE for float values, so that the forwarders
# copy float arguments with SSE moves, where an x87 load and store would
# quieten a signalling NaN on its way to the host.
#
# And a stack aligned to 4 bytes at every entry: that is all the Microsoft
# x86 ABI promises a callee, while GCC assumes 16 unless told. With SSE on,
# MinGW's GCC realigns only functions that need 16 (its default
# -mstackrealign), so a function with a double or a 64-bit value on its
# stack (8-byte aligned on Windows) gets it misplaced, and the debug file's
# alignment check stops the host there. -mincoming-stack-boundary=2 makes
# every function of the plug-in realign what it needs, and every function
# that calls out realign to 16 first, so the static C++ runtime, built for
# 16, gets what it assumes. Realigning at the entries alone (the 108
# operations and the export marked force_align_arg_pointer) would do as much
# only while every entry stays marked; the flag needs nothing marked.
set(ORVO_WINDOWS_PLUGIN_OPTIONS -msse2 -mfpmath=sse -mincoming-stack-boundary=2)

# orvo_ogl.orvop.
set(ORVO_RELEASE_PLUGIN_OPTIONS -O2 -DNDEBUG)

# orvo_ogl_d.orvop: the run-time checks this toolchain offers: no
# optimisation, debug information, _DEBUG and assert (on whatever NDEBUG the
# build type sets before these options), the C++
# library's assertions, reports, stack protection (libssp, linked in) and the
# undefined-behaviour checks in trap mode, which need no run-time library: a
# fault stops the host at the faulting instruction. There is no
# AddressSanitizer for this target, and the debugging C runtimes (msvcr*d.dll)
# are not system DLLs, so the plug-in keeps msvcrt. The link takes the
# sanitizer options too.
set(ORVO_DEBUG_PLUGIN_SANITIZE_OPTIONS -fsanitize=undefined -fsanitize-undefined-trap-on-error)
set(ORVO_DEBUG_PLUGIN_OPTIONS -O0 -g -D_DEBUG -UNDEBUG -D_GLIBCXX_ASSERTIONS -DORVO_REPORTS
    -fstack-protector-strong ${ORVO_DEBUG_PLUGIN_SANITIZE_OPTIONS})
