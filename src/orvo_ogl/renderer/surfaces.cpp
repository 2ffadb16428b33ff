// Surfaces: OpenGL textures made empty or from encoded images. A SurfaceId
// is the texture name itself. Every operation here that binds a texture for
// its own work restores the binding of GL_TEXTURE_2D afterwards
// (saved_texture_binding.h), so the batcher's record of it stays true; every
// texture the renderer made is made by one routine, which uploads its level
// 0 once, and is in its record of textures (texture_records.h) once; all go
// by one delete path. Every block taken here is the C runtime's, so a
// failure to allocate is a value the operation answers with 0.
#include <stdlib.h>

#include "../image/soil_api.h"
#include "orvo_ogl.h"
#include "report.h"
#include "saved_texture_binding.h"
#include "texture_records.h"

namespace {

// Internal format 4: four components.
constexpr GLint kFourComponents = 4;

void SetLinearFilters() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// A zero-filled block of width x height four-byte pixels, or null when the
// size does not fit the address space or the memory is not there.
void* ZeroPixels(int32_t width, int32_t height) {
  uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
  if (bytes > SIZE_MAX) return nullptr;
  return calloc(static_cast<size_t>(bytes), 1);
}

}  // namespace

int32_t NextPowerOfTwo(int32_t n) {
  int32_t value = 1;
  while (value < n) value *= 2;
  return value;
}

SurfaceId ORVO_OGL::Surface_Create(int32_t width, int32_t height) {
  ORVO_ENTRY();
  if (phase == Phase::NotSetUp) {
    ORVO_REPORT(SurfaceCreateNotSetUp, width, height);
    return 0;
  }
  return MakeEmptyTexture(width, height, TextureMaker::SurfaceCreate);
}

// maxTextureSide is at most 2^30, so a side that passes the first test has
// a power of two.
bool ORVO_OGL::FitsTextureSide(int32_t side) const {
  return side <= maxTextureSide && NextPowerOfTwo(side) <= maxTextureSide;
}

// A zero-filled texture whose sides are width and height rounded up to
// powers of two: Surface_Create's and a canvas's. What can fail comes
// before the texture exists, so a failure makes nothing. Sides whose
// texture would be above the driver's largest are refused before anything
// is allocated: OpenGL would refuse the image and leave a texture without
// one. The side compared is the texture's, the power of two.
SurfaceId ORVO_OGL::MakeEmptyTexture(int32_t width, int32_t height, TextureMaker maker) {
  if (!FitsTextureSide(width) || !FitsTextureSide(height)) {
    ORVO_REPORT(SurfaceCreateTooLarge, width, height, maxTextureSide);
    return 0;
  }
  if (!textures.MakeRoom()) {
    ORVO_REPORT(NoMemoryForRecords, ORVO_RUNNING_OPERATION());
    return 0;
  }
  int32_t pw = NextPowerOfTwo(width);
  int32_t ph = NextPowerOfTwo(height);
  void* pixels = ZeroPixels(pw, ph);
  if (!pixels) {
    ORVO_REPORT(SurfaceCreateNoMemory, width, height, pw, ph);
    return 0;
  }
  SurfaceId surface = MakeTexture(pw, ph, pixels, maker);
  free(pixels);
  return surface;
}

// One texture, level 0 uploaded once from `pixels`, with linear filters
// (and, for a loaded image, repeat wrapping), recorded as made by `maker`
// in the room made for it. The binding of GL_TEXTURE_2D is put back.
SurfaceId ORVO_OGL::MakeTexture(int32_t width, int32_t height, const void* pixels,
                                TextureMaker maker) {
  GLuint pTex = 0;
  {
    SavedTextureBinding saved;
    glGenTextures(1, &pTex);
    glBindTexture(GL_TEXTURE_2D, pTex);
    glTexImage2D(GL_TEXTURE_2D, 0, kFourComponents, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels);
    SetLinearFilters();
    if (maker == TextureMaker::SurfaceLoad) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
  }
  RecordTexture(pTex, maker);
  return pTex;
}

