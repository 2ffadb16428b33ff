// The picture of the frame being drawn, read back from OpenGL.
#pragma once

#include <orvo/orvo.h>

#include "demo_images.h"

// Call between Frame_Begin and Frame_End, after the frame's last drawing.
Picture ReadFrameBeforeSwap(ORVO& renderer, int width, int height);
