// The rasteriser behind IGContext's drawing interface, seen without any rasteriser headers. The
// implementation (cairo, pixman, FreeType, libpng) lives in src/platform; MakeDrawBackend() there
// creates it. UI thread only. Coordinates are UI units unless a name says "pixel".
#pragma once

#include "graphics/IGraphicsStructs.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace dovemarch {

// A view of 32-bit premultiplied ARGB pixels (native byte order, as cairo's ARGB32 and X11's
// 24/32-bit visuals store them). Does not own the pixels.
struct PixelImageRef
{
  const uint32_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0; // bytes per row
  bool IsValid() const { return data && width > 0 && height > 0 && stride >= width * 4; }
};

// A font file's bytes as found through the resource lookup (the platform font descriptor).
struct PlatformFont
{
  std::vector<uint8_t> data;
  int faceIndex = 0;
};

// Numbers read from the font's own tables when it is loaded.
struct FontMetrics
{
  int unitsPerEM = 0;
  int ascender = 0;  // 'hhea', font units, positive up
  int descender = 0; // 'hhea', font units, negative
  int lineGap = 0;
  int styleFlags = 0;
  std::string family;
  std::string style;
};

// A loaded typeface with its metrics. The font cache owns these.
class APIFont
{
public:
  explicit APIFont(const FontMetrics& m) : mMetrics(m) {}
  virtual ~APIFont() = default;
  APIFont(const APIFont&) = delete;
  APIFont& operator=(const APIFont&) = delete;
  const FontMetrics& GetMetrics() const { return mMetrics; }

private:
  FontMetrics mMetrics;
};

struct TextExtents
{
  double advance = 0.0; // UI units
  double ascent = 0.0;  // negative: upwards from the baseline
  double descent = 0.0; // positive
};

class IDrawBackend
{
public:
  virtual ~IDrawBackend() = default;

  // Drawing target. (Re)creates the retained image; its old content is discarded. Sizes <= 0 or
  // beyond the rasteriser's limit leave no target, and every drawing call then does nothing.
  virtual void DrawResize(int pixelWidth, int pixelHeight) = 0;
  virtual bool HasTarget() const = 0;
  virtual PixelImageRef GetPixels() = 0; // flushed; valid until the next DrawResize
  virtual bool WritePNG(const std::string& path) = 0;

  // Per control: device scale, identity user transform, empty path, clip to region. Paths and text
  // are rasterised as they would be were the control's whole area (base) redrawn, because cairo
  // renders an anti-aliased edge cut by a clip a shade differently; what they paint outside region
  // is put back by CompleteRegion. So a region's pixels equal those of a whole redraw.
  virtual void PrepareRegion(const IRECT& region, const IRECT& base, float backingScale) = 0;
  virtual void CompleteRegion() = 0;
  // The context's current transform, on top of the device scale. Affects points added later.
  virtual void SetTransform(const IMatrix& m) = 0;
  virtual IMatrix GetTransform() const = 0;
  virtual void SetClipRegion(const IRECT& r) = 0; // replaces the clip within the region, no anti-aliasing
  virtual void IntersectClip(const IRECT& r) = 0;
  virtual void SaveState() = 0;    // clip and transform
  virtual void RestoreState() = 0;

  virtual void PathClear() = 0;
  virtual void PathMoveTo(float x, float y) = 0;
  virtual void PathLineTo(float x, float y) = 0;
  virtual void PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2, float y2) = 0;
  virtual void PathQuadraticBezierTo(float cx, float cy, float x2, float y2) = 0;
  // Angles in radians in the rasteriser's own convention (0 along +x, positive clockwise on screen).
  virtual void PathArcRadians(float cx, float cy, float r, double a1, double a2, bool negative) = 0;
  virtual void PathNewSubPath() = 0;
  virtual void PathClose() = 0;
  virtual void PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options,
                          const IBlend* blend) = 0;
  virtual void PathFill(const IPattern& pattern, const IFillOptions& options, const IBlend* blend) = 0;

  // Fonts and text. Size is the rasteriser's em size in UI units.
  virtual std::unique_ptr<APIFont> CreateFont(const PlatformFont& font, const FontMetrics& metrics) = 0;
  virtual bool MeasureText(const APIFont& font, double emSize, const char* str, TextExtents& out) = 0;
  // Glyphs with their baseline start at (x, y); rotation in degrees about (x, y).
  virtual void DrawText(const APIFont& font, double emSize, const char* str, float x, float y, float angleDeg,
                        const IColor& color, int alpha) = 0;

  // Bitmaps.
  virtual std::unique_ptr<APIBitmap> DecodeBitmap(std::span<const uint8_t> data, int scale, float drawScale) = 0;
  // A new image of bitmap resampled for targetScale (Mitchell-Netravali filter).
  virtual std::unique_ptr<APIBitmap> ScaleBitmap(const APIBitmap& bitmap, int targetScale) = 0;
  // Draws bitmap at its natural size with its top-left at (x, y), clipped to clipTo (no anti-aliasing).
  virtual void DrawBitmap(const APIBitmap& bitmap, float x, float y, const IRECT& clipTo, const IBlend* blend) = 0;
  // Draws prepared premultiplied ARGB32 pixels stretched over dest (pixel-exact at whole-number ratios).
  virtual void DrawImage(const PixelImageRef& image, const IRECT& dest, const IBlend* blend) = 0;
  // Paints the unit square at (x, y) over whole device pixels: those whose centres it covers, the
  // same pixels an image blit gives that unit at any scale, so a picture drawn point by point and
  // the same picture blitted match exactly (fractional scales included).
  virtual void DrawPoint(const IColor& color, float x, float y, const IBlend* blend) = 0;
};

std::unique_ptr<IDrawBackend> MakeDrawBackend();

// Reads 'head', 'hhea' and 'name' of a TrueType/OpenType file; false when any is missing or broken.
bool ReadFontMetrics(const PlatformFont& font, FontMetrics& out);

} // namespace dovemarch
