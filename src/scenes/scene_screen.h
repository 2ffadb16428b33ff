// The screen the demo, the soak and the benchmarks draw their scenes for, in
// pixels: what the hosts answer for STATE_WIDTH and STATE_HEIGHT, and what
// the scenes are laid out on. Where the demo puts its pieces is in
// src/demo/scene_layout.h; a program may still open a smaller window onto
// this screen (the soak does, to keep its frames cheap).
#pragma once

#include <stdint.h>

constexpr int32_t kScreenWidth = 800;
constexpr int32_t kScreenHeight = 600;
