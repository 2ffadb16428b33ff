// The Windows capture plug-in's writing side, under Wine: this program is
// the game, and the recording renderer (recording_renderer.h), built as a
// Windows file of its own, the renderer behind the capture. Each capture
// file is read back record by record.
//   - a Batch_Open run larger than the capture's buffers comes back as the
//     game wrote it, vertex by vertex;
//   - a buffer filled to its last byte still ends with its end record;
//   - a game that ends without Core_Release keeps every frame it finished,
//     at every pace, though Windows has ended the capture's threads before
//     the plug-in hears of the end; and so does one whose end finds the
//     frames still with the capture's threads (the game holds them
//     suspended first);
//   - a game that unloads the plug-in's file without Core_Release goes on
//     without a crash, and its frames are in the file at its end.
//   - the debug build's reports, debug strings that begin "orvo_ogl: ", are
//     recorded as log lines with the frame they came in, on the game's
//     thread alone, and go on to every other listener; the game's own
//     debug strings are not recorded.
// The games that end are this program again, started with --game.
//
// Usage: orvo_capture_writer_checks CAPTURE_PLUGIN TEST_RENDERER
#include <windows.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "capture_format/capture_format.h"
#include "capture_format/capture_reader.h"
#include "check_report.h"
#include "plugin_library.h"
#include "recording_renderer.h"

namespace {

using namespace capture_format;

constexpr uint32_t kBufferSize = 4u << 20;  // CaptureFile::kBufferSize

std::string capturePlugin;
std::string testRenderer;

void SetVariable(const std::string& name, const std::string& value) {
  _putenv((name + "=" + value).c_str());
}

// The capture file of the next capture this process starts, into `path`.
// A capture never replaces a file: the last run's goes first, so that this
// one takes the name.
std::string StartingCaptureInto(const std::string& path) {
  SetVariable("ORVO_CAPTURE_FILE", path);
  remove(path.c_str());
  return path;
}

RecordingRenderer* RendererBehindTheCapture() {
  const size_t slash = testRenderer.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? testRenderer : testRenderer.substr(slash + 1);
  HMODULE module = GetModuleHandleA(name.c_str());
  auto made = module ? reinterpret_cast<RecordingRenderer* (*)()>(
                           reinterpret_cast<void*>(GetProcAddress(module, "RecordingRendererMade")))
                     : nullptr;
  return made ? made() : nullptr;
}

// Every record of a capture file; the reason of a fault, or empty.
std::string ReadRecords(const std::string& path, std::vector<CaptureRecord>* records) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return "cannot open " + path;
  std::string error;
  CaptureReader reader;
  if (reader.Open(file, &error)) {
    CaptureRecord record;
    while (reader.Next(&record, &error) == CaptureReader::kRecord) records->push_back(record);
  }
  fclose(file);
  return error;
}

// The frame marks' numbers in the file's order, as text, and the fault.
std::string FramesOf(const std::string& path) {
  std::vector<CaptureRecord> records;
  std::string fault = ReadRecords(path, &records);
  std::string frames;
  for (const CaptureRecord& record : records) {
    if (record.kind != kFrameMarkRecord || record.payload.size() < 4) continue;
    uint32_t frame;
    memcpy(&frame, record.payload.data(), 4);
    frames += (frames.empty() ? "" : " ") + std::to_string(frame);
  }
  return fault.empty() ? frames : frames + " (" + fault + ")";
}

std::string Counting(int frames) {
  std::string text;
  for (int frame = 0; frame < frames; ++frame) {
    text += (text.empty() ? "" : " ") + std::to_string(frame);
  }
  return text;
}

void DrawFrame(ORVO& renderer, int frame) {
  Quad quad = {};
  for (int i = 0; i < 10; ++i) {
    quad.vertices[0].x = float(frame * 10 + i);
    quad.surface = SurfaceId(i % 2);
    renderer.Draw_Quad(&quad);
  }
  renderer.Frame_End();
}

// ---- The checks of this process ----

