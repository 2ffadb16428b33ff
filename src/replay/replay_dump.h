// orvo_replay --dump: a capture as text, one line a call, for grep and diff.
// Nothing is played, no window opens and no plug-in file is loaded.
//
// Each line starts with the frame it belongs to, "frame F", the frame
// being drawn as the frame marks count them (a kept capture's from its key
// frame's first), so that the records after the last mark carry the frame
// count, as --log numbers them. Calls and engine answers then carry their
// index within the frame, "#I" from 0, a draw run's calls one each; frame
// marks and the records that tell of the session (machine, log, bookmark,
// key frame, end) carry none, so that a log line more or less does not move
// the calls' indexes. Values are read as the format writes them, whatever
// the build: a 4-byte-word capture and an 8-byte one of the same calls give
// the same lines. What --diff compares is the same text with each canvas
// (an address in the game) named by the order the capture made it. Large
// payloads are their size and CRC-32 (that of zlib
// and PNG) unless the payloads are asked for, then hex lines follow.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "capture_format/capture_format.h"
#include "capture_format/capture_reader.h"
#include "replay_options.h"

struct DumpLine {
  uint32_t frame = 0;
  int64_t index = -1;    // within the frame; -1 for a line that is no call
  std::string text;      // what follows "frame F #I "
  // What --diff compares: the text without what differs between runs of
  // the same calls (a mark's time); empty for the records that tell of the
  // session, which are not compared.
  std::string compared;
  std::string payload;   // hex lines when the payloads are asked for
  std::string Printed() const;
};

struct OperationShape;

// Reads a capture and gives its lines in order.
class CaptureLister {
 public:
  enum Result { kLine, kEnd, kCut, kFault };

  // False with the reason for a file that cannot be opened or is no
  // capture of this version.
  bool Open(const std::string& path, bool payloads, std::string* error);
  // The next line, or where the lines end: kEnd at the file's end, kCut or
  // kFault with the reason (as the replayer words it) after the last whole
  // record's lines.
  Result Next(DumpLine* line, std::string* error);
  uint32_t WordSize() const { return reader_.WordSize(); }

 private:
  bool List(CaptureRecord& record, std::string* error);
  bool NextRunCall(std::string* error);
  void Add(std::string text, std::string compared, bool call, std::string payload = "");
  std::string CanvasesInOrder(const CaptureRecord& record, const OperationShape& shape,
                              const std::string& text);

  std::unique_ptr<FILE, int (*)(FILE*)> file_{nullptr, fclose};
  CaptureReader reader_;
  bool payloads_ = false;
  std::deque<DumpLine> lines_;
  uint32_t frame_ = 0;
  int64_t index_ = 0;
  bool marksSeen_ = false;
  // The draw run being listed: its record, where its entries are read,
  // the words of the call before.
  CaptureRecord run_;
  std::unique_ptr<PayloadReader> runReader_;
  uint32_t runValues_[capture_format::kQuadWords] = {};
  std::map<uint64_t, uint32_t> canvases_;  // by the order made, for --diff
  uint32_t canvasesMade_ = 0;
};

// Prints the --dump text of the frames --first, --last and --frame choose
// (all by default) on `out`; the status: kDone, kCutShort after the lines
// before the cut, kBadCapture with the reason in `error`, kBadCommandLine.
int PrintCaptureDump(const ReplayOptions& options, FILE* out, std::string* error);

// The frames --first, --last and --frame choose, bookmarks among them,
// for the modes that read and play nothing: false with the reason.
class FrameChoice {
 public:
  bool Read(const ReplayOptions& options, std::string* error);
  bool Chosen(uint32_t frame) const;

 private:
  uint32_t first_ = 0;
  uint32_t last_ = 0xFFFFFFFFu;
  std::deque<uint32_t> frames_;
};
