/*
 * Gathers a description of the machine and writes it into the capture as a run of small records:
 * OpenGL strings and pixel format, operating system, renderer file, capture version, time and
 * screen sizes. RecordMachine drives it. It first finds the module that holds the renderer's entry
 * point, hands that module to the steps that look up OpenGL functions or read the file, and gives
 * it back last. Each step builds its bytes in a Payload, which becomes one record. A lookup that
 * fails leaves an absent text or zeros in its field and the other steps still run. The SHA-256 at
 * the end serves the renderer file's checksum.
 */
#include "capture_machine.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "capture_file.h"
#include "capture_format/capture_format.h"

#if defined(_WIN32)
#include <windows.h>
// On 32-bit Windows opengl32's functions take their arguments by stdcall; a pointer type without
// it would leave the stack unbalanced after the call.
#define GL_CALL __stdcall
#else
#include <dlfcn.h>
#include <sys/utsname.h>
#define GL_CALL
#endif

using namespace capture_format;

namespace {

// ---- A record's payload, made in memory of its own ----

class Payload {
 public:
  ~Payload() { free(bytes_); }
  void Bytes(const void* bytes, size_t size) {
    // A size of zero stops here because bytes_ may still be null, and memcpy must not be given a
    // null pointer even for no bytes.
    if (!Room(size) || size == 0) return;
    memcpy(bytes_ + size_, bytes, size);
    size_ += size;
  }
  void U8(uint8_t value) { Bytes(&value, 1); }
  void U32(uint32_t value) {
    uint8_t bytes[4];
    uint8_t* at = bytes;
    PutU32(at, value);
    Bytes(bytes, sizeof bytes);
  }
  void U64(uint64_t value) {
    uint8_t bytes[8];
    uint8_t* at = bytes;
    PutU64(at, value);
    Bytes(bytes, sizeof bytes);
  }
  // A text, or kAbsentLength for none (null or empty).
  void Text(const char* text) {
    if (!text || !*text) {
      U32(kAbsentLength);
      return;
    }
    // No terminator is written: "abc" becomes the length 3 and then three bytes.
    const size_t length = strlen(text);
    U32(static_cast<uint32_t>(length));
    Bytes(text, length);
  }
  // Written whole, or not at all when memory ran out on the way.
  void WriteTo(CaptureFile& file, MachineItem item) {
    if (!failed_) file.WriteRecord(kMachineRecord, item, {{bytes_, size_}});
  }

 private:
  // Makes sure `more` further bytes fit. One failure is final: later pieces are refused too, so a
  // payload can't go on after a gap and WriteTo drops it.
  bool Room(size_t more) {
    if (failed_) return false;
    if (size_ + more <= room_) return true;
    // Twice what is needed now, so that small pieces seldom reallocate: the first U32 gets 8
    // bytes, the second fits in them, the third makes it 24.
    const size_t room = (size_ + more) * 2;
    uint8_t* grown = static_cast<uint8_t*>(realloc(bytes_, room));
    // A failed realloc leaves the old block allocated; bytes_ still points to it and the
    // destructor frees it.
    if (!grown) {
      failed_ = true;
      return false;
    }
    bytes_ = grown;
    room_ = room;
    return true;
  }

