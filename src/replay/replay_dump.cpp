// The --dump listing: each record of a capture as one line of text (a draw
// run as one line a call), the operations' argument names and types taken
// from the one list of the interface (orvo_operations.h), so that a name
// changed there is changed here. Nothing is played.
#include "replay_dump.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

#include "capture_format/capture_format.h"
#include <orvo/orvo.h>
#include "replay_marks.h"

using namespace capture_format;

// Decodes a capture's records into DumpLine entries, each with a text to print and a text for
// --diff to compare. CaptureLister must be opened first, then asked for lines through Next until
// it returns something other than kLine. Next hands out queued lines first, then goes on with a
// draw run in progress, and only then reads another record, which List decodes by kind. Operation
// payloads are read value by value in the order of the declared parameters, so the shapes built
// from the interface's list steer the decoding. PrintCaptureDump prints the lines of the frames
// that FrameChoice accepts.
struct OperationParameter {
  std::string type;  // as declared: "int32_t", "const Quad*"
  std::string name;
};

// One operation as the interface declares it. The types keep the spelling of the declaration, and
// ValueText and ResultText choose how to read a value by comparing that spelling exactly.
struct OperationShape {
  const char* name = nullptr;
  std::string result;
  std::vector<OperationParameter> parameters;
};

namespace {

// ---- the operations, from the interface's list ----

std::string Trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(' ');
  // A text of blanks alone has no start, and substr at npos would throw.
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// "(int32_t x, const Quad* quad)" as its parameters: the last word of each
// is its name, what is before it its type.
std::vector<OperationParameter> ReadParameters(std::string list) {
  std::vector<OperationParameter> parameters;
  // Trimmed first, so that the first and the last character are the parentheses the next line
  // drops.
  list = Trimmed(list);
  list = list.substr(1, list.size() - 2);  // the parentheses
  size_t start = 0;
  // An operation without parameters leaves an empty list here and yields none.
  while (!Trimmed(list.substr(start)).empty()) {
    size_t comma = list.find(',', start);
    const std::string one = Trimmed(list.substr(start, comma - start));
    // For "const Quad* quad" the split is the space at 11: the type is "const Quad*" once trimmed
    // and the name "quad". A star directly before the name would be the split itself and stay with
    // the type.
    const size_t split = one.find_last_of(" *");
    parameters.push_back({Trimmed(one.substr(0, split + 1)), one.substr(split + 1)});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parameters;
}

// The table is built at the first call and not changed afterwards, so a pointer handed out stays
// valid while the program runs. Null means that the number is not a recorded operation, which
// callers must test before using the shape.
const OperationShape* ShapeOf(int op) {
  static const std::map<int, OperationShape> shapes = [] {
    std::map<int, OperationShape> made;
// The parameters come as one parenthesised macro argument, so their commas do not split it, and
// #params gives the whole list as text for ReadParameters.
#define SHAPE_OF(number, result, name, params, args) \
  if (IsRecordedOperation(number)) made[number] = {#name, #result, ReadParameters(#params)};
// Expands to nothing, so the operations listed this way get no shape.
#define SHAPE_OF_LOG(number, result, name)
    ORVO_OPERATIONS(SHAPE_OF, SHAPE_OF_LOG, SHAPE_OF, SHAPE_OF)
#undef SHAPE_OF
#undef SHAPE_OF_LOG
    return made;
  }();
  auto found = shapes.find(op);
  return found == shapes.end() ? nullptr : &found->second;
}

// ---- values as text ----

std::string Hex(uint64_t value, int digits = 1) {
  char text[24];
  snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// The shortest text that reads back as the same float, the same on every
// build (the C++ library's, not the system's printf).
std::string FloatText(float value) {
  char text[32];
  auto [end, failed] = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminator, so the text is taken from its two ends.
  return failed == std::errc() ? std::string(text, end) : "?";
}

std::string BlendText(int32_t blend) {
  static const std::pair<int32_t, const char*> bits[] = {
      {MIX_COLOR_ADD, "MIX_COLOR_ADD"}, {MIX_ALPHA, "MIX_ALPHA"}, {MIX_DEPTH, "MIX_DEPTH"}};
  if (blend == 0) return "0";
  std::string text;
  // The bits no name has covered yet. What remains after the loop is appended in hex, so that two
  // blends which differ in an unnamed bit still give different texts.
  int32_t left = blend;
  for (const auto& [bit, name] : bits) {
    if (!(blend & bit)) continue;
    text += (text.empty() ? "" : "|") + std::string(name);
    left &= ~bit;
  }
  // Without the cast to uint32_t a negative rest would be sign-extended: bit 31 alone prints as
  // 0x80000000, not as 0xFFFFFFFF80000000.
  if (left) text += (text.empty() ? "" : "|") + Hex(static_cast<uint32_t>(left));
  return text;
}

std::string PrimitiveText(int32_t type) {
  return type == PRIM_LINES       ? "PRIM_LINES"
         : type == PRIM_TRIANGLES ? "PRIM_TRIANGLES"
         : type == PRIM_QUADS     ? "PRIM_QUADS"
                                  : std::to_string(type);
}

// A text of the capture, quoted: control characters, the quote and the
// backslash escaped, so that each line stays one line.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  // Taken as unsigned, so that bytes from 0x80 up are not negative and thus below 0x20; they pass
  // through unchanged and UTF-8 text stays readable.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02X", c);
      quoted += escaped;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

uint32_t Crc32(const uint8_t* bytes, size_t size) {
  // Each entry is the effect of one byte value after its eight shifts, worked out once, so that
  // the loop below needs one lookup a byte.
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> made(256);
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      made[n] = c;
    }
    return made;
  }();
  // With size 0 no byte is read, so `bytes` may then be null, and the result is 0xFFFFFFFF ^
  // 0xFFFFFFFF = 0.
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Stands for a block of bytes in the line and in the compared text. --diff therefore tells two
// blocks apart by length and checksum, not byte by byte, and needs no payload lines.
std::string BytesSummary(const uint8_t* bytes, size_t size) {
  char text[64];
  snprintf(text, sizeof text, "<%zu bytes, CRC-32 %08x>", size, Crc32(bytes, size));
  return text;
}

// Lines of 32 bytes in hex, each after two spaces and the offset.
std::string HexLines(const uint8_t* bytes, size_t size) {
  std::string lines;
  static const char kDigits[] = "0123456789abcdef";
  // 40 bytes give two lines, at offsets 00000000 and 00000020, the second with only 8 bytes.
  for (size_t at = 0; at < size; at += 32) {
    char offset[24];
    snprintf(offset, sizeof offset, "  %08zx ", at);
    lines += offset;
    for (size_t i = at; i < size && i < at + 32; ++i) {
      lines += kDigits[bytes[i] >> 4];
      lines += kDigits[bytes[i] & 15];
    }
    lines += '\n';
  }
  return lines;
}

std::string VertexText(const Vertex& v) {
  return "(x=" + FloatText(v.x) + " y=" + FloatText(v.y) + " z=" + FloatText(v.z) +
         " colour=" + Hex(v.colour, 8) + " u=" + FloatText(v.u) + " v=" + FloatText(v.v) + ")";
}

template <typename Record>
std::string RecordText(const Record& record) {
  // The number of vertices comes from the record type's own array, so one template serves Triangle
  // and Quad.
  std::string text = "{vertices=[";
  for (size_t i = 0; i < sizeof record.vertices / sizeof record.vertices[0]; ++i) {
    text += (i ? " " : "") + VertexText(record.vertices[i]);
  }
  return text + "] surface=" + Hex(record.surface) + " blend=" + BlendText(record.blend) + "}";
}

// A block of the format (uint32 length, its bytes; kAbsentLength for none):
// false for one the payload does not hold.
bool TakeBlock(PayloadReader& in, bool* present, const uint8_t** bytes, uint32_t* length) {
  *length = in.U32();
  *present = *length != kAbsentLength;
  // An absent block has no bytes to take, so only the reading of its length can have failed. A
  // reader that is done without being whole is this file's sign of a failed read; one that is done
  // and whole has merely used up its payload.
  if (!*present) return !in.Done() || in.Whole();
  *bytes = in.Bytes(*length);
  return *bytes != nullptr;
}

// Three outcomes stay distinct: a present text is in quotes even when empty, a missing one is the
// bare word absent, and a failed read is an empty string, which the caller discards after testing
// Whole.
std::string TextOf(PayloadReader& in) {
  bool present = false;
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (!TakeBlock(in, &present, &bytes, &length)) return "";
  return present ? Quoted(std::string(reinterpret_cast<const char*>(bytes), length)) : "absent";
}

// A canvas by the order the capture made it ("canvas 1" the first alive),
// for what --diff compares: a canvas is an address, which differs from run
// to run; null for the names as recorded.
using CanvasOrder = std::map<uint64_t, uint32_t>;

// With an order given, a canvas it does not hold, such as a null one, still falls back to its
// recorded value in hex.
std::string CanvasText(uint64_t canvas, const CanvasOrder* order) {
  if (order) {
    auto found = order->find(canvas);
    if (found != order->end()) return "canvas " + std::to_string(found->second);
  }
  return Hex(canvas);
}

// One value of an ordinary operation's payload by its declared type, its
// name choosing how an int32 or a uint32 reads (a blend, a colour).
std::string ValueText(const std::string& type, const std::string& name, PayloadReader& in,
                      const CanvasOrder* order = nullptr) {
  // Each branch moves the reader past exactly the value it prints, so the calls must come in the
  // payload's order. A type in the interface's list that is spelled differently from these matches
  // none and ends at the Fault below.
  if (type == "OrvoWord") return Hex(in.Word());
  if (type == "CanvasId") return CanvasText(in.Word(), order);
  if (type == "SurfaceId") return Hex(in.U32());
  if (type == "uint32_t") return name == "colour" ? Hex(in.U32(), 8) : std::to_string(in.U32());
  if (type == "int32_t") {
    const int32_t value = in.I32();
    return name == "blend" ? BlendText(value) : name == "primType" ? PrimitiveText(value)
                                                                    : std::to_string(value);
  }
  if (type == "float") return FloatText(in.Float());
  if (type == "bool") return in.Bool() ? "true" : "false";
  // A flag says whether the pointer was given, and the value it pointed at follows only then. The
  // ampersand tells &0 from null.
  if (type == "int32_t*") return in.Bool() ? "&" + std::to_string(in.I32()) : "null";
  if (type == "const Triangle*" || type == "const Quad*") {
    if (!in.Bool()) return "null";
    const bool quad = type == "const Quad*";
    const uint8_t* bytes = in.Bytes(quad ? sizeof(Quad) : sizeof(Triangle));
    if (!bytes) return "";
    if (quad) {
      Quad record;
      // Copied out because the record may start at any offset in the payload, where reading it in
      // place could be misaligned.
      memcpy(&record, bytes, sizeof record);
      return RecordText(record);
    }
    Triangle record;
    memcpy(&record, bytes, sizeof record);
    return RecordText(record);
  }
  in.Fault();  // a type the format does not write
  return "";
}

// Tested before ValueText, so a pointer result is read as one null flag, not as the value it
// points at. The empty name passed on keeps integer results as plain numbers.
std::string ResultText(const std::string& type, PayloadReader& in, const CanvasOrder* order) {
  if (type == "void") return "";
  if (!type.empty() && type.back() == '*') return in.Bool() ? " = non-null" : " = null";
  return " = " + ValueText(type, "", in, order);
}

std::string CallText(const OperationShape& shape, PayloadReader& in,
                     const CanvasOrder* order = nullptr) {
  // The arguments are read in declared order, one statement each, and the result last, as the
  // payload holds them. The text is worth keeping only if the caller finds the reader whole
  // afterwards.
  std::string text = std::string(shape.name) + "(";
  for (size_t i = 0; i < shape.parameters.size(); ++i) {
    const OperationParameter& parameter = shape.parameters[i];
    text += (i ? ", " : "") + parameter.name + "=" +
            ValueText(parameter.type, parameter.name, in, order);
  }
  return text + ")" + ResultText(shape.result, in, order);
}

const char* MachineItemName(uint16_t item) {
  switch (item) {
    case kMachineGlVendor: return "GL_VENDOR";
    case kMachineGlRenderer: return "GL_RENDERER";
    case kMachineGlVersion: return "GL_VERSION";
    case kMachineGlExtensions: return "GL_EXTENSIONS";
    case kMachinePixelFormat: return "pixel format";
    case kMachineSystem: return "system";
    case kMachineRendererFile: return "renderer file";
    case kMachineCaptureVersion: return "capture plug-in";
    case kMachineCaptureTime: return "captured at";
    case kMachineScreen: return "screen";
  }
  return nullptr;
}

std::string MachineText(uint16_t item, PayloadReader& in, const std::vector<uint8_t>& payload) {
  const char* name = MachineItemName(item);
  if (!name) {
    // Takes the entire payload, so that List finds the reader whole and shows the summary instead
    // of calling the record faulty.
    in.Bytes(payload.size());
    return "machine item " + std::to_string(item) + " " +
           BytesSummary(payload.data(), payload.size());
  }
  std::string text = "machine " + std::string(name) + " ";
  switch (item) {
    case kMachinePixelFormat: {
      const char* bits[] = {"red", "green", "blue", "alpha", "depth", "stencil"};
      // Six numbers in a fixed order, one read for each name; the names here must follow the order
      // in the payload.
      for (const char* bit : bits) text += std::string(bit) + "=" + std::to_string(in.U32()) + " ";
      return text + "double-buffered=" + (in.Bool() ? "true" : "false");
    }
    case kMachineSystem: {
      text += TextOf(in);
      return text + " wine=" + TextOf(in);
    }
    case kMachineRendererFile: {
      text += TextOf(in);
      text += " version=" + TextOf(in);
      text += " size=" + std::to_string(in.U64());
      const uint8_t* digest = in.Bytes(kSha256Size);
      text += " sha256=";
      // A payload too short for the digest gives null, and the loop then reads nothing; List
      // replaces the line with its note of a faulty record.
      for (uint32_t i = 0; digest && i < kSha256Size; ++i) {
        char pair[4];
        snprintf(pair, sizeof pair, "%02x", digest[i]);
        text += pair;
      }
      return text;
    }
    case kMachineScreen: {
      // Read into variables first, since the operands of one long + expression may be evaluated in
      // any order and the four numbers could change places.
      const int32_t width = in.I32(), height = in.I32();
      const int32_t displayWidth = in.I32(), displayHeight = in.I32();
      return text + std::to_string(width) + " x " + std::to_string(height) + ", display " +
             std::to_string(displayWidth) + " x " + std::to_string(displayHeight);
    }
  }
  // The items without a case of their own hold a single text.
  return text + TextOf(in);
}

}  // namespace

std::string DumpLine::Printed() const {
  std::string line = "frame " + std::to_string(frame) + " ";
  // Only calls have an index, so a call reads "frame 3 #12 ..." and a mark "frame 3 ...".
  if (index >= 0) line += "#" + std::to_string(index) + " ";
  // The payload's lines end in their own newlines. --diff keeps only what is before the first
  // newline.
  return line + text + "\n" + payload;
}

bool CaptureLister::Open(const std::string& path, bool payloads, std::string* error) {
  payloads_ = payloads;
  // The reader gets the bare handle while file_ keeps owning it, so the file must stay open for as
  // long as lines are asked for.
  file_.reset(fopen(path.c_str(), "rb"));
  if (!file_) {
    *error = path + " cannot be opened";
    return false;
  }
  if (!reader_.Open(file_.get(), error)) {
    *error = path + " " + *error;
    return false;
  }
  return true;
}

void CaptureLister::Add(std::string text, std::string compared, bool call, std::string payload) {
  DumpLine line;
  line.frame = frame_;
  // Only calls take a number, counted from 0 in each frame; marks, engine answers and session
  // records get -1 and so do not shift the numbers of the calls around them.
  line.index = call ? index_++ : -1;
  line.text = std::move(text);
  line.compared = std::move(compared);
  line.payload = std::move(payload);
  lines_.push_back(std::move(line));
}

// The next call of the draw run being listed, each entry the call as an
// operation record of a record would give it, so that a run and calls
// written one by one list alike; false at the run's end, with the reason
// for a run that does not hold its entries.
bool CaptureLister::NextRunCall(std::string* error) {
  PayloadReader& in = *runReader_;
  const uint32_t words = DrawRunWords(run_.op);
  if (!in.Done()) {
    // Each bit of the mask stands for one word that this entry brings anew; the other words keep
    // their value from the entry before. With 3 words a mask of 5 (binary 101) reads words 0 and 2
    // and keeps word 1.
    const uint32_t mask = in.U32();
    // A bit beyond the operation's words names none of them: with 3 words a mask of 8 leaves 1
    // after the shift and is a fault.
    if (mask >> words) in.Fault();
    for (uint32_t i = 0; i < words && !in.Done(); ++i) {
      if (mask >> i & 1) runValues_[i] = in.U32();
    }
    const bool whole = !(in.Done() && !in.Whole());  // an entry cut short is no call
    if (whole) {
      // The first byte is the flag for a non-null pointer, which ValueText reads ahead of a
      // record. The words are copied over the bytes behind it: 10 words make a payload of 41
      // bytes.
      std::vector<uint8_t> call(1 + words * 4, 1);
      memcpy(call.data() + 1, runValues_, words * 4);
      PayloadReader one(call, reader_.WordSize());
      // The shape is not null here, since List starts no run of an operation without one.
      const std::string text = CallText(*ShapeOf(run_.op), one);
      Add(text, text, true);
      return true;
    }
  }
  // Asked before the reset, because `in` refers to the reader that the reset destroys.
  const bool whole = in.Whole();
  runReader_.reset();
  // True without a line queued: the run is used up, and the loop in Next goes on to the next
  // record.
  if (whole) return true;
  *error = "has a faulty record of " + std::string(ShapeOf(run_.op)->name) + " at byte " +
           std::to_string(run_.offset) + " (its " + std::to_string(run_.payload.size()) +
           " bytes do not hold its values)";
  return false;
}

CaptureLister::Result CaptureLister::Next(DumpLine* line, std::string* error) {
  CaptureRecord record;
  while (lines_.empty()) {
    if (runReader_) {
      // The calls ahead of a faulty entry have been handed out by now, one at a time; only the
      // rest of the run is lost.
      if (!NextRunCall(error)) return kFault;
      continue;
    }
    const CaptureReader::Result result = reader_.Next(&record, error);
    if (result == CaptureReader::kEndOfFile) return kEnd;
    if (result == CaptureReader::kCut) return kCut;
    if (result == CaptureReader::kFault) return kFault;
    if (!List(record, error)) {
      // What the record held before its fault is not listed.
      lines_.clear();
      return kFault;
    }
  }
  *line = std::move(lines_.front());
  lines_.pop_front();
  return kLine;
}

// The record's lines; false with the reason for one whose payload does not
// hold what its kind and operation need.
bool CaptureLister::List(CaptureRecord& record, std::string* error) {
  PayloadReader in(record.payload, reader_.WordSize());
  const std::string where = " at byte " + std::to_string(record.offset);
  // Looked up for each kind of record, but `op` means something else in some of them (the reason,
  // in an end record), so the shape counts only for operations and draw runs.
  const OperationShape* shape = ShapeOf(record.op);
  // Leaving the switch by a break means failure. With this set the message names an unknown kind
  // of record, otherwise a payload that does not hold its values.
  const char* unknown = nullptr;
  switch (record.kind) {
    case kOperationRecord: {
      if (!shape) {
        unknown = "an operation that is not recorded";
        break;
      }
      std::string text, payload;
      if (record.op == kBatchClose) {
        const int32_t count = in.I32();
        const uint32_t vertexCount = in.U32();
        // The count is bounded before it is multiplied. With vertices of 24 bytes and a 32-bit
        // size_t, 178956971 of them would wrap round to 8 bytes and pass as a short block.
        const uint8_t* bytes = vertexCount <= kMaxPayloadSize / sizeof(Vertex)
                                   ? in.Bytes(size_t{vertexCount} * sizeof(Vertex))
                                   : nullptr;
        // A count over the bound reads no bytes at all, so the fault has to be set by hand.
        if (!bytes) in.Fault();
        const size_t size = size_t{vertexCount} * sizeof(Vertex);
        text = "Batch_Close(count=" + std::to_string(count) + ") vertices=" +
               std::to_string(vertexCount) + " " + BytesSummary(bytes, bytes ? size : 0);
        if (payloads_ && bytes) payload = HexLines(bytes, size);
      } else if (record.op == kSurfaceLoad) {
        const bool present = in.Bool();
        bool sourceThere = false;
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
        // Without a source the bytes left tell the two layouts apart. Size, flag and result take 4
        // + 1 + 4 = 9; 13 means an extra length in front, which must be skipped or the three
        // values would be read four bytes too early.
        if (present) {
          TakeBlock(in, &sourceThere, &bytes, &length);
        } else if (in.Left() == 4 + 4 + 1 + 4) {
          in.U32();  // the absent length that captures once wrote after the 0
        }
        const uint32_t size = in.U32();
        const bool flag = in.Bool();
        const uint32_t result = in.U32();
        const std::string block(bytes ? reinterpret_cast<const char*>(bytes) : "", length);
        // The size argument decides how a source reads: with 0 it is a text and shown quoted,
        // otherwise a block shown by length and checksum.
        const std::string source = !sourceThere ? "null"
                                   : size == 0  ? Quoted(block)
                                                : BytesSummary(bytes, length);
        text = "Surface_Load(source=" + source + ", size=" + std::to_string(size) +
               ", flag=" + (flag ? "true" : "false") + ") = " + Hex(result);
        if (payloads_ && sourceThere && size) payload = HexLines(bytes, length);
      } else {
        text = CallText(*shape, in);
      }
      // Tested before CanvasesInOrder runs, so a faulty call is not listed and does not change the
      // canvases' numbering.
      if (!in.Whole()) break;
      Add(text, CanvasesInOrder(record, *shape, text), true, payload);
      return true;
    }
    case kEngineAnswerRecord: {
      std::string text, payload;
      if (record.op == kStateGetValue) {
        const uint32_t id = in.U32();
        const int32_t value = in.I32();
        const std::string name = id == STATE_WIDTH    ? "STATE_WIDTH"
                                 : id == STATE_HEIGHT ? "STATE_HEIGHT"
                                                      : std::to_string(id);
        text = "engine State_GetValue(id=" + name + ") = " + std::to_string(value);
      } else if (record.op == kAssetLoad) {
        const std::string name = TextOf(in);
        const bool found = in.Bool();
        const uint32_t size = in.U32();
        const uint8_t* bytes = found ? in.Bytes(size) : nullptr;
        // A name that really is the word absent comes back from TextOf in quotes, so this matches
        // only a missing one.
        text = "engine Asset_Load(name=" + (name == "absent" ? std::string("null") : name) +
               ") = " + (found ? BytesSummary(bytes, bytes ? size : 0) : std::string("null"));
        if (payloads_ && bytes) payload = HexLines(bytes, size);
      } else {
        unknown = "an engine answer unknown";
        break;
      }
      if (!in.Whole()) break;
      // Compared by --diff like a call, but without an index.
      Add(text, text, false, payload);
      return true;
    }
    case kDrawRunRecord: {
      const uint32_t words = DrawRunWords(record.op);
      if (words == 0 || !shape) {
        unknown = "a draw run of an operation without one";
        break;
      }
      // Its calls are listed one at a time (NextRunCall): a run may hold
      // millions.
      run_ = std::move(record);
      // The reader works on run_'s payload, not the record's, since the run is listed over many
      // calls of Next and `record` is gone after the first. run_ must stay unchanged until the
      // reader is reset.
      runReader_ = std::make_unique<PayloadReader>(run_.payload, reader_.WordSize());
      // Each run starts from zeros, so a word that its first entry leaves out is 0 and not a
      // leftover of the run before.
      std::fill(std::begin(runValues_), std::end(runValues_), 0u);
      return true;
    }
    case kFrameMarkRecord: {
      const uint32_t number = in.U32();
      const uint64_t time = in.U64();
      if (!in.Whole()) break;
      char at[48];
      // The remainder is padded to three digits: a time of 12045 gives "12.045 ms".
      snprintf(at, sizeof at, " at %llu.%03llu ms", static_cast<unsigned long long>(time / 1000),
               static_cast<unsigned long long>(time % 1000));
      const std::string text = "mark " + std::to_string(number);
      // The time is printed but left out of the compared text, which is just "mark" and the
      // number.
      Add(text + at, text, false);
      // Only after Add, so that the mark belongs to the frame it closes; the calls behind it start
      // again at index 0 of the next one.
      ++frame_;
      index_ = 0;
      // From here on the marks alone count the frames. A key frame sets the frame number only
      // while this is false: one that says 600 before the first mark makes the lines start at
      // frame 600, and one further on changes nothing.
      marksSeen_ = true;
      return true;
    }
    case kEndRecord:
      Add(record.op == kEndedAtSizeLimit ? "end: the size limit"
          : record.op == kEndedByRelease ? "end: Core_Release"
                                         : "end: reason " + std::to_string(record.op),
          "end " + std::to_string(record.op), false);
      return true;
    case kKeyFrameRecord: {
      const uint32_t segment = in.U32();
      const uint32_t first = in.U32();
      if (!in.Whole()) break;
      const std::string text = "key frame: segment " + std::to_string(segment) +
                               ", first frame " + std::to_string(first);
      // A kept capture's frames keep the game's numbers, as when played.
      if (!marksSeen_) frame_ = first;
      Add(text, text, false);
      return true;
    }
    case kKeyFrameEndRecord:
      Add("key frame end", "key frame end", false);
      return true;
    default: {
      // The records that tell of the session: a faulty one is said and
      // passed, as --log and --info pass it, since a replay plays none.
      std::string text;
      if (record.kind == kMachineRecord) {
        text = MachineText(record.op, in, record.payload);
      } else if (record.kind == kLogRecord) {
        const uint32_t frame = in.U32();
        text = "log " + TextOf(in);
        // The listing's own count stays the line's frame; a log record that disagrees has its
        // number added to the text.
        if (frame != frame_) text += " (its record says frame " + std::to_string(frame) + ")";
      } else {
        const uint32_t number = in.U32();
        const uint32_t frame = in.U32();
        text = "bookmark " + std::to_string(number) + " of frame " + std::to_string(frame);
      }
      if (!in.Whole()) {
        text = (record.kind == kMachineRecord ? "machine" : record.kind == kLogRecord ? "log"
                                                                                      : "bookmark") +
               std::string(": a faulty record") + where + " (its " +
               std::to_string(record.payload.size()) + " bytes do not hold its values)";
      }
      // An empty compared text makes --diff pass over the line.
      Add(text, "", false);
      return true;
    }
  }
  if (unknown) {
    *error = "has a record of " + std::string(unknown) + " (" + std::to_string(record.op) + ")" +
             where;
  } else {
    *error = "has a faulty record" +
             (shape && (record.kind == kOperationRecord || record.kind == kDrawRunRecord)
                  ? " of " + std::string(shape->name)
                  : std::string()) +
             where + " (its " + std::to_string(record.payload.size()) +
             " bytes do not hold its values)";
  }
  return false;
}

// The call's text for --diff, its canvases by the order they were made;
// a canvas made is numbered, a canvas freed forgotten.
std::string CaptureLister::CanvasesInOrder(const CaptureRecord& record,
                                           const OperationShape& shape, const std::string& text) {
  // Only the calls with these numbers get a text of their own for the comparison; for the others
  // it is the printed text.
  const bool namesCanvas = record.op == 83 || (record.op >= 96 && record.op <= 98);
  if (!namesCanvas) return text;
  PayloadReader in(record.payload, reader_.WordSize());
  if (record.op == 96) {
    // Steps over the three arguments to reach the result, the canvas made.
    in.I32();
    in.I32();
    in.Bool();
    // Numbered before the text is built, so that the call that makes a canvas already shows its
    // number. A result of 0 uses up no number. An address used again gets a new one: the third
    // canvas made is canvas 3 even at the address of canvas 1.
    if (const uint64_t made = in.Word()) canvases_[made] = ++canvasesMade_;
    in = PayloadReader(record.payload, reader_.WordSize());
  }
  const std::string compared = CallText(shape, in, &canvases_);
  // Forgotten only after the text is built, so that the call that frees a canvas still names it by
  // its number.
  if (record.op == 97) {
    PayloadReader freed(record.payload, reader_.WordSize());
    canvases_.erase(freed.Word());
  }
  return compared;
}

// ---- the frames chosen ----

namespace {

bool IsBookmark(const CaptureRecord& record) { return record.kind == kBookmarkRecord; }

// The bookmarks of the capture, by number (the first of a number given
// twice); what a cut or a fault leaves is the dump's to say.
std::map<uint32_t, uint32_t> ReadBookmarks(const std::string& path) {
  std::map<uint32_t, uint32_t> bookmarks;
  std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.c_str(), "rb"), fclose);
  CaptureReader reader;
  std::string error;
  // A capture that cannot be opened counts here as one without bookmarks; the reason is given when
  // PrintCaptureDump opens it.
  if (!file || !reader.Open(file.get(), &error)) return bookmarks;
  CaptureRecord record;
  while (reader.Skip(&record, &error, IsBookmark) == CaptureReader::kRecord) {
    if (record.kind != kBookmarkRecord) continue;
    PayloadReader in(record.payload, reader.WordSize());
    const uint32_t number = in.U32();
    const uint32_t frame = in.U32();
    // emplace leaves an entry that is already there, which is what keeps the first of two
    // bookmarks with the same number.
    if (in.Whole()) bookmarks.emplace(number, frame);
  }
  return bookmarks;
}

}  // namespace

