/*
 * Stands in for OpenGL in unit tests: apart from glGetError, the entry points append their call as
 * text to call_trace, while a small model of textures, stacks and depth writes answers queries.
 * That model is one State object reached through GL(), which Reset replaces while also emptying
 * the trace. A call that breaks a modelled rule adds a line to the faults instead of stopping the
 * test. Vertex memory stays the caller's and is read only when glDrawArrays runs, so
 * glVertexPointer has to come first, also because the other array pointers are written as offsets
 * from it.
 */
#include "recording_gl.h"

#include <stdio.h>
#include <string.h>

#include <deque>
#include <map>
#include <set>
#include <string>

#include "call_trace.h"

namespace {

struct NamedValue {
  GLenum value;
  const char* name;
};

// The # operator takes the argument before macro expansion, so NAMED(GL_BLEND) pairs the number
// with the text "GL_BLEND" and not with its digits.
#define NAMED(value) {value, #value}

// Enumerations whose values are unique among the ones the renderer uses.
const NamedValue kEnums[] = {
    NAMED(GL_TEXTURE_2D),          NAMED(GL_DEPTH_TEST),
    NAMED(GL_BLEND),               NAMED(GL_LIGHTING),
    NAMED(GL_SCISSOR_TEST),        NAMED(GL_SMOOTH),
    NAMED(GL_FLAT),                NAMED(GL_LEQUAL),
    NAMED(GL_LESS),                NAMED(GL_PERSPECTIVE_CORRECTION_HINT),
    NAMED(GL_NICEST),              NAMED(GL_PROJECTION),
    NAMED(GL_MODELVIEW),           NAMED(GL_TEXTURE_ENV),
    NAMED(GL_TEXTURE_ENV_MODE),    NAMED(GL_ADD),
    NAMED(GL_MODULATE),            NAMED(GL_VERTEX_ARRAY),
    NAMED(GL_COLOR_ARRAY),         NAMED(GL_TEXTURE_COORD_ARRAY),
    NAMED(GL_FLOAT),               NAMED(GL_UNSIGNED_BYTE),
    NAMED(GL_RGBA),                NAMED(GL_TEXTURE_MIN_FILTER),
    NAMED(GL_TEXTURE_MAG_FILTER),  NAMED(GL_TEXTURE_WRAP_S),
    NAMED(GL_TEXTURE_WRAP_T),      NAMED(GL_LINEAR),
    NAMED(GL_NEAREST),             NAMED(GL_REPEAT),
    NAMED(GL_TEXTURE_BINDING_2D),  NAMED(GL_MAX_TEXTURE_SIZE),
    NAMED(GL_TEXTURE_WIDTH),
    NAMED(GL_TEXTURE_HEIGHT),      NAMED(GL_RENDERER),
    NAMED(GL_VENDOR),              NAMED(GL_VERSION),
    NAMED(GL_SRC_ALPHA),           NAMED(GL_ONE_MINUS_SRC_ALPHA),
};

// Small values mean different things by argument.
const NamedValue kBlendFactors[] = {NAMED(GL_ZERO), NAMED(GL_ONE), NAMED(GL_SRC_ALPHA),
                                    NAMED(GL_ONE_MINUS_SRC_ALPHA)};
// Needs a table of its own because 1 is GL_LINES here, GL_ONE as a blend factor and GL_TRUE as a
// flag.
const NamedValue kDrawModes[] = {NAMED(GL_POINTS),    NAMED(GL_LINES),      NAMED(GL_LINE_LOOP),
                                 NAMED(GL_LINE_STRIP), NAMED(GL_TRIANGLES), NAMED(GL_TRIANGLE_STRIP),
                                 NAMED(GL_TRIANGLE_FAN), NAMED(GL_QUADS)};
const NamedValue kBooleans[] = {NAMED(GL_FALSE), NAMED(GL_TRUE)};
// The order here is the order in the trace text: a depth and colour mask reads
// "GL_COLOR_BUFFER_BIT|GL_DEPTH_BUFFER_BIT" whichever way the caller combined it.
const NamedValue kBits[] = {NAMED(GL_COLOR_BUFFER_BIT), NAMED(GL_DEPTH_BUFFER_BIT),
                            NAMED(GL_STENCIL_BUFFER_BIT), NAMED(GL_LIGHTING_BIT),
                            NAMED(GL_ENABLE_BIT), NAMED(GL_TEXTURE_BIT)};

#undef NAMED

// The first match in the table wins. A value the table lacks is written in hex instead of failing,
// so GL_ALPHA_TEST comes out as "0xBC0" from kEnums.
template <size_t N>
std::string NameIn(const NamedValue (&table)[N], GLenum value) {
  for (const NamedValue& entry : table) {
    if (entry.value == value) return entry.name;
  }
  char hex[16];
  snprintf(hex, sizeof hex, "0x%X", value);
  return hex;
}

std::string Name(GLenum value) { return NameIn(kEnums, value); }

// Joins the names of the known bits with "|" and adds what is left in hex: 0x4100 gives
// "GL_COLOR_BUFFER_BIT|GL_DEPTH_BUFFER_BIT", 0x4001 gives "GL_COLOR_BUFFER_BIT|0x1".
std::string Bits(GLbitfield mask) {
  std::string text;
  for (const NamedValue& entry : kBits) {
    if (mask & entry.value) {
      if (!text.empty()) text += "|";
      text += entry.name;
      // Taking out each named bit leaves only the unnamed ones for the hex remainder below.
      mask &= ~entry.value;
    }
  }
  // The test for empty text makes a mask of 0 read "0x0" rather than an empty argument.
  if (mask || text.empty()) {
    char hex[16];
    snprintf(hex, sizeof hex, "0x%X", mask);
    text += text.empty() ? hex : std::string("|") + hex;
  }
  return text;
}

// %g keeps six significant digits, so 0.1f reads "0.1" despite its widening to double, but values
// that differ only beyond that, such as 1234567 and 1234568, give the same text.
std::string Number(double value) {
  char text[32];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

// A plain int converts equally well to double and to long long, which makes the call ambiguous;
// that is why the callers cast their integers to long long. A float goes to the double overload by
// promotion.
std::string Number(long long value) { return std::to_string(value); }

std::string Call(const char* function, std::initializer_list<std::string> arguments) {
  std::string text = function;
  text += "(";
  bool first = true;
  for (const std::string& argument : arguments) {
    if (!first) text += ", ";
    text += argument;
    first = false;
  }
  return text + ")";
}

// What one glPushAttrib saved of the state that is kept here.
struct SavedAttributes {
  // Decides at the pop whether depthWrites is put back; the flag itself is saved at every push,
  // whatever the mask.
  GLbitfield mask;
  bool depthWrites;
};

// The stacks the renderer uses: the depth of each matrix stack, which starts
// with its one entry, and what each level of the attribute stack saved.
struct Stacks {
  GLenum matrixMode = GL_MODELVIEW;
  int projection = 1;
  int modelView = 1;
  std::vector<SavedAttributes> attributes;
};

// The depths OpenGL guarantees at least, so code that only works on a driver with deeper stacks is
// caught. Matrix stacks count their first entry: projection goes from 1 to 2 with one push, and a
// second nested push is a fault.
constexpr int kProjectionStackDepth = 2;
constexpr int kModelViewStackDepth = 32;
constexpr size_t kAttributeStackDepth = 16;

// A name moves through these sets: glGenTextures puts it in textures and generated, the first bind
// adds it to objects, and glDeleteTextures takes it out of all three and into freed.
struct State {
  std::map<GLuint, recording_gl::TextureImage> textures;  // every live name
  std::set<GLuint> generated;  // handed out by glGenTextures and not deleted
  std::set<GLuint> objects;    // of those, the names bound since: glIsTexture's answer
  std::set<GLuint> freed;
  // Starts at 1 because 0 stands for the default texture and is never a generated name.
  GLuint nextName = 1;
  bool reuseNames = false;
  GLint maxTextureSize = recording_gl::kMaxTextureSize;
  GLuint bound = 0;
  // Holds the pointers only, so a text given to SetString must outlive its use here.
  std::map<GLenum, const char*> strings;
  const GLvoid* vertexPointer = nullptr;
  GLsizei vertexStride = 0;
  std::deque<GLenum> errors;
  bool depthWrites = true;
  Stacks stacks;
  std::vector<std::string> faults;
};

// Kept outside State, so Reset leaves the check installed; setting an empty function removes it.
std::function<void(const recording_gl::Draw&)>& DrawCheck() {
  static std::function<void(const recording_gl::Draw&)> check;
  return check;
}

State FreshState() {
  State state;
  state.strings[GL_RENDERER] = "Recording renderer";
  state.strings[GL_VENDOR] = "Tests";
  state.strings[GL_VERSION] = "1.1 recorded";
  return state;
}

// Built on first use, so it is ready for any caller regardless of the order in which static
// objects are initialized.
State& GL() {
  static State state = FreshState();
  return state;
}

// Addresses differ from run to run, so the trace shows the distance from the vertex pointer: a
// colour 12 bytes into the vertex reads "p+12". For a negative distance std::to_string supplies
// the sign itself. Without a vertex pointer there is nothing to measure from and the text is just
// "p".
std::string ArrayPointer(const GLvoid* pointer) {
  const GLvoid* base = GL().vertexPointer;
  if (!base) return "p";
  long long offset = static_cast<const char*>(pointer) - static_cast<const char*>(base);
  return offset == 0 ? "p" : "p" + std::string(offset > 0 ? "+" : "") + std::to_string(offset);
}

void Fault(std::string text) { GL().faults.push_back(std::move(text)); }

void FaultIfNegative(const char* function, long long width, long long height) {
  if (width < 0 || height < 0) Fault(std::string(function) + ": a negative size");
}

// Any mode other than GL_PROJECTION counts on the model-view stack.
int* CurrentMatrixStack() {
  Stacks& stacks = GL().stacks;
  return stacks.matrixMode == GL_PROJECTION ? &stacks.projection : &stacks.modelView;
}

// With reuse on, hands out the smallest freed name first, as a driver may recycle names: after
// deleting 5 and 3 the next names are 3, then 5, then nextName. With it off, a stale name never
// matches a newer texture.
GLuint NewName(State& state) {
  if (state.reuseNames && !state.freed.empty()) {
    GLuint name = *state.freed.begin();
    state.freed.erase(state.freed.begin());
    return name;
  }
  return state.nextName++;
}

}  // namespace

namespace recording_gl {

// Also undoes SetNameReuse, SetMaxTextureSize, SetString and RaiseError, so a test calls those
// after this, and therefore after StartRecordedRenderer, which resets too.
void Reset() {
  GL() = FreshState();
  call_trace::Clear();
}

void SetNameReuse(bool reuse) { GL().reuseNames = reuse; }
void SetMaxTextureSize(GLint side) { GL().maxTextureSize = side; }
void SetString(GLenum name, const char* value) { GL().strings[name] = value; }
void RaiseError(GLenum error) { GL().errors.push_back(error); }
size_t PendingErrors() { return GL().errors.size(); }
GLuint BoundTexture() { return GL().bound; }
// True as soon as glGenTextures has handed the name out, whereas glIsTexture waits for the first
// bind.
bool TextureExists(GLuint name) { return GL().textures.count(name) != 0; }
bool DepthWrites() { return GL().depthWrites; }

void SetDrawCheck(std::function<void(const Draw&)> check) { DrawCheck() = std::move(check); }
const std::vector<std::string>& Faults() { return GL().faults; }

// Null for an unknown name and for one whose width is 0, which counts as having no image. The
// result points into the map, so it holds until that texture is deleted or Reset runs.
const TextureImage* Level0(GLuint name) {
  auto texture = GL().textures.find(name);
  if (texture == GL().textures.end() || texture->second.width == 0) return nullptr;
  return &texture->second;
}

}  // namespace recording_gl

extern "C" {

void GLAPIENTRY glEnable(GLenum cap) { call_trace::Record(Call("glEnable", {Name(cap)})); }
void GLAPIENTRY glDisable(GLenum cap) { call_trace::Record(Call("glDisable", {Name(cap)})); }
void GLAPIENTRY glShadeModel(GLenum mode) {
  call_trace::Record(Call("glShadeModel", {Name(mode)}));
}
void GLAPIENTRY glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
  call_trace::Record(
      Call("glClearColor", {Number(red), Number(green), Number(blue), Number(alpha)}));
}
void GLAPIENTRY glClearDepth(GLclampd depth) {
  call_trace::Record(Call("glClearDepth", {Number(depth)}));
}
void GLAPIENTRY glDepthFunc(GLenum func) { call_trace::Record(Call("glDepthFunc", {Name(func)})); }
void GLAPIENTRY glHint(GLenum target, GLenum mode) {
  call_trace::Record(Call("glHint", {Name(target), Name(mode)}));
}
void GLAPIENTRY glClear(GLbitfield mask) {
  call_trace::Record(Call("glClear", {Bits(mask)}));
  // OpenGL's clear obeys the depth mask, so clearing with writes off would leave the last frame's
  // depths to test against.
  if ((mask & GL_DEPTH_BUFFER_BIT) && !GL().depthWrites) {
    Fault("glClear: depth writes are off, so the depth buffer keeps its values");
  }
}
void GLAPIENTRY glLoadIdentity() { call_trace::Record("glLoadIdentity()"); }
void GLAPIENTRY glMatrixMode(GLenum mode) {
  call_trace::Record(Call("glMatrixMode", {Name(mode)}));
  GL().stacks.matrixMode = mode;
}
void GLAPIENTRY glPushMatrix() {
  call_trace::Record("glPushMatrix()");
  int limit = GL().stacks.matrixMode == GL_PROJECTION ? kProjectionStackDepth
                                                      : kModelViewStackDepth;
  int* depth = CurrentMatrixStack();
  // The call is already in the trace at this point, so a faulty push still shows in its place; the
  // depth stays as it was, as OpenGL ignores such a push.
  if (*depth >= limit) {
    Fault("glPushMatrix: " + Name(GL().stacks.matrixMode) + " stack overflow");
    return;
  }
  ++*depth;
}
void GLAPIENTRY glPopMatrix() {
  call_trace::Record("glPopMatrix()");
  int* depth = CurrentMatrixStack();
  // The last entry of a matrix stack can't be popped, so the count never drops below 1.
  if (*depth <= 1) {
    Fault("glPopMatrix: " + Name(GL().stacks.matrixMode) + " stack underflow");
    return;
  }
  --*depth;
}
void GLAPIENTRY glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top,
                        GLdouble nearVal, GLdouble farVal) {
  call_trace::Record(Call("glOrtho", {Number(left), Number(right), Number(bottom), Number(top),
                                      Number(nearVal), Number(farVal)}));
  // Equal bounds would mean a division by zero in the projection; a window of width 0 passed as
  // left 0 and right 0 gets here.
  if (left == right || bottom == top || nearVal == farVal) Fault("glOrtho: equal bounds");
}
void GLAPIENTRY glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  FaultIfNegative("glViewport", width, height);
  call_trace::Record(Call("glViewport", {Number((long long)x), Number((long long)y),
                                         Number((long long)width), Number((long long)height)}));
}
void GLAPIENTRY glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  FaultIfNegative("glScissor", width, height);
  call_trace::Record(Call("glScissor", {Number((long long)x), Number((long long)y),
                                        Number((long long)width), Number((long long)height)}));
}
void GLAPIENTRY glPushAttrib(GLbitfield mask) {
  call_trace::Record(Call("glPushAttrib", {Bits(mask)}));
  std::vector<SavedAttributes>& attributes = GL().stacks.attributes;
  if (attributes.size() >= kAttributeStackDepth) {
    Fault("glPushAttrib: attribute stack overflow");
    return;
  }
  attributes.push_back({mask, GL().depthWrites});
}
void GLAPIENTRY glPopAttrib() {
  call_trace::Record("glPopAttrib()");
  std::vector<SavedAttributes>& attributes = GL().stacks.attributes;
  if (attributes.empty()) {
    Fault("glPopAttrib: attribute stack underflow");
    return;
  }
  // After a push with only GL_ENABLE_BIT, a glDepthMask(GL_FALSE) survives the pop; with
  // GL_DEPTH_BUFFER_BIT in the mask the earlier setting returns.
  if (attributes.back().mask & GL_DEPTH_BUFFER_BIT) GL().depthWrites = attributes.back().depthWrites;
  attributes.pop_back();
}
void GLAPIENTRY glBlendFunc(GLenum sfactor, GLenum dfactor) {
  call_trace::Record(
      Call("glBlendFunc", {NameIn(kBlendFactors, sfactor), NameIn(kBlendFactors, dfactor)}));
}
void GLAPIENTRY glTexEnvi(GLenum target, GLenum pname, GLint param) {
  call_trace::Record(Call("glTexEnvi", {Name(target), Name(pname), Name(GLenum(param))}));
}
void GLAPIENTRY glDepthMask(GLboolean flag) {
  call_trace::Record(Call("glDepthMask", {NameIn(kBooleans, flag)}));
  GL().depthWrites = flag != GL_FALSE;
}
void GLAPIENTRY glEnableClientState(GLenum array) {
  call_trace::Record(Call("glEnableClientState", {Name(array)}));
}
void GLAPIENTRY glDisableClientState(GLenum array) {
  call_trace::Record(Call("glDisableClientState", {Name(array)}));
}
void GLAPIENTRY glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  // Set before the colour and texture coordinate pointers are given, or their offsets would be
  // measured from the previous vertex array.
  GL().vertexPointer = pointer;
  GL().vertexStride = stride;
  call_trace::Record(Call("glVertexPointer", {Number((long long)size), Name(type),
                                              Number((long long)stride), "p"}));
}
void GLAPIENTRY glColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  call_trace::Record(Call("glColorPointer", {Number((long long)size), Name(type),
                                             Number((long long)stride), ArrayPointer(pointer)}));
}
void GLAPIENTRY glTexCoordPointer(GLint size, GLenum type, GLsizei stride,
                                  const GLvoid* pointer) {
  call_trace::Record(Call("glTexCoordPointer", {Number((long long)size), Name(type),
                                                Number((long long)stride), ArrayPointer(pointer)}));
}
// Keeps the bytes of the vertices drawn, read through the vertex pointer
// with its stride, as OpenGL would read them.
void GLAPIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  if (count < 0) Fault("glDrawArrays: a negative count");
  std::vector<uint8_t> bytes;
  const State& state = GL();
  // Runs before the vertices are read and before the draw is recorded, so the check sees a trace
  // that ends with the preceding call. It is also called for a count of 0 or less.
  if (DrawCheck()) DrawCheck()({mode, first, count, state.vertexPointer, state.vertexStride});
  // A stride of 0 means tightly packed to OpenGL, but here such a draw is recorded without vertex
  // bytes.
  if (state.vertexPointer && count > 0 && state.vertexStride > 0) {
    const uint8_t* start = static_cast<const uint8_t*>(state.vertexPointer) +
                           static_cast<size_t>(first) * state.vertexStride;
    // Copied because the caller may refill its buffer after the draw. With first 6, count 3 and
    // stride 24 this keeps bytes 144 up to 216.
    bytes.assign(start, start + static_cast<size_t>(count) * state.vertexStride);
  }
  call_trace::Record(
      Call("glDrawArrays", {NameIn(kDrawModes, mode), Number((long long)first),
                            Number((long long)count)}),
      std::move(bytes));
}
void GLAPIENTRY glBindTexture(GLenum target, GLuint texture) {
  call_trace::Record(Call("glBindTexture", {Name(target), Number((long long)texture)}));
  if (target != GL_TEXTURE_2D) return;
  // The fault doesn't stop the bind: OpenGL 1.1 accepts names of the caller's own choosing, so the
  // texture is still created below.
  if (texture != 0 && !GL().generated.count(texture)) {
    Fault("glBindTexture: " + std::to_string(texture) + " is no name glGenTextures handed out");
  }
  // Binding a name makes it a texture, as in OpenGL 1.1.
  if (texture != 0) {
    // The lookup alone creates a missing entry and leaves the image of an existing one untouched.
    GL().textures[texture];
    GL().objects.insert(texture);
  }
  GL().bound = texture;
}
GLboolean GLAPIENTRY glIsTexture(GLuint texture) {
  call_trace::Record(Call("glIsTexture", {Number((long long)texture)}));
  return GL().objects.count(texture) ? GL_TRUE : GL_FALSE;
}
void GLAPIENTRY glGenTextures(GLsizei n, GLuint* textures) {
  call_trace::Record(Call("glGenTextures", {Number((long long)n)}));
  for (GLsizei i = 0; i < n; ++i) {
    textures[i] = NewName(GL());
    GL().textures[textures[i]];
    GL().generated.insert(textures[i]);
  }
}
void GLAPIENTRY glDeleteTextures(GLsizei n, const GLuint* textures) {
  std::string names;
  // The names are joined with spaces into one argument: deleting 3 and 4 reads
  // "glDeleteTextures(2, 3 4)".
  for (GLsizei i = 0; i < n; ++i) names += (i ? " " : "") + std::to_string(textures[i]);
  call_trace::Record(Call("glDeleteTextures", {Number((long long)n), names}));
  State& state = GL();
  for (GLsizei i = 0; i < n; ++i) {
    state.generated.erase(textures[i]);
    state.objects.erase(textures[i]);
    // Name 0 and names that aren't live are passed over, as in OpenGL; putting them in freed would
    // let NewName hand them out.
    if (textures[i] == 0 || !state.textures.erase(textures[i])) continue;
    state.freed.insert(textures[i]);
    // Deleting the bound texture makes the binding fall back to 0.
    if (state.bound == textures[i]) state.bound = 0;
  }
}
void GLAPIENTRY glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                             GLsizei height, GLint border, GLenum format, GLenum type,
                             const GLvoid* pixels) {
  // The internal format is written as a number because OpenGL 1.1 also takes a plain component
  // count there; GL_RGBA reads 6408.
  call_trace::Record(Call("glTexImage2D",
                          {Name(target), Number((long long)level), Number((long long)internalFormat),
                           Number((long long)width), Number((long long)height),
                           Number((long long)border), Name(format), Name(type),
                           pixels ? "pixels" : "null"}));
  State& state = GL();
  FaultIfNegative("glTexImage2D", width, height);
  // An oversized upload leaves the earlier image as it was, matching a call OpenGL rejects.
  if (width > state.maxTextureSize || height > state.maxTextureSize) {
    Fault("glTexImage2D: a side above the largest texture");
    return;
  }
  if (target != GL_TEXTURE_2D || level != 0 || state.bound == 0) return;
  recording_gl::TextureImage& image = state.textures[state.bound];
  image.width = width;
  image.height = height;
  // Emptied first, so an upload with null pixels has its size but no bytes, and none of the
  // previous image remain.
  image.rgba.clear();
  if (pixels && format == GL_RGBA && type == GL_UNSIGNED_BYTE && width > 0 && height > 0) {
    const uint8_t* bytes = static_cast<const uint8_t*>(pixels);
    // Four bytes a pixel with no padding between rows: 2 by 3 pixels copy 24 bytes. The check for
    // positive sides above keeps a negative one from turning into a huge size_t.
    image.rgba.assign(bytes, bytes + static_cast<size_t>(width) * height * 4);
  }
}
void GLAPIENTRY glTexParameteri(GLenum target, GLenum pname, GLint param) {
  call_trace::Record(Call("glTexParameteri", {Name(target), Name(pname), Name(GLenum(param))}));
}
void GLAPIENTRY glGetIntegerv(GLenum pname, GLint* params) {
  call_trace::Record(Call("glGetIntegerv", {Name(pname)}));
  // Any other query leaves *params unwritten, so the caller keeps whatever it held.
  if (pname == GL_TEXTURE_BINDING_2D) *params = static_cast<GLint>(GL().bound);
  if (pname == GL_MAX_TEXTURE_SIZE) *params = GL().maxTextureSize;
}
void GLAPIENTRY glGetTexLevelParameterfv(GLenum target, GLint level, GLenum pname,
                                         GLfloat* params) {
  call_trace::Record(
      Call("glGetTexLevelParameterfv", {Name(target), Number((long long)level), Name(pname)}));
  // Without an image at level 0 of the bound texture, and for every other level, both sizes read
  // 0.
  const recording_gl::TextureImage* image =
      level == 0 ? recording_gl::Level0(GL().bound) : nullptr;
  if (pname == GL_TEXTURE_WIDTH) *params = image ? static_cast<GLfloat>(image->width) : 0.0f;
  if (pname == GL_TEXTURE_HEIGHT) *params = image ? static_cast<GLfloat>(image->height) : 0.0f;
}
// Only the text is kept for this and the next two; no matrix is computed, so tests see the order
// and arguments, not the resulting transform.
void GLAPIENTRY glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  call_trace::Record(Call("glTranslatef", {Number(x), Number(y), Number(z)}));
}
void GLAPIENTRY glScalef(GLfloat x, GLfloat y, GLfloat z) {
  call_trace::Record(Call("glScalef", {Number(x), Number(y), Number(z)}));
}
void GLAPIENTRY glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  call_trace::Record(Call("glRotatef", {Number(angle), Number(x), Number(y), Number(z)}));
}
// Gives back one raised error a call, oldest first, then GL_NO_ERROR, so a loop that drains errors
// ends. Faults don't raise errors here.
GLenum GLAPIENTRY glGetError() {
  std::deque<GLenum>& errors = GL().errors;
  if (errors.empty()) return GL_NO_ERROR;
  GLenum error = errors.front();
  errors.pop_front();
  return error;
}
const GLubyte* GLAPIENTRY glGetString(GLenum name) {
  call_trace::Record(Call("glGetString", {Name(name)}));
  auto value = GL().strings.find(name);
  // A name without an entry gives null, which is also what SetString with a null value produces.
  return reinterpret_cast<const GLubyte*>(value == GL().strings.end() ? nullptr : value->second);
}

}  // extern "C"