  uint8_t* bytes_ = nullptr;
  // Bytes filled so far; stays at or below room_, the bytes allocated.
  size_t size_ = 0;
  size_t room_ = 0;
  bool failed_ = false;
};

// A record of a single text. A null or empty text still gives a record, holding only
// kAbsentLength.
void WriteText(CaptureFile& file, MachineItem item, const char* text) {
  Payload payload;
  payload.Text(text);
  payload.WriteTo(file, item);
}

// ---- OpenGL, as the renderer's context has it ----

constexpr unsigned kGlVendor = 0x1F00, kGlRenderer = 0x1F01, kGlVersion = 0x1F02,
                   kGlExtensions = 0x1F03;
constexpr unsigned kGlDoubleBuffer = 0x0C32;
// GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS, GL_ALPHA_BITS, GL_DEPTH_BITS,
// GL_STENCIL_BITS: the order of the pixel format's record.
constexpr unsigned kGlBits[] = {0x0D52, 0x0D53, 0x0D54, 0x0D55, 0x0D56, 0x0D57};

using GetString = const unsigned char*(GL_CALL*)(unsigned name);
using GetIntegerv = void(GL_CALL*)(unsigned name, int* values);

// What the system says of the renderer's file: its module, where it lies.
struct RendererModule {
  void* handle = nullptr;  // natively a dlopen handle, to give back
  // Empty when the path is not known; Checksum then opens nothing and the recorded name is absent.
  char path[1024] = {};
};

#if defined(_WIN32)

// Any address inside a module identifies it, so the renderer's entry point is enough. The
// reference count is left alone, which is why GiveBack has nothing to do here.
bool FindRenderer(PluginInitialize renderer, RendererModule* module) {
  HMODULE found = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(renderer)), &found)) {
    return false;
  }
  module->handle = found;
  DWORD length = GetModuleFileNameA(found, module->path, sizeof module->path);
  // A length equal to the buffer's size means the path was cut. It is emptied, since a cut path
  // could name another file.
  if (length == 0 || length >= sizeof module->path) module->path[0] = '\0';
  return true;
}

void GiveBack(RendererModule&) {}

// The renderer draws through opengl32, which is loaded while it is.
void* GlFunction(const RendererModule&, const char* name) {
  // Asks only for a copy already loaded, and loads none. With a null result the callers record
  // absent strings and zeros.
  HMODULE gl = GetModuleHandleA("opengl32.dll");
  return gl ? reinterpret_cast<void*>(GetProcAddress(gl, name)) : nullptr;
}

#else

bool FindRenderer(PluginInitialize renderer, RendererModule* module) {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(renderer), &info) || !info.dli_fname) return false;
  snprintf(module->path, sizeof module->path, "%s", info.dli_fname);
  // RTLD_NOLOAD yields a handle only when the file is already loaded, but that handle still counts
  // as a reference, which GiveBack drops. The path is filled in before this, so the file can be
  // checksummed even if no handle comes back.
  module->handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  return module->handle != nullptr;
}

void GiveBack(RendererModule& module) {
  if (module.handle) dlclose(module.handle);
  module.handle = nullptr;
}

// From the renderer's file and what it links: the OpenGL it calls.
void* GlFunction(const RendererModule& module, const char* name) {
  return module.handle ? dlsym(module.handle, name) : nullptr;
}

#endif

// Writes four text records and then the pixel format. The functions are called through looked-up
// pointers, and when one is not found its records are still written, as absent or zero.
void RecordOpenGl(CaptureFile& file, const RendererModule& module) {
  auto getString = reinterpret_cast<GetString>(GlFunction(module, "glGetString"));
  const struct {
    MachineItem item;
    unsigned name;
  } strings[] = {{kMachineGlVendor, kGlVendor},
                 {kMachineGlRenderer, kGlRenderer},
                 {kMachineGlVersion, kGlVersion},
                 {kMachineGlExtensions, kGlExtensions}};
  for (const auto& string : strings) {
    const char* text = getString ? reinterpret_cast<const char*>(getString(string.name)) : nullptr;
    WriteText(file, string.item, text);
  }

  auto getIntegerv = reinterpret_cast<GetIntegerv>(GlFunction(module, "glGetIntegerv"));
  Payload format;
  for (unsigned name : kGlBits) {
    int bits = 0;
    if (getIntegerv) getIntegerv(name, &bits);
    // `bits` starts at 0 and keeps that when the query is not there or OpenGL rejects the name; a
    // negative answer is also written as 0.
    format.U32(bits > 0 ? static_cast<uint32_t>(bits) : 0);
  }
  int doubleBuffered = 0;
  if (getIntegerv) getIntegerv(kGlDoubleBuffer, &doubleBuffered);
  // The payload ends as six 4-byte counts and this byte, 25 bytes in all.
  format.U8(doubleBuffered != 0);
  format.WriteTo(file, kMachinePixelFormat);
}

// ---- The system ----

#if defined(_WIN32)

