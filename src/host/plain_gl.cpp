#include "plain_gl.h"

#if defined(_WIN32)
void PresentFrame() { SwapBuffers(wglGetCurrentDC()); }
#else
#include <GL/glx.h>
void PresentFrame() { glXSwapBuffers(glXGetCurrentDisplay(), glXGetCurrentDrawable()); }
#endif