bool FrameChoice::Read(const ReplayOptions& given, std::string* error) {
  // A copy, because FramesOfBookmarks is given the options to change and the caller's are const.
  ReplayOptions options = given;
  if (!FramesOfBookmarks(ReadBookmarks(options.capture), options.capture, &options, error)) {
    return false;
  }
  for (const std::string& text : options.frameTexts) {
    char* end = nullptr;
    const unsigned long frame = strtoul(text.c_str(), &end, 10);
    // strtoul stops at the first character that is no digit, so "12x" leaves `end` at the x and is
    // refused. An empty text leaves nothing behind `end` either and needs its own test.
    if (text.empty() || *end || frame > 0xFFFFFFFFul) {
      *error = "--frame " + text + ": a frame number is needed";
      return false;
    }
    frames_.push_back(static_cast<uint32_t>(frame));
  }
  first_ = static_cast<uint32_t>(options.first);
  // The largest frame number stands for no upper end, so Chosen needs no separate case for it.
  last_ = options.last == ReplayOptions::kToTheEnd ? 0xFFFFFFFFu
                                                   : static_cast<uint32_t>(options.last);
  return true;
}

bool FrameChoice::Chosen(uint32_t frame) const {
  // Frames given one by one take the place of the range: with 5 and 9 named, first_ and last_ are
  // not looked at.
  if (!frames_.empty()) return std::find(frames_.begin(), frames_.end(), frame) != frames_.end();
  return frame >= first_ && frame <= last_;
}

