// The machine records (capture_format.h, MachineItem): what the player's
// machine is, written once, at the renderer's first successful Core_Setup,
// on its thread and with its OpenGL context current there. The OpenGL
// strings and the pixel format are asked of the OpenGL library the renderer
// uses (opengl32 on Windows; natively the one its file links), with calls
// that change no state; the renderer file is read once for its SHA-256.
//
// Nothing here reaches the game or its engine: the screen size is the one
// the engine has already answered the renderer. What cannot be told (no
// OpenGL in the renderer's file, no version resource) is written as absent.
#pragma once

#include <stdint.h>

#include "capture_platform.h"

class CaptureFile;

void RecordMachine(CaptureFile& file, PluginInitialize renderer, int32_t screenWidth,
                   int32_t screenHeight);

// The SHA-256 of `size` bytes, for the renderer file's checksum.
class Sha256 {
 public:
  Sha256();
  void Add(const void* bytes, size_t size);
  void Finish(uint8_t digest[32]);

 private:
  void Block(const uint8_t* block);

  uint32_t state_[8];
  uint8_t pending_[64];
  size_t pendingSize_ = 0;
  uint64_t totalBytes_ = 0;
};
