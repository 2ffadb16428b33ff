// How a capture starts: the renderer file it loads, the file it records to
// and that file's size limit, each from its environment variable or its
// default (docs/capture-format.md), and the capture file made under a name
// no file has yet. Read afresh for every capture the game starts; nothing
// here loads the renderer or writes a record.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include "capture_platform.h"
#include "frame/orvo.h"

// The real renderer's file: ORVO_CAPTURE_RENDERER, else orvo_ogl.orvop
// (natively orvo_ogl.so) beside the capture plug-in.
void RendererPath(char* path, size_t size);

// The file the capture is to go to: ORVO_CAPTURE_FILE, else
// orvo_capture.orvocap beside the capture plug-in.
void CapturePath(char* path, size_t size);

// The size limits ORVO_CAPTURE_LIMIT_MB may give, in MiB, and the one
// taken without it. The largest is far below where the limit in bytes
// would wrap.
constexpr uint64_t kDefaultLimitMiB = 1024;
constexpr uint64_t kLeastLimitMiB = 1;
constexpr uint64_t kMostLimitMiB = uint64_t{1} << 24;  // 16 TiB

// The size limit in bytes. A value that is not a whole number of MiB in
// range gets one line in `log` naming it and the limit taken instead: the
// largest for a whole number above it, else the default.
uint64_t SizeLimit(ORVO* log);

// The names tried for one capture: `path` itself, then "-2" ... before its
// extension, up to this number.
constexpr uint32_t kMostNumberedName = 9999;

// Makes and opens for writing into `output` the first of `path`'s names
// that no file has, and writes that name into `taken`; false (`taken` as
// it was) when every one is taken or the file cannot be made. An existing
// file is never opened: of two captures started at once each gets a name
// of its own. A pipe or a device of the name is written into as it is.
bool CreateCaptureFile(const char* path, CaptureOutput* output, char* taken, size_t size);
