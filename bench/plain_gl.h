// OpenGL 1.1 as the benchmark programs see it on each system, and the one
// call that is not OpenGL: showing the back buffer.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#endif
#include <GL/gl.h>

// Swaps the buffers of the window the current context draws to, as the
// plug-in's Frame_End does.
void PresentFrame();
