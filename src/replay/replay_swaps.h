// Where the replayer reads a frame back: at the swap of the renderer's own
// Frame_End, once the renderer has drawn what it queued and before the
// back buffer is shown, so that reading it back calls nothing of the
// renderer and its figures (the debug build's) stay the game's.
//
// Natively the replayer's program exports a glXSwapBuffers of its own,
// which every plug-in file it loads binds to (a program's symbols come
// first), and which calls the system's. On Windows the plug-in file's
// imports of SwapBuffers (GDI32) and wglSwapBuffers (OPENGL32) are pointed
// at the replayer's, which call the system's.
#pragma once

#include <functional>

#include "plugin_library.h"

// Whether the swaps of `library` reach the watcher: false for a file that
// shows its frames some other way.
bool WatchSwaps(const PluginLibrary& library);

// Called just before each swap of a watched file, on the renderer's
// context; empty for none.
void SetSwapWatcher(std::function<void()> watcher);
