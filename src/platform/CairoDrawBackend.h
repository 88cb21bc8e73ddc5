// The drawing backend: cairo for paths, clips and text (FreeType faces), pixman for bitmap
// resampling (Mitchell-Netravali) and image blits, libpng for decoding. Draws into one retained
// 32-bit premultiplied image. UI thread only; one per graphics context.
#pragma once

#include "graphics/IDrawBackend.h"

#include <cairo.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

namespace dovemarch {

class CairoDrawBackend final : public IDrawBackend
{
public:
  CairoDrawBackend();
  ~CairoDrawBackend() override;

  void DrawResize(int pixelWidth, int pixelHeight) override;
  bool HasTarget() const override { return mCr != nullptr; }
  PixelImageRef GetPixels() override;
  bool WritePNG(const std::string& path) override;

  void PrepareRegion(const IRECT& region, const IRECT& base, float backingScale) override;
  void CompleteRegion() override;
  void SetTransform(const IMatrix& m) override;
  IMatrix GetTransform() const override { return mTransform; }
  void SetClipRegion(const IRECT& r) override;
  void IntersectClip(const IRECT& r) override;
  void SaveState() override;
  void RestoreState() override;

  void PathClear() override;
  void PathMoveTo(float x, float y) override;
  void PathLineTo(float x, float y) override;
  void PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2, float y2) override;
  void PathQuadraticBezierTo(float cx, float cy, float x2, float y2) override;
  void PathArcRadians(float cx, float cy, float r, double a1, double a2, bool negative) override;
  void PathNewSubPath() override;
  void PathClose() override;
  void PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options,
                  const IBlend* blend) override;
  void PathFill(const IPattern& pattern, const IFillOptions& options, const IBlend* blend) override;

  std::unique_ptr<APIFont> CreateFont(const PlatformFont& font, const FontMetrics& metrics) override;
  bool MeasureText(const APIFont& font, double emSize, const char* str, TextExtents& out) override;
  void DrawText(const APIFont& font, double emSize, const char* str, float x, float y, float angleDeg,
                const IColor& color, int alpha) override;

  std::unique_ptr<APIBitmap> DecodeBitmap(std::span<const uint8_t> data, int scale, float drawScale) override;
  std::unique_ptr<APIBitmap> ScaleBitmap(const APIBitmap& bitmap, int targetScale) override;
  void DrawBitmap(const APIBitmap& bitmap, float x, float y, const IRECT& clipTo, const IBlend* blend) override;
  void DrawImage(const PixelImageRef& image, const IRECT& dest, const IBlend* blend) override;
  void DrawPoint(const IColor& color, float x, float y, const IBlend* blend) override;

private:
  // What a path holds: axis-aligned edges only, other lines, or curves.
  enum class PathKind { Boxes, Lines, Curves };
  struct DeviceRect
  {
    int l = 0, t = 0, r = 0, b = 0;
    bool Empty() const { return r <= l || b <= t; }
  };

  void Release();
  bool EnsureContext();
  void ApplyMatrix();
  bool PointOK(float x, float y);
  void SetSource(const IPattern& pattern, const IBlend* blend);
  DeviceRect ToDevice(const IRECT& r) const;
  static DeviceRect Intersect(const DeviceRect& a, const DeviceRect& b);
  // Sets the clip within the region (images, points) and within the control's area (paths, text).
  void ClipDevice(const DeviceRect& d);
  // The control's area limited to the region's rows.
  DeviceRect RowClip() const;
  // Makes d cairo's clip, keeping the current path or dropping it.
  void ApplyClip(const DeviceRect& d, bool keepPath);
  // Before a path gains a segment: what it holds (how much of a clip it stands unchanged).
  void PathSegment(PathKind kind);
  void SegmentTo(double x, double y);
  static bool Same(const DeviceRect& a, const DeviceRect& b)
  {
    return a.l == b.l && a.t == b.t && a.r == b.r && a.b == b.b;
  }
  static bool Contains(const DeviceRect& outer, const DeviceRect& inner)
  {
    return inner.Empty() || (outer.l <= inner.l && outer.t <= inner.t && inner.r <= outer.r && inner.b <= outer.b);
  }
  // Whether the region holds the whole of the control's area (nothing drawn can fall outside it).
  bool DrawnWhole() const;
  // The device box of the user-space box x1, y1 .. x2, y2 under the current transform.
  void DeviceBounds(double x1, double y1, double x2, double y2, double& l, double& t, double& r, double& b) const;
  // Whether what paints the device box l..r x t..b can reach the region's pixels; when it can and
  // may also paint outside them, those pixels are kept first for CompleteRegion to put back.
  bool Reaches(double l, double t, double r, double b);
  // The same for the current path, grown by pad user units (half a stroke and its joins), after
  // choosing the clip it is drawn through.
  bool PathReaches(double pad, PathKind kind);
  void ChooseClip(double l, double t, double r, double b, PathKind kind);
  void KeepTiles(const DeviceRect& d);
  // Composites src scaled by (sx, sy) device pixels per source pixel with its top-left at device
  // (dx, dy), limited to area; Mitchell-Netravali unless the mapping is pixel-exact or nearest is asked.
  void Composite(pixman_image_t* src, int srcW, int srcH, double dx, double dy, double sx, double sy,
                 DeviceRect area, const IBlend* blend, bool nearest);

  cairo_surface_t* mSurface = nullptr;
  cairo_t* mCr = nullptr;
  pixman_image_t* mTarget = nullptr;
  cairo_surface_t* mMeasureSurface = nullptr;
  cairo_t* mMeasureCr = nullptr;
  cairo_font_options_t* mFontOptions = nullptr;
  int mWidth = 0;
  int mHeight = 0;
  float mScale = 1.f;
  IMatrix mTransform;
  bool mTransformOK = true;
  bool mPathOK = true;
  DeviceRect mRegion;   // pixels the current region repaints
  DeviceRect mBase;     // the area of the control being drawn
  DeviceRect mClip;     // region within the control's own clip: images and points
  DeviceRect mPathClip; // area within the control's own clip: paths with curves
  DeviceRect mApplied;  // cairo's clip now
  bool mPathEmpty = true;
  PathKind mPathKind = PathKind::Boxes;
  bool mHasPoint = false; // the current point and the subpath's start, user units
  double mPointX = 0.0, mPointY = 0.0, mStartX = 0.0, mStartY = 0.0;
  struct Saved
  {
    IMatrix transform;
    bool transformOK;
    DeviceRect clip;
    DeviceRect pathClip;
    DeviceRect applied;
  };
  // Pixels outside the region that paths of this region were about to paint, in tiles of
  // kTile x kTile at their own place in a frame-sized copy.
  static constexpr int kTile = 16;
  std::vector<uint32_t> mKept;
  std::vector<uint8_t> mTileKept;
  std::vector<int> mKeptTiles;
  int mTilesX = 0;
  std::vector<Saved> mSaved;
  // An image blit at a fractional ratio, expanded to device pixels (reused between frames).
  std::vector<uint32_t> mExpanded;
};

} // namespace dovemarch