void RecordSystem(CaptureFile& file) {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  // RtlGetVersion tells the version as it is; GetVersionEx, as the
  // program's manifest lets it see.
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  auto getVersion = ntdll ? reinterpret_cast<GetVersion>(reinterpret_cast<void*>(
                                GetProcAddress(ntdll, "RtlGetVersion")))
                          : nullptr;
  OSVERSIONINFOW version = {};
  // The structure's size has to be set before the call, as the system reads it to know which form
  // it was given.
  version.dwOSVersionInfoSize = sizeof version;
  char system[128] = "Windows";
  // Zero is the success status. Otherwise the plain "Windows" set above is what gets recorded.
  if (getVersion && getVersion(&version) == 0) {
    snprintf(system, sizeof system, "Windows %lu.%lu build %lu",
             static_cast<unsigned long>(version.dwMajorVersion),
             static_cast<unsigned long>(version.dwMinorVersion),
             static_cast<unsigned long>(version.dwBuildNumber));
  }
  // Wine's ntdll has exports of its own.
  using WineVersion = const char*(CDECL*)();
  using WineHost = void(CDECL*)(const char** system, const char** release);
  auto wineVersion = ntdll ? reinterpret_cast<WineVersion>(reinterpret_cast<void*>(
                                 GetProcAddress(ntdll, "wine_get_version")))
                           : nullptr;
  auto wineHost = ntdll ? reinterpret_cast<WineHost>(reinterpret_cast<void*>(
                              GetProcAddress(ntdll, "wine_get_host_version")))
                        : nullptr;
  char wine[256] = "";
  if (wineVersion) {
    const char* hostSystem = nullptr;
    const char* hostRelease = nullptr;
    if (wineHost) wineHost(&hostSystem, &hostRelease);
    // The host's name and release are added only when both were told, giving a text of the form
    // "9.0 on Linux 6.1"; otherwise the Wine version stands alone.
    if (hostSystem && hostRelease) {
      snprintf(wine, sizeof wine, "%s on %s %s", wineVersion(), hostSystem, hostRelease);
    } else {
      snprintf(wine, sizeof wine, "%s", wineVersion());
    }
  }
  Payload payload;
  payload.Text(system);
  // Absent when ntdll has no Wine export, which is how a reader tells Windows itself from Wine.
  payload.Text(wineVersion ? wine : nullptr);
  payload.WriteTo(file, kMachineSystem);
}

#else

void RecordSystem(CaptureFile& file) {
  struct utsname names;
  char system[512] = "";
  if (uname(&names) == 0) {
    snprintf(system, sizeof system, "%s %s %s %s", names.sysname, names.release, names.version,
             names.machine);
  }
  Payload payload;
  payload.Text(system);
  // The place of the Wine version, kept so that the record has two texts on either platform.
  payload.Text(nullptr);
  payload.WriteTo(file, kMachineSystem);
}

#endif

// ---- The renderer's file ----

#if defined(_WIN32)

// The file version of the module's version resource, "1.2.3.4", with
// "debug build" where its flags say so; false for a module without one.
bool FileVersion(const RendererModule& module, char* text, size_t size) {
  HMODULE handle = static_cast<HMODULE>(module.handle);
  // The number is spelled out because the RT_VERSION macro turns into a wide-character type in a
  // Unicode build, which FindResourceA would not take.
  HRSRC found = FindResourceA(handle, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));  // RT_VERSION
  HGLOBAL loaded = found ? LoadResource(handle, found) : nullptr;
  const uint8_t* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
  const DWORD length = found ? SizeofResource(handle, found) : 0;
  if (!bytes) return false;
  // VS_FIXEDFILEINFO begins with its signature, at a 4-byte boundary.
  constexpr uint32_t kSignature = 0xFEEF04BD;
  // The sum is compared, not `length - sizeof`, because the lengths are unsigned: a resource
  // shorter than the structure would wrap around and be read past its end.
  for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= length; at += 4) {
    VS_FIXEDFILEINFO info;
    memcpy(&info, bytes + at, sizeof info);
    if (info.dwSignature != kSignature) continue;
    // A flag counts only where the mask marks that bit as valid.
    const bool debug = (info.dwFileFlags & info.dwFileFlagsMask & VS_FF_DEBUG) != 0;
    snprintf(text, size, "%lu.%lu.%lu.%lu%s",
             static_cast<unsigned long>(HIWORD(info.dwFileVersionMS)),
             static_cast<unsigned long>(LOWORD(info.dwFileVersionMS)),
             static_cast<unsigned long>(HIWORD(info.dwFileVersionLS)),
             static_cast<unsigned long>(LOWORD(info.dwFileVersionLS)), debug ? " debug build" : "");
    return true;
  }
  return false;
}