int PrintCaptureDump(const ReplayOptions& options, FILE* out, std::string* error) {
  FrameChoice choice;
  if (!choice.Read(options, error)) return kBadCommandLine;
  CaptureLister lister;
  if (!lister.Open(options.capture, options.dumpPayloads, error)) return kBadCapture;
  fprintf(out, "capture: %s (format version %u, %u-byte words)\n", options.capture.c_str(),
          kVersion, lister.WordSize());
  DumpLine line;
  for (;;) {
    // Each record is read even when its frame is not chosen or the last chosen one has passed,
    // since frame numbers and run values build up along the way. A cut or fault behind the chosen
    // frames thus still shows in the status.
    const CaptureLister::Result result = lister.Next(&line, error);
    if (result == CaptureLister::kEnd) return kDone;
    if (result != CaptureLister::kLine) {
      // Where the lines stop, in the listing too, for one kept as a file.
      fprintf(out, "stops: %s\n", error->c_str());
      *error = options.capture + " " + *error;
      // A fault leaves its message to the caller, while a cut prints it here and returns a status
      // of its own, as the lines before it are whole.
      if (result == CaptureLister::kFault) return kBadCapture;
      fprintf(stderr, "orvo_replay: %s; what is before it is shown\n", error->c_str());
      return kCutShort;
    }
    if (choice.Chosen(line.frame)) fputs(line.Printed().c_str(), out);
  }
}