void CheckLargeRun(CheckReport& report, const PluginLibrary& plugin) {
  const std::string path = StartingCaptureInto("writer_large_run.orvocap");
  RecordingHost game;
  ORVO* capture = plugin.Initialize(&game);
  RecordingRenderer* renderer = RendererBehindTheCapture();
  if (!report.Check(capture && renderer, "a capture starts")) return;
  // Past vertex 177493, and three buffers long.
  for (int32_t quads : {44400, int32_t(3 * kBufferSize / (4 * sizeof(Vertex)))}) {
    renderer->runCapacity = quads;
    for (int i = 0; i < 1000; ++i) DrawFrame(*capture, i);
    int32_t capacity = 0;
    Vertex* run = capture->Batch_Open(PRIM_QUADS, 7, MIX_ALPHA, &capacity);
    if (!report.Check(run && capacity == quads, "the renderer offers its run")) return;
    std::vector<Vertex> written(static_cast<size_t>(quads) * 4);
    for (size_t i = 0; i < written.size(); ++i) {
      const float n = float(i);
      written[i] = Vertex{n, -n, 0.5f, 0xFF000000u ^ uint32_t(i * 2654435761u), n / 7, n / 3};
    }
    memcpy(run, written.data(), written.size() * sizeof(Vertex));
    capture->Batch_Close(quads);
    capture->Frame_End();
  }
  capture->Core_Release();
  renderer->runCapacity = RecordingRenderer::kRunCapacity;

  std::vector<CaptureRecord> records;
  std::string fault = ReadRecords(path, &records);
  report.Check(fault.empty(), "the capture of large runs reads back", fault);
  int run = 0;
  for (const CaptureRecord& record : records) {
    if (record.kind != kOperationRecord || record.op != kBatchClose) continue;
    const int32_t quads = run++ == 0 ? 44400 : int32_t(3 * kBufferSize / (4 * sizeof(Vertex)));
    std::string difference;
    const size_t vertices = static_cast<size_t>(quads) * 4;
    if (record.payload.size() != 8 + vertices * sizeof(Vertex)) {
      difference = std::to_string(record.payload.size()) + " bytes";
    }
    for (size_t i = 0; difference.empty() && i < vertices; ++i) {
      const float n = float(i);
      const Vertex wanted = {n, -n, 0.5f, 0xFF000000u ^ uint32_t(i * 2654435761u), n / 7, n / 3};
      if (memcmp(record.payload.data() + 8 + i * sizeof(Vertex), &wanted, sizeof wanted) != 0) {
        difference = "vertex " + std::to_string(i) + " differs";
      }
    }
    report.Check(difference.empty(),
                 "a run of " + std::to_string(quads) + " quads comes back as the game wrote it",
                 difference);
  }
  report.Check(run == 2, "both runs are in the file", std::to_string(run) + " runs");
}

// As the native test: 37449 quads fill a buffer when the first slot is at
// its 16th byte, 37448 quads and the records after them when it is at its
// 16th or 8th (the Windows heap's blocks may begin at an 8-byte boundary).
void CheckFilledBuffer(CheckReport& report, const PluginLibrary& plugin) {
  struct Case {
    int quads;
    int clears;
    int lines;
  } cases[] = {{37449, 0, 0}, {37448, 6, 1}, {37448, 4, 2}};
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.quads) + " quads, " + std::to_string(c.clears) +
                             " clears, " + std::to_string(c.lines) + " lines";
    const std::string path = StartingCaptureInto("writer_filled_" + std::to_string(c.quads) +
                                                 "_" + std::to_string(c.clears) + ".orvocap");
    RecordingHost game;
    ORVO* capture = plugin.Initialize(&game);
    if (!report.Check(capture != nullptr, "a capture starts")) return;
    Quad quad = {};
    for (int i = 0; i < c.quads; ++i) {
      quad.vertices[1].y = float(i);
      capture->Draw_Quad(&quad);
    }
    for (int i = 0; i < c.clears; ++i) capture->Frame_Clear(0xFF000000u | unsigned(i));
    for (int i = 0; i < c.lines; ++i) capture->Draw_Line(0, 0, 1, 1, 0xFFFFFFFFu, 0);
    capture->Core_Release();

    std::vector<CaptureRecord> records;
    std::string fault = ReadRecords(path, &records);
    const bool ended = !records.empty() && records.back().kind == kEndRecord &&
                       records.back().op == kEndedByRelease;
    report.Check(fault.empty() && ended, name + ": the file ends with its end record", fault);
  }
}