#else

// A shared object carries no version of its own here.
bool FileVersion(const RendererModule&, char*, size_t) { return false; }

#endif

// Returns a pointer into `path`, past its last separator of either kind: "C:\game\ref.dll" gives
// "ref.dll", and a path without a separator comes back whole.
const char* FileName(const char* path) {
  const char* name = path;
  for (const char* at = path; *at; ++at) {
    if (*at == '/' || *at == '\\') name = at + 1;
  }
  return name;
}

// The file's size and SHA-256; false when it cannot be read whole.
bool Checksum(const char* path, uint64_t* size, uint8_t digest[kSha256Size]) {
  FILE* file = path[0] ? fopen(path, "rb") : nullptr;
  if (!file) return false;
  Sha256 hash;
  uint8_t block[16384];
  size_t got;
  *size = 0;
  while ((got = fread(block, 1, sizeof block, file)) > 0) {
    hash.Add(block, got);
    *size += got;
  }
  // fread returns 0 both at the end and on an error, so the stream is asked which it was, before
  // it is closed.
  const bool whole = !ferror(file);
  fclose(file);
  hash.Finish(digest);
  return whole;
}

void RecordRendererFile(CaptureFile& file, const RendererModule& module) {
  char version[96];
  const bool versioned = FileVersion(module, version, sizeof version);
  uint64_t size = 0;
  uint8_t digest[kSha256Size] = {};
  // After a read that broke off, size and digest describe only part of the file; both are cleared
  // so that zeros stand for "not told".
  if (!Checksum(module.path, &size, digest)) {
    size = 0;
    memset(digest, 0, sizeof digest);
  }
  Payload payload;
  payload.Text(FileName(module.path));
  payload.Text(versioned ? version : nullptr);
  payload.U64(size);
  payload.Bytes(digest, sizeof digest);
  payload.WriteTo(file, kMachineRendererFile);
}

// ---- When, and the screen ----

void RecordTime(CaptureFile& file) {
  char text[32] = "";
#if defined(_WIN32)
  // GetSystemTime answers in UTC, as the "Z" in the text says.
  SYSTEMTIME now;
  GetSystemTime(&now);
  snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", now.wYear, now.wMonth, now.wDay,
           now.wHour, now.wMinute, now.wSecond);
#else
  const time_t now = time(nullptr);
  struct tm parts;
  // If the conversion fails the text stays empty and is recorded as absent.
  if (gmtime_r(&now, &parts)) strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
#endif
  WriteText(file, kMachineCaptureTime, text);
}

#if defined(_WIN32)
void DisplaySize(const RendererModule&, int32_t* width, int32_t* height) {
  *width = GetSystemMetrics(SM_CXSCREEN);
  *height = GetSystemMetrics(SM_CYSCREEN);
}
#else
// The X display of the renderer's context, through the Xlib its OpenGL
// links.
void DisplaySize(const RendererModule& module, int32_t* width, int32_t* height) {
  using CurrentDisplay = void* (*)();
  using DefaultScreen = int (*)(void* display);
  using ScreenSide = int (*)(void* display, int screen);
  auto display = reinterpret_cast<CurrentDisplay>(GlFunction(module, "glXGetCurrentDisplay"));
  auto screen = reinterpret_cast<DefaultScreen>(GlFunction(module, "XDefaultScreen"));
  auto wide = reinterpret_cast<ScreenSide>(GlFunction(module, "XDisplayWidth"));
  auto high = reinterpret_cast<ScreenSide>(GlFunction(module, "XDisplayHeight"));
  void* current = display ? display() : nullptr;
  // The outputs are left as they were, so the zeros RecordScreen set are recorded. This happens
  // when no GLX context is current or one of the functions is not found.
  if (!current || !screen || !wide || !high) return;
  *width = wide(current, screen(current));
  *height = high(current, screen(current));
}
#endif

