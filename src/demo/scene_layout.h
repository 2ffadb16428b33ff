// Where the demo scene puts its pieces on the 800 x 600 screen (pixels, y
// down from the top-left corner) and in which colours. The moving pieces
// stay in the playfield; the panels below it hold pieces that look the same
// in every frame, so that a screenshot can be checked at known places.
//
// Colours are 0xAARRGGBB, as vertex colours are; the clear colour uses the
// 24-bit layout of Frame_Clear, which is opaque.
#pragma once

#include <stdint.h>

#include "scene_screen.h"

namespace scene_layout {

struct Box {
  int x;
  int y;
  int width;
  int height;
  constexpr int Right() const { return x + width; }
  constexpr int Bottom() const { return y + height; }
  constexpr int CentreX() const { return x + width / 2; }
};

constexpr uint32_t kBackground = 0x183048;  // Frame_Clear: opaque dark blue

// The playfield: grid, bouncing sprites, particles, the wheel, the spinner.
constexpr Box kPlayfield = {0, 0, kScreenWidth, 420};
constexpr int kGridSpacing = 40;

// A wheel of sprites that turns and zooms under the view transform about its
// centre, where its opaque hub always is.
constexpr int kWheelCentreX = 400;
constexpr int kWheelCentreY = 210;
constexpr uint32_t kHubColour = 0xFF00FFFF;

// A spinner of triangles whose shared corner, at its centre, is white.
constexpr int kSpinnerCentreX = 690;
constexpr int kSpinnerCentreY = 110;
constexpr uint32_t kSpinnerCentreColour = 0xFFFFFFFF;

// Five panels of 140 x 140 in a row under the playfield.
enum Panel { kDepthPanel, kCanvasPanel, kColourAddPanel, kClipPanel, kBatchPanel };
constexpr int kPanelSize = 140;
constexpr int kPanelTop = 444;
constexpr int kPanelPitch = 155;
constexpr Box PanelBox(Panel panel) {
  return {20 + kPanelPitch * panel, kPanelTop, kPanelSize, kPanelSize};
}

// Depth panel: three depth-tested squares, drawn red, green, blue. Green is
// the nearest, so it hides the blue drawn after it where they overlap. Then
// a white square at z 0, farther than green, without MIX_DEPTH: leaving a
// mode with MIX_DEPTH switches the depth test off, so it lies on top of the
// green. (Before any mode with MIX_DEPTH is left, a frame draws with the
// depth test on: the state that device set-up left and every frame restores.)
struct DepthSquare {
  int x;  // from the panel's top-left corner
  int y;
  float z;  // larger is nearer
  uint32_t colour;
};
constexpr int kDepthSquareSize = 70;
constexpr DepthSquare kDepthSquares[] = {
    {10, 10, 0.2f, 0xFFFF0000},
    {35, 35, 0.6f, 0xFF00FF00},
    {60, 60, 0.4f, 0xFF0000FF},
};
constexpr int kOnTopSquareSize = 20;
constexpr DepthSquare kOnTopSquare = {42, 42, 0.0f, 0xFFFFFFFF};

// Canvas panel: the canvas's surface, drawn as a sprite, shows a copy of the
// depth panel: the square of kCanvasSize at kCanvasInset from the depth
// panel's corner appears at kCanvasInset from the canvas panel's corner.
constexpr int kCanvasSize = 128;
constexpr int kCanvasInset = 6;

// Colour-add panel: a 2 x 2 checker (loaded from memory) drawn twice at its
// own size, on the left modulated by white, on the right with red added.
constexpr int kCheckerSize = 64;
constexpr int kCheckerCell = 32;
constexpr uint32_t kCheckerCells[2][2] = {
    {0xFF0000FF, 0x00000000},  // opaque blue, clear
    {0x00000000, 0xFF00FF00},  // clear, opaque green
};
constexpr int kModulatedCheckerX = 4;  // from the panel's corner
constexpr int kAddedCheckerX = 72;
constexpr int kCheckerY = 38;
constexpr uint32_t kAddedColour = 0xFFFF0000;

// Clip panel: clipped to its box, a yellow quad that overhangs the box on
// every side, and the tiles image scrolling over its lower half.
constexpr int kClipOverhang = 30;
constexpr uint32_t kClipFill = 0xFFFFFF00;
constexpr int kTilesTop = 70;  // from the panel's top

// Batch panel: bars the demo writes itself between Batch_Open and
// Batch_Close, standing on a baseline appended with Draw_Quad.
constexpr int kBarCount = 16;
constexpr int kBarPitch = 7;
constexpr int kBarWidth = 5;
constexpr int kBarsLeft = 14;  // from the panel's left
constexpr int kBarMinHeight = 20;
constexpr int kBarMaxHeight = 100;
constexpr uint32_t kBarColour = 0xFF00FF00;
constexpr int kBaselineBottom = 8;  // from the panel's bottom, up
constexpr int kBaselineHeight = 6;
constexpr uint32_t kBaselineColour = 0xFFFFFFFF;

}  // namespace scene_layout
