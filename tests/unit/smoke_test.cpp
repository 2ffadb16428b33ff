/*
 * Runs one frame of two identical quads on the recording OpenGL and prints the host's log and the
 * call trace; only the success of setup is checked.
 */
#include <gtest/gtest.h>
#include "call_trace.h"
#include "recording_gl.h"
#include "fake_platform.h"
#include "recording_host.h"
#include "frame/plugin_entry.h"
#include "renderer/orvo_ogl.h"
TEST(Smoke, SetupAndQuad) {
  recording_gl::Reset(); fake_platform::Reset();
  RecordingHost host; host.window = reinterpret_cast<OrvoWord>(fake_platform::Window());
  ORVO* r = Plugin_Initialize(&host);
  ASSERT_TRUE(r->Core_Setup());
  for (auto& l : host.logLines) printf("LOG[%s]\n", l.c_str());
  r->Frame_Begin(0);
  Quad q = {}; q.blend = 2; q.vertices[0].colour = 0x80FF0000;
  r->Draw_Quad(&q); r->Draw_Quad(&q);
  r->Frame_End();
  // Printed before Core_Release, so calls made during release are not in this output.
  for (auto& t : call_trace::Texts()) printf("%s\n", t.c_str());
  r->Core_Release();
}
