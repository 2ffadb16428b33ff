// The renderer file that the capture writer's fuzzer has its capture load
// (ORVO_CAPTURE_RENDERER): a plug-in file like any, whose Plugin_Initialize
// hands over to the renderer of the fuzzer's own, inside the fuzzer's
// program, through the one pointer below. The fuzzer loads this file first
// and sets the pointer; the capture then loads the same file by its path,
// as it loads a real renderer. Nothing here is instrumented: it only passes
// the call on.
class ORVO;

using RendererMaker = ORVO* (*)(ORVO* engine);

extern "C" __attribute__((visibility("default"))) RendererMaker CaptureWriterFuzzerRenderer =
    nullptr;

extern "C" __attribute__((visibility("default"))) ORVO* Plugin_Initialize(ORVO* engine) {
  return CaptureWriterFuzzerRenderer ? CaptureWriterFuzzerRenderer(engine) : nullptr;
}
