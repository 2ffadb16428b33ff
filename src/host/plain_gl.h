// OpenGL 1.1 as a host program that calls it itself, on the renderer's
// context, sees it on each system (the benchmarks' plain loop, the soak's
// control), and the one call of such a frame that is not OpenGL: showing
// the back buffer.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#endif
#include <GL/gl.h>

// Swaps the buffers of the window the current context draws to, as the
// plug-in's Frame_End does.
void PresentFrame();
