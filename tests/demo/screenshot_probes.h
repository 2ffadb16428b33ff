// What a screenshot of the demo must show, whatever the frame: the steady
// pieces of scene_layout.h in their colours at places well inside them (away
// from edges, where filtering and rounding decide), and enough of the moving
// pieces to tell that the playfield was drawn.
//
// Portable C++ without a test framework: the native tests and the Windows
// check program run under Wine use it alike.
#pragma once

#include <string>
#include <vector>

// The run the check is made for: a few frames (any frame would do) with
// enough sprites to cover much of the playfield.
constexpr int kTestFrames = 3;
constexpr int kTestSprites = 400;

// Every difference from what is expected, one line each; empty when the
// screenshot at `path`, of a run with kTestSprites sprites, shows the scene.
std::vector<std::string> CheckDemoScreenshot(const std::string& path);