// The debug strings this program hears, after the capture has.
std::vector<std::string> debugStringsHeard;

LONG CALLBACK HearDebugString(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* raised = exception->ExceptionRecord;
  if (raised->ExceptionCode == DBG_PRINTEXCEPTION_C && raised->NumberParameters >= 2) {
    debugStringsHeard.push_back(reinterpret_cast<const char*>(raised->ExceptionInformation[1]));
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

DWORD WINAPI ReportFromAnotherThread(void*) {
  OutputDebugStringA("orvo_ogl: a report from another thread\n");
  return 0;
}

void CheckDebugStrings(CheckReport& report, const PluginLibrary& plugin) {
  void* handler = AddVectoredExceptionHandler(1, HearDebugString);
  const std::string path = StartingCaptureInto("writer_debug_strings.orvocap");
  RecordingHost game;
  ORVO* capture = plugin.Initialize(&game);
  if (!report.Check(capture != nullptr, "a capture starts")) return;
  OutputDebugStringA("orvo_ogl: a report of frame 0\n");
  capture->Frame_End();
  capture->Frame_End();
  OutputDebugStringA("the game's own debug string\n");
  OutputDebugStringA("orvo_ogl: a report of frame 2\n");
  HANDLE thread = CreateThread(nullptr, 0, ReportFromAnotherThread, nullptr, 0, nullptr);
  if (thread) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  capture->Core_Release();
  RemoveVectoredExceptionHandler(handler);

  std::vector<CaptureRecord> records;
  const std::string fault = ReadRecords(path, &records);
  std::string recorded;
  for (const CaptureRecord& record : records) {
    if (record.kind != kLogRecord) continue;
    PayloadReader in(record.payload, 4);
    const uint32_t frame = in.U32();
    const uint32_t length = in.U32();
    const uint8_t* text = in.Bytes(length);
    recorded += std::to_string(frame) + ": " +
                (text ? std::string(reinterpret_cast<const char*>(text), length) : "(cut)") + "|";
  }
  const std::string wanted =
      "0: ORVO capture: recording to writer_debug_strings.orvocap|"
      "0: orvo_ogl: a report of frame 0\n|2: orvo_ogl: a report of frame 2\n|";
  report.Check(fault.empty() && recorded == wanted,
               "the reports of the game's thread are recorded with their frames", recorded + fault);
  report.Check(debugStringsHeard.size() == 4, "every debug string goes on to the game's listener",
               std::to_string(debugStringsHeard.size()) + " heard");
}

// This program as a game that ends as `how` says; its exit code, or -1.
int RunGame(const std::string& how, const std::string& path, int frames, int milliseconds) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string command = "\"" + std::string(self) + "\" --game " + how + " \"" + capturePlugin +
                        "\" \"" + path + "\" " + std::to_string(frames) + " " +
                        std::to_string(milliseconds);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  if (!CreateProcessA(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return int(code);
}

void CheckGamesThatEnd(CheckReport& report) {
  // Frames drawn faster than the capture hands them out, at a usual rate,
  // and slowly enough for its threads to fall asleep between.
  int run = 0;
  for (int milliseconds : {0, 10, 10, 10, 50}) {
    const std::string path = "writer_exit_" + std::to_string(run++) + ".orvocap";
    const int code = RunGame("exit", path, 20, milliseconds);
    const std::string frames = FramesOf(path);
    report.Check(code == 0 && frames == Counting(20),
                 "a game that ends without Core_Release, frames " + std::to_string(milliseconds) +
                     " ms apart, keeps all 20",
                 "exit code " + std::to_string(code) + ", frames " + frames);
  }
  for (int milliseconds : {0, 10}) {
    const std::string path = "writer_suspended_" + std::to_string(milliseconds) + ".orvocap";
    const int code = RunGame("suspend", path, 10, milliseconds);
    const std::string frames = FramesOf(path);
    report.Check(code == 0 && frames == Counting(14),
                 "a game that ends with its last frames still with the capture's threads, "
                 "frames " + std::to_string(milliseconds) + " ms apart, keeps all 14",
                 "exit code " + std::to_string(code) + ", frames " + frames);
  }
  const std::string path = "writer_unload.orvocap";
  const int code = RunGame("unload", path, 5, 0);
  const std::string frames = FramesOf(path);
  report.Check(code == 0 && frames == Counting(5),
               "a game that unloads the plug-in without Core_Release goes on, and keeps its "
               "frames",
               "exit code " + std::to_string(code) + ", frames " + frames);
}

// ---- The games ----

// Every thread of the process but this one held where it is: the
// capture's, waiting for work.
bool SuspendOtherThreads() {
  HANDLE threads = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (threads == INVALID_HANDLE_VALUE) return false;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(threads, &entry); more; more = Thread32Next(threads, &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId() ||
        entry.th32ThreadID == GetCurrentThreadId()) {
      continue;
    }
    if (HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
      SuspendThread(thread);
      CloseHandle(thread);
    }
  }
  CloseHandle(threads);
  return true;
}

// Draws `frames` frames `milliseconds` apart and ends without Core_Release:
// "exit" at once; "unload" after it has unloaded the plug-in's file and
// gone on for a while; "suspend" after four frames more with the capture's
// threads suspended: three handed to them (10 ms apart; a fourth would
// wait for a buffer they hold) and one in the buffer.
int Game(const std::string& how, const std::string& plugin, const std::string& path, int frames,
         int milliseconds) {
  SetVariable("ORVO_CAPTURE_FILE", path);
  HMODULE module = LoadLibraryA(plugin.c_str());
  auto initialize = module ? reinterpret_cast<ORVO* (*)(ORVO*)>(reinterpret_cast<void*>(
                                 GetProcAddress(module, "Plugin_Initialize")))
                           : nullptr;
  if (!initialize) return 3;
  RecordingHost& engine = *new RecordingHost;  // to the process's very end
  ORVO* capture = initialize(&engine);
  if (!capture) return 4;
  for (int frame = 0; frame < frames; ++frame) {
    if (frame > 0) Sleep(DWORD(milliseconds));
    DrawFrame(*capture, frame);
  }
  if (how == "unload") {
    FreeLibrary(module);
    Sleep(200);  // a thread left in unloaded code would have crashed by now
  }
  if (how == "suspend") {
    Sleep(100);  // every frame so far written
    if (!SuspendOtherThreads()) return 5;
    for (int frame = frames; frame < frames + 4; ++frame) {
      if (frame < frames + 3) Sleep(10);
      DrawFrame(*capture, frame);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && strcmp(argv[1], "--game") == 0) {
    return Game(argv[2], argv[3], argv[4], atoi(argv[5]), atoi(argv[6]));
  }
  if (argc != 3) {
    fprintf(stderr, "usage: %s CAPTURE_PLUGIN TEST_RENDERER\n", argv[0]);
    return 2;
  }
  capturePlugin = argv[1];
  testRenderer = argv[2];
  SetVariable("ORVO_CAPTURE_RENDERER", testRenderer);
  CheckReport report;
  report.SetSubject("orvo_capture.orvop");
  std::string error;
  std::unique_ptr<PluginLibrary> plugin = PluginLibrary::Load(capturePlugin, &error);
  if (report.Check(plugin != nullptr, "loads and binds Plugin_Initialize", error)) {
    CheckLargeRun(report, *plugin);
    CheckFilledBuffer(report, *plugin);
    CheckDebugStrings(report, *plugin);
  }
  CheckGamesThatEnd(report);
  const int status = report.Finish();
  fflush(stdout);
  _Exit(status);
}