// OpenGL may hand out a name the records still hold: the host deleted that
// texture itself, and drivers reuse names. The new texture replaces
// whatever was recorded for the name, so nothing names the old one: its
// loaded surface's record goes, a canvas keeps no surface to delete, and
// the batcher no longer takes it as bound.
void ORVO_OGL::RecordTexture(SurfaceId surface, TextureMaker maker) {
  if (textures.Find(surface)) ForgetRecordsOf(surface);
  textures.Add(surface, maker);
}

void ORVO_OGL::ForgetRecordsOf(SurfaceId surface) {
  ForgetSurface(surface);
  for (SurfaceRecord** link = &surfaceList; *link;) {
    SurfaceRecord* record = *link;
    if (record->surface == surface) {
      *link = record->next;
      free(record);
    } else {
      link = &record->next;
    }
  }
  for (CanvasRecord* canvas = canvasList; canvas; canvas = canvas->next) {
    if (canvas->surface == surface) canvas->surface = 0;
  }
}

// The image goes up once, at its own size, which need not be a power of
// two; rows top first, so v = 0 is the image's top edge. Its sides are
// compared with the driver's largest as they are: no power-of-two image
// is made for it.
SurfaceId ORVO_OGL::Surface_Load(const void* source, uint32_t size, bool) {
  ORVO_ENTRY();
  if (!source) {
    ORVO_REPORT(SurfaceLoadNoSource, size);
    return 0;
  }
  if (phase == Phase::NotSetUp) {
    ORVO_REPORT(SurfaceLoadNotSetUp, source, size);
    return 0;
  }

  // size 0: source names an asset of the host; otherwise it is the caller's
  // encoded image, which stays the caller's.
  const bool fromHost = size == 0;
  [[maybe_unused]] const char* reportedName = fromHost ? static_cast<const char*>(source) : "memory";

  // The record and the room for the texture are taken before anything is
  // made or loaded, so that a failure to allocate them leaves nothing
  // behind; the record is given back when no surface comes of the call.
  auto* record = static_cast<SurfaceRecord*>(malloc(sizeof(SurfaceRecord)));
  if (!record || !textures.MakeRoom()) {
    ORVO_REPORT(NoMemoryForRecords, ORVO_RUNNING_OPERATION());
    free(record);
    return 0;
  }

  uint32_t _size = size;
  const void* encoded = source;
  if (fromHost) {
    encoded = host->Asset_Load(static_cast<const char*>(source), &_size);
    if (!encoded) {
      ORVO_REPORT(SurfaceLoadNoAsset, static_cast<const char*>(source));
      free(record);
      return 0;
    }
  }

  // The decoder takes its length as an int: a larger block is no image it
  // can be handed.
  int uiImageWidth = 0, uiImageHeight = 0, uiImageChannels = 0;
  const bool tooLong = _size > static_cast<uint32_t>(INT32_MAX);
  unsigned char* pixels =
      tooLong ? nullptr
              : SOIL_load_image_from_memory(static_cast<const unsigned char*>(encoded),
                                            static_cast<int>(_size), &uiImageWidth,
                                            &uiImageHeight, &uiImageChannels, SOIL_LOAD_RGBA);
  if (tooLong) {
    ORVO_REPORT(SurfaceLoadTooLong, reportedName, size);
  } else if (!pixels) {
    ORVO_REPORT(SurfaceLoadRefused, reportedName, size, SOIL_last_result());
  }

  SurfaceId pTex = 0;
  if (pixels) {
    if (uiImageWidth <= maxTextureSide && uiImageHeight <= maxTextureSide) {
      pTex = MakeTexture(uiImageWidth, uiImageHeight, pixels, TextureMaker::SurfaceLoad);
    } else {
      ORVO_REPORT(SurfaceLoadTooLarge, reportedName, size, uiImageWidth, uiImageHeight,
                  maxTextureSide);
    }
    SOIL_free_image_data(pixels);
  }
  if (fromHost) host->Asset_Free(const_cast<void*>(encoded));
  if (!pTex) {
    free(record);
    return 0;
  }

  *record = {pTex, uiImageWidth, uiImageHeight, surfaceList};
  surfaceList = record;
  return pTex;
}

