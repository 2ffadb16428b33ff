/*
 * Decodes a PNG into RGB pixels and compares it with the scene in two ways: a list of single
 * pixels whose places and colours are computed from the layout constants, and a count over the
 * whole playfield. The steady pieces get exact places, while the moving ones are judged only by
 * how many colours and how much cover they leave. An unreadable or wrongly sized picture ends the
 * check early, because the pixel access has no bounds check of its own. Past that point findings
 * gather in one vector, so a single run reports every failed probe together with the playfield's
 * result.
 */
#include "screenshot_probes.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <set>

#include "scene_layout.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"

using namespace scene_layout;

namespace {

// Per channel. Covers a 16-bit colour buffer (5 or 6 bits a channel, off by
// at most 4 from the 8-bit value) and the rasterizer's rounding; the
// colours told apart below differ by far more.
constexpr int kTolerance = 12;

// The playfield holds sprites, particles, lines, the wheel and the spinner
// in thousands of colours. kTestSprites sprites cover more than half of it;
// without them the rest covers about a sixth.
constexpr size_t kLeastPlayfieldColours = 1000;
// A fraction between the sixth covered without sprites and the half reached with them, so a frame
// that lost its sprites fails.
constexpr double kLeastPlayfieldCover = 0.35;

struct Rgb {
  int r, g, b;
};

// Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7; the top byte is dropped. 0x80FF0000
// becomes (255, 0, 0).
Rgb FromColour(uint32_t colour) {
  return {static_cast<int>(colour >> 16 & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
          static_cast<int>(colour & 0xFF)};
}

const Rgb kBackgroundRgb = FromColour(kBackground);

// Each channel is compared alone: 200 against 212 passes, 200 against 213 fails, even when the
// other two channels match.
bool Near(const Rgb& a, const Rgb& b) {
  return abs(a.r - b.r) <= kTolerance && abs(a.g - b.g) <= kTolerance &&
         abs(a.b - b.b) <= kTolerance;
}

struct Probe {
  const char* what;
  int x;
  int y;
  Rgb expected;
};

struct PanelPoint {
  Panel panel;
  int dx;  // from the panel's top-left corner
  int dy;
};

// The offset is added to the panel's corner, so one offset can probe the same spot in two panels,
// as the depth and canvas probes do.
Probe InPanel(const char* what, PanelPoint point, uint32_t colour) {
  Box box = PanelBox(point.panel);
  return {what, box.x + point.dx, box.y + point.dy, FromColour(colour)};
}

Probe Background(const char* what, int x, int y) { return {what, x, y, kBackgroundRgb}; }

std::vector<Probe> SteadyProbes() {
  const DepthSquare& red = kDepthSquares[0];
  const DepthSquare& green = kDepthSquares[1];
  const DepthSquare& blue = kDepthSquares[2];
  // Green and blue overlap from blue's corner to green's far edge; blue is
  // drawn last, so only the depth test keeps green there.
  int overlap = (blue.x + green.x + kDepthSquareSize) / 2;
  // These offsets serve as both x and y below, which relies on the squares lying along the panel's
  // diagonal. Ten pixels in from the outer corner stays clear of the neighbouring square.
  int redOnly = red.x + 10;
  int blueOnly = blue.x + kDepthSquareSize - 10;
  int onTop = kOnTopSquare.x + kOnTopSquareSize / 2;

  // Gives the centre of a cell. With cells of 16 pixels, column 1 is probed 16 + 8 = 24 pixels
  // right of the checker's left edge.
  auto cell = [](int checkerX, int column, int row) {
    return PanelPoint{kColourAddPanel, checkerX + column * kCheckerCell + kCheckerCell / 2,
                      kCheckerY + row * kCheckerCell + kCheckerCell / 2};
  };
  // OR equals a sum only while no bit is set in both: 0x40 | 0x80 is 0xC0, but 0x40 | 0x40 stays
  // 0x40.
  auto added = [](uint32_t texel) { return texel | kAddedColour; };  // no channel overflows here

  Box clip = PanelBox(kClipPanel);
  Box batch = PanelBox(kBatchPanel);
  // Just above the baseline, well within the least height of a bar.
  int barFoot = batch.Bottom() - kBaselineBottom - kBaselineHeight - 5;
  // Relative to the panel's left edge, unlike barFoot, which is already a screen row; batch.x is
  // added in the probe.
  int lastBar = kBarsLeft + (kBarCount - 1) * kBarPitch + kBarWidth / 2;

  // Some labels repeat; the coordinates that Describe prints tell those probes apart.
  return {
      Background("background between two panels", PanelBox(kDepthPanel).Right() + 7,
                 kPanelTop + 70),
      Background("background under the panels", kScreenWidth / 2, kScreenHeight - 6),
      {"wheel hub, under the turning view", kWheelCentreX, kWheelCentreY, FromColour(kHubColour)},
      {"spinner centre", kSpinnerCentreX, kSpinnerCentreY, FromColour(kSpinnerCentreColour)},

      InPanel("depth: red square", {kDepthPanel, redOnly, redOnly}, red.colour),
      InPanel("depth: nearer green over the blue drawn later", {kDepthPanel, overlap, overlap},
              green.colour),
      InPanel("depth: blue square", {kDepthPanel, blueOnly, blueOnly}, blue.colour),
      InPanel("depth: farther square drawn after, without the depth test",
              {kDepthPanel, onTop, onTop}, kOnTopSquare.colour),

      InPanel("canvas: copy of the red square", {kCanvasPanel, redOnly, redOnly}, red.colour),
      InPanel("canvas: copy of the green square", {kCanvasPanel, overlap, overlap}, green.colour),
      InPanel("canvas: copy of the blue square", {kCanvasPanel, blueOnly, blueOnly}, blue.colour),

      InPanel("modulated checker: opaque cell", cell(kModulatedCheckerX, 0, 0),
              kCheckerCells[0][0]),
      InPanel("modulated checker: clear cell", cell(kModulatedCheckerX, 1, 0), kBackground),
      InPanel("modulated checker: opaque cell", cell(kModulatedCheckerX, 1, 1),
              kCheckerCells[1][1]),
      InPanel("colour-add checker: red added", cell(kAddedCheckerX, 0, 0),
              added(kCheckerCells[0][0])),
      InPanel("colour-add checker: clear cell stays clear", cell(kAddedCheckerX, 1, 0),
              kBackground),
      InPanel("colour-add checker: red added", cell(kAddedCheckerX, 1, 1),
              added(kCheckerCells[1][1])),

      {"clip: inside the clip rectangle", clip.CentreX(), clip.y + 30, FromColour(kClipFill)},
      Background("clip: left of the clip rectangle", clip.x - 8, clip.y + 30),
      Background("clip: above the clip rectangle", clip.CentreX(), clip.y - 8),
      Background("clip: below the clip rectangle", clip.CentreX(), clip.Bottom() + 8),

      {"batch: first bar written through Batch_Open", batch.x + kBarsLeft + kBarWidth / 2, barFoot,
       FromColour(kBarColour)},
      {"batch: last bar written through Batch_Open", batch.x + lastBar, barFoot,
       FromColour(kBarColour)},
      {"batch: baseline appended by Draw_Quad", batch.CentreX(),
       batch.Bottom() - kBaselineBottom - kBaselineHeight / 2, FromColour(kBaselineColour)},
  };
}

// Two padded hex digits per channel keep colours at six digits. A line longer than 255 characters
// would be cut, not overrun the buffer.
std::string Describe(const Probe& probe, const Rgb& seen) {
  char line[256];
  snprintf(line, sizeof line, "%s at (%d, %d): expected #%02X%02X%02X, got #%02X%02X%02X",
           probe.what, probe.x, probe.y, probe.expected.r, probe.expected.g, probe.expected.b,
           seen.r, seen.g, seen.b);
  return line;
}

struct Image {
  int width = 0;
  int height = 0;
  // stb_image allocates the pixels, so its own free function must release them.
  std::unique_ptr<uint8_t, void (*)(void*)> pixels{nullptr, stbi_image_free};

  // Rows are packed without padding, three bytes a pixel: in an 800 pixel wide image, (2, 1)
  // starts at byte (800 + 2) * 3 = 2406. The caller must have loaded pixels and keep x and y
  // inside the image.
  Rgb At(int x, int y) const {
    const uint8_t* pixel = pixels.get() + (static_cast<size_t>(y) * width + x) * 3;
    return {pixel[0], pixel[1], pixel[2]};
  }
};

// Adds at most one line. Colours are counted exactly, but a pixel counts as covered only when it
// differs from the background by more than the tolerance.
void CheckPlayfield(const Image& image, std::vector<std::string>* differences) {
  std::set<uint32_t> colours;
  size_t covered = 0;
  for (int y = kPlayfield.y; y < kPlayfield.Bottom(); ++y) {
    for (int x = kPlayfield.x; x < kPlayfield.Right(); ++x) {
      Rgb seen = image.At(x, y);
      colours.insert(static_cast<uint32_t>(seen.r << 16 | seen.g << 8 | seen.b));
      if (!Near(seen, kBackgroundRgb)) ++covered;
    }
  }
  // The cast comes before the division; dividing integers would give 0 for any partial cover.
  double cover = static_cast<double>(covered) / (kPlayfield.width * kPlayfield.height);
  if (colours.size() < kLeastPlayfieldColours || cover < kLeastPlayfieldCover) {
    differences->push_back("the playfield looks empty: " + std::to_string(colours.size()) +
                           " colours, " + std::to_string(static_cast<int>(cover * 100)) +
                           "% away from the background (at least " +
                           std::to_string(static_cast<int>(kLeastPlayfieldCover * 100)) + "%)");
  }
}

}  // namespace

std::vector<std::string> CheckDemoScreenshot(const std::string& path) {
  Image image;
  int channels = 0;
  // The final 3 forces RGB output whatever the file holds, which At depends on; channels receives
  // the file's own count and is not used.
  image.pixels.reset(stbi_load(path.c_str(), &image.width, &image.height, &channels, 3));
  if (!image.pixels) return {"cannot read the screenshot " + path};
  // Probes are in screen coordinates, so a smaller image would be read past its end.
  if (image.width != kScreenWidth || image.height != kScreenHeight) {
    return {"the screenshot is " + std::to_string(image.width) + " x " +
            std::to_string(image.height) + ", not the screen's size"};
  }

  std::vector<std::string> differences;
  for (const Probe& probe : SteadyProbes()) {
    Rgb seen = image.At(probe.x, probe.y);
    if (!Near(seen, probe.expected)) differences.push_back(Describe(probe, seen));
  }
  CheckPlayfield(image, &differences);
  return differences;
}
