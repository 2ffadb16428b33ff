// OpenGL 1.1 as a host program that calls it itself, on the renderer's
// context, sees it on each system (the benchmarks' plain loop, the soak's
// control, the demo's and the replayer's pictures), and the one call of such
// a frame that is not OpenGL: showing the back buffer.
#pragma once

#include <stdint.h>

#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif
#include <GL/gl.h>

// Swaps the buffers of the window the current context draws to, as the
// plug-in's Frame_End does.
void PresentFrame();

// The back buffer's pixels as 8-bit RGBA, rows top first, to be read before
// the swap: after it the back buffer's content is undefined.
std::vector<uint8_t> ReadBackBufferTopFirst(int width, int height);
