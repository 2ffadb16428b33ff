// The two image-decoding calls the renderer makes, with the signatures of
// the SOIL library. Which library answers them is a build choice: by
// default our own adapter over stb_image (soil_over_stb.cpp), or, natively,
// the system's SOIL when ORVO_SYSTEM_SOIL is defined.
#pragma once

#if defined(ORVO_SYSTEM_SOIL)
#include <SOIL/SOIL.h>
#else

#ifdef __cplusplus
extern "C" {
#endif

enum {
  SOIL_LOAD_AUTO = 0,
  SOIL_LOAD_L = 1,
  SOIL_LOAD_LA = 2,
  SOIL_LOAD_RGB = 3,
  SOIL_LOAD_RGBA = 4,
};

// Decodes an encoded image held in memory into width x height pixels of
// force_channels bytes each, rows top first; null when it cannot.
unsigned char* SOIL_load_image_from_memory(const unsigned char* const buffer, int buffer_length,
                                           int* width, int* height, int* channels,
                                           int force_channels);

void SOIL_free_image_data(unsigned char* img_data);

// Why the last SOIL_load_image_from_memory gave no image, in words.
const char* SOIL_last_result(void);

#ifdef __cplusplus
}
#endif

#endif