void RecordScreen(CaptureFile& file, const RendererModule& module, int32_t width, int32_t height) {
  int32_t displayWidth = 0;
  int32_t displayHeight = 0;
  DisplaySize(module, &displayWidth, &displayHeight);
  Payload payload;
  for (int32_t value : {width, height, displayWidth, displayHeight}) {
    payload.U32(static_cast<uint32_t>(value));
  }
  payload.WriteTo(file, kMachineScreen);
}

}  // namespace

void RecordMachine(CaptureFile& file, PluginInitialize renderer, int32_t screenWidth,
                   int32_t screenHeight) {
  // Leaves before any work, so the renderer's file is not hashed for a capture that isn't
  // recording.
  if (!file.Recording()) return;
  RendererModule module;
  // The result is not needed: on failure the handle is null or the path empty, and the steps below
  // write absent values for these.
  FindRenderer(renderer, &module);
  RecordOpenGl(file, module);
  RecordSystem(file);
  RecordRendererFile(file, module);
  WriteText(file, kMachineCaptureVersion, ORVO_VERSION);
  RecordTime(file);
  RecordScreen(file, module, screenWidth, screenHeight);
  // Comes last because the screen step still looks functions up through the handle.
  GiveBack(module);
}

// ---- SHA-256 (FIPS 180-4) ----

namespace {

// Indexed by round number in Block, so their order matters as much as their values.
constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

// `bits` must be from 1 to 31, as a shift by 32 is undefined. RotateRight(1, 2) is 0x40000000.
uint32_t RotateRight(uint32_t value, int bits) { return value >> bits | value << (32 - bits); }

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab,
             0x5be0cd19} {}

// Takes the message in pieces of any size; how it is split does not change the digest. Fewer than
// 64 bytes are left pending on return, which Finish relies on.
void Sha256::Add(const void* bytes, size_t size) {
  const uint8_t* from = static_cast<const uint8_t*>(bytes);
  totalBytes_ += size;
  while (size > 0) {
    // Fills the block up or takes what is left. With 60 bytes pending and 10 given, 4 complete a
    // block, which is hashed, and the other 6 wait at its start.
    const size_t take = size < 64 - pendingSize_ ? size : 64 - pendingSize_;
    memcpy(pending_ + pendingSize_, from, take);
    pendingSize_ += take, from += take, size -= take;
    if (pendingSize_ == 64) {
      Block(pending_);
      pendingSize_ = 0;
    }
  }
}

// Pads the message and writes the digest. The padding goes through Add and alters the state, so an
// object serves for one message only.
void Sha256::Finish(uint8_t digest[32]) {
  // Taken before the padding, because Add counts the padding bytes in totalBytes_ too.
  const uint64_t bits = totalBytes_ * 8;
  const uint8_t one = 0x80;
  const uint8_t zero = 0;
  // The padding stops at 56 so that the 8 length bytes end a block exactly. "abc" gets this byte
  // and 52 zeros; with 60 bytes pending, this byte and 3 zeros finish one block and 56 zeros begin
  // the next.
  Add(&one, 1);
  while (pendingSize_ != 56) Add(&zero, 1);
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  // Completes the last block, so Block has run and state_ is final before it is read below.
  Add(length, 8);
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
  }
}

// Mixes one 64-byte block into state_; additions wrap at 32 bits, as the algorithm requires.
void Sha256::Block(const uint8_t* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    // Words are read high byte first whatever the machine's own order. The bytes are widened to
    // unsigned first, since a promoted int shifted by 24 could run into its sign bit.
    w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 |
           uint32_t{block[4 * i + 2]} << 8 | block[4 * i + 3];
  }
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
    const uint32_t choice = (e & f) ^ (~e & g);
    const uint32_t t1 = h + s1 + choice + kRoundConstants[i] + w[i];
    const uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
    const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const uint32_t t2 = s0 + majority;
    // The order matters: each variable is read by its neighbour before it is overwritten, so `e`
    // uses the old `d`, and `a` is set last, after `b` has taken it.
    h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
  }
  // Added to the earlier state, not put in its place: this chains each block to those before it.
  state_[0] += a, state_[1] += b, state_[2] += c, state_[3] += d;
  state_[4] += e, state_[5] += f, state_[6] += g, state_[7] += h;
}