// A canvas's texture stays the canvas's: deleted here, its name could go to
// a new texture, which the canvas's own Canvas_Free would then delete.
void ORVO_OGL::Surface_Free(SurfaceId surface) {
  ORVO_ENTRY();
  if (phase == Phase::NotSetUp) {
    ORVO_REPORT(SurfaceFreeNotSetUp, surface);
    return;
  }
  if (surface != 0 && OwnedByCanvas(surface)) {
    ORVO_REPORT(SurfaceFreeCanvas, surface);
    return;
  }
  for (SurfaceRecord** link = &surfaceList; *link; link = &(*link)->next) {
    if ((*link)->surface == surface) {
      SurfaceRecord* found = *link;
      *link = found->next;
      free(found);
      break;
    }
  }
  // The texture goes even without a record: Surface_Create's have none.
  if (surface != 0) DeleteTexture(surface);
}

int32_t ORVO_OGL::Surface_GetWidth(SurfaceId surface, bool imageSize) {
  ORVO_ENTRY();
  return ImageSize(surface, imageSize, true);
}

int32_t ORVO_OGL::Surface_GetHeight(SurfaceId surface, bool imageSize) {
  ORVO_ENTRY();
  return ImageSize(surface, imageSize, false);
}

// imageSize true: the size recorded at load (0 without a record: a
// texture of Surface_Create or of a canvas, or none of the renderer's),
// found by walking surfaceList as its records are the one place of it.
// imageSize false: what OpenGL reports for level 0 of the texture; 0 for a
// name that is no texture at all, which is not bound to be asked.
int32_t ORVO_OGL::ImageSize(SurfaceId surface, bool imageSize, bool width) {
  if (imageSize) {
    for (const SurfaceRecord* record = surfaceList; record; record = record->next) {
      if (record->surface == surface) return width ? record->width : record->height;
    }
    return 0;
  }
  if (phase == Phase::NotSetUp) {
    ORVO_REPORT(SurfaceSizeNotSetUp, width ? "Width" : "Height", surface);
    return 0;
  }
  if (!IsLiveTexture(surface) && !IsTexture(surface)) {
    ORVO_REPORT(SurfaceSizeNoTexture, width ? "Width" : "Height", surface);
    return 0;
  }
  SavedTextureBinding saved;
  glBindTexture(GL_TEXTURE_2D, surface);
  GLfloat size = 0.0f;
  glGetTexLevelParameterfv(GL_TEXTURE_2D, 0, width ? GL_TEXTURE_WIDTH : GL_TEXTURE_HEIGHT, &size);
  return static_cast<int32_t>(size);
}

bool ORVO_OGL::IsLiveTexture(SurfaceId surface) const {
  return surface != 0 && textures.Find(surface) != nullptr;
}

// A texture that the host, say, made in the renderer's context is drawn
// like one of the renderer's own.
bool ORVO_OGL::IsTexture(SurfaceId surface) const {
  return surface != 0 && glIsTexture(surface) == GL_TRUE;
}

// A surface other than the bound one: its own when it is a texture,
// otherwise none. The renderer's own need only the record's look-up. A name
// from elsewhere is asked about (glIsTexture) here, where it is about to be
// bound, every time: the host may have made it a texture, or deleted it,
// since it was last asked, and one question per change of surface costs
// nothing beside the bind and the draw it comes with.
SurfaceId ORVO_OGL::LookedUpSurface(SurfaceId surface) {
  if (surface == 0 || IsLiveTexture(surface) || IsTexture(surface)) return surface;
  ORVO_REPORT(DrawNoTexture, ORVO_RUNNING_OPERATION(), surface);
  return 0;
}

// The one way a texture goes: the queued run that uses it is drawn first,
// OpenGL deletes it, and no record names it any more.
void ORVO_OGL::DeleteTexture(SurfaceId surface) {
  ForgetSurface(surface);
  glDeleteTextures(1, &surface);
  textures.Remove(surface);
}

bool ORVO_OGL::OwnedByCanvas(SurfaceId surface) const {
  const MadeTexture* made = textures.Find(surface);
  return made && made->maker == TextureMaker::Canvas;
}

void* ORVO_OGL::Surface_Map(SurfaceId, bool, int32_t, int32_t, int32_t, int32_t) {
  ORVO_ENTRY();
  return nullptr;
}

void ORVO_OGL::Surface_Unmap(SurfaceId) { ORVO_ENTRY(); }
