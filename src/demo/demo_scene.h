// The demo scene: everything the renderer can draw, animated from the frame
// number alone (1/60 s per frame), so that a given frame looks the same on
// every machine and at every speed.
//
//   playfield     a scrolling grid of lines, bouncing sprites with alpha,
//                 additive particles, a wheel of sprites under a turning and
//                 zooming view, a spinner of triangles;
//   panels        depth-tested sprites with z, a canvas's surface as a
//                 sprite, the colour-add mode, a clip rectangle, and a run
//                 of quads the demo fills itself through Batch_Open.
// scene_layout.h says where each piece is.
#pragma once

#include <string>

#include <orvo/orvo.h>

class DemoScene {
 public:
  explicit DemoScene(int spriteCount) : spriteCount_(spriteCount) {}

  // Makes the scene's surfaces: the images of the asset folder by name
  // through the host's asset loader, the checker from memory, and the
  // canvas. False with the reason in `error` when one cannot be had.
  bool Load(ORVO& renderer, std::string* error);
  void Free(ORVO& renderer);

  // Draws frame `frame` between the caller's Frame_Begin and Frame_End;
  // returns the number of primitives it handed to the renderer.
  long Draw(ORVO& renderer, int frame);

 private:
  long DrawGrid(ORVO& renderer, float time);
  long DrawBouncingSprites(ORVO& renderer, float time);
  long DrawParticles(ORVO& renderer, float time);
  long DrawWheel(ORVO& renderer, float time);
  long DrawSpinner(ORVO& renderer, float time);
  long DrawDepthPanel(ORVO& renderer);
  long DrawCanvasPanel(ORVO& renderer);
  long DrawColourAddPanel(ORVO& renderer);
  long DrawClipPanel(ORVO& renderer, float time);
  long DrawBatchPanel(ORVO& renderer, float time);
  long DrawPanelOutlines(ORVO& renderer);

  int spriteCount_;
  SurfaceId ball_ = 0;
  SurfaceId spark_ = 0;
  SurfaceId tiles_ = 0;
  SurfaceId checker_ = 0;
  CanvasId canvas_ = 0;
};
