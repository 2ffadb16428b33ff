// --diff: two captures' listings read a frame at a time each, compared
// frame by frame; only one frame of each is held.
#include "replay_diff.h"

#include <vector>

#include "replay_dump.h"

namespace {

// A capture's listing taken a frame at a time: the compared lines of one
// frame, up to and with its mark, or those after the last mark.
class FrameReader {
 public:
  explicit FrameReader(const std::string& path) : path_(path) {}

  bool Open(std::string* error) { return lister_.Open(path_, false, error); }

  // The next frame's lines into `lines`; false at the listing's end.
  bool NextFrame(std::vector<DumpLine>* lines, bool* marked) {
    lines->clear();
    *marked = false;
    DumpLine line;
    while (result_ == CaptureLister::kLine) {
      result_ = lister_.Next(&line, &reason_);
      if (result_ != CaptureLister::kLine) break;
      if (line.compared.empty()) continue;
      const bool mark = line.index < 0 && line.compared.rfind("mark ", 0) == 0;
      lines->push_back(std::move(line));
      if (mark) {
        *marked = true;
        return true;
      }
    }
    return !lines->empty();
  }

  const std::string& Path() const { return path_; }
  CaptureLister::Result Result() const { return result_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string path_;
  CaptureLister lister_;
  CaptureLister::Result result_ = CaptureLister::kLine;
  std::string reason_;
};

std::string Shown(const std::vector<DumpLine>& lines, size_t at, const std::string& end) {
  if (at < lines.size()) {
    std::string printed = lines[at].Printed();
    return printed.substr(0, printed.find('\n'));
  }
  return end;
}

// The first place two frames' lines differ; false for none.
bool FirstDifference(const std::vector<DumpLine>& a, const std::vector<DumpLine>& b, size_t* at) {
  for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
    if (i >= a.size() || i >= b.size() || a[i].compared != b[i].compared) {
      *at = i;
      return true;
    }
  }
  return false;
}

}  // namespace

int PrintCaptureDiff(const ReplayOptions& options, FILE* out, std::string* error) {
  FrameReader first(options.diff), second(options.capture);
  if (!first.Open(error) || !second.Open(error)) return kBadCapture;
  std::vector<DumpLine> a, b;
  bool aMarked = false, bMarked = false;
  bool aThere = first.NextFrame(&a, &aMarked);
  bool bThere = second.NextFrame(&b, &bMarked);
  uint32_t frames = 0, differing = 0;
  bool said = false, afterLastDiffers = false;
  std::string differingFrames;
  constexpr uint32_t kFramesNamed = 20;
  const std::vector<DumpLine> none;
  while (aThere || bThere) {
    // Two frames side by side, or the two captures' records after their
    // last marks; a frame one has where the other has none goes alone,
    // the other's records held for their turn.
    bool takeA = aThere, takeB = bThere;
    if (!(aThere && bThere && aMarked == bMarked)) {
      takeA = aThere && (aMarked || !(bThere && bMarked));
      takeB = bThere && !takeA;
    }
    const std::vector<DumpLine>& left = takeA ? a : none;
    const std::vector<DumpLine>& right = takeB ? b : none;
    const bool isFrame = (takeA && aMarked) || (takeB && bMarked);
    size_t at = 0;
    if (FirstDifference(left, right, &at)) {
      if (!said) {
        // The lines that come next in each, whatever the other holds.
        const std::vector<DumpLine>& nextA = aThere ? a : none;
        const std::vector<DumpLine>& nextB = bThere ? b : none;
        FirstDifference(nextA, nextB, &at);
        const DumpLine& where = at < nextA.size() ? nextA[at] : nextB[at];
        const char* ended = "(nothing: its records end here)";
        fprintf(out, "first difference: frame %u\n  %s: %s\n  %s: %s\n", where.frame,
                first.Path().c_str(), Shown(nextA, at, ended).c_str(), second.Path().c_str(),
                Shown(nextB, at, ended).c_str());
        said = true;
      }
      if (isFrame && ++differing <= kFramesNamed) {
        differingFrames += (differing > 1 ? ", " : "") +
                           std::to_string((left.empty() ? right : left).front().frame);
      }
      if (isFrame && differing == kFramesNamed + 1) differingFrames += ", ...";
      if (!isFrame) afterLastDiffers = true;
    }
    if (isFrame) ++frames;
    if (takeA) aThere = first.NextFrame(&a, &aMarked);
    if (takeB) bThere = second.NextFrame(&b, &bMarked);
  }
  for (const FrameReader* reader : {&first, &second}) {
    if (reader->Result() == CaptureLister::kFault) {
      *error = reader->Path() + " " + reader->Reason();
      return kBadCapture;
    }
  }
  if (!said) {
    fprintf(out, "the same: %u frames, call for call\n", frames);
  } else {
    fprintf(out, "frames that differ: %u of %u%s%s\n", differing, frames,
            differing ? ": " : "", differingFrames.c_str());
    if (afterLastDiffers) fputs("the records after the last frame differ\n", out);
  }
  int status = said ? kPicturesDiffer : kDone;
  for (const FrameReader* reader : {&first, &second}) {
    if (reader->Result() == CaptureLister::kCut) {
      fprintf(stderr, "orvo_replay: %s %s; what is before it is compared\n",
              reader->Path().c_str(), reader->Reason().c_str());
      if (status == kDone) status = kCutShort;
    }
  }
  return status;
}
