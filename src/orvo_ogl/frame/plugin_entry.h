// The export and the one renderer object that the whole module shares.
#pragma once

#include <stdint.h>

#include "orvo.h"

class ORVO_OGL;

#if defined(_WIN32)
#define ORVO_EXPORT extern "C" __declspec(dllexport)
#else
#define ORVO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Hands every caller the same renderer object, made with the first caller's
// host, and counts the holders. A null host gets null and changes nothing.
ORVO_EXPORT ORVO* Plugin_Initialize(ORVO* host);

// Zero at load without any code running: the module has no static
// constructors. `instance` is non-null exactly while `refCount` is at least 1.
extern ORVO_OGL* instance;
extern int32_t refCount;
