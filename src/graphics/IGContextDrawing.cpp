// The drawing interface of IGContext: paths, shapes, text layout, bitmaps with their scale search,
// fonts and the process-wide resource caches. Rasterising is the backend's.
#include "graphics/IGContext.h"

#include "framework/ResourcePaths.h"
#include "graphics/IGContextCaches.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace dovemarch {

// ---- Process-wide caches ----

StaticStorage<APIBitmap>& BitmapCache()
{
  // A function-local static, built on the first call and then shared by every context of the
  // process; the font caches below follow the same pattern.
  static StaticStorage<APIBitmap> cache;
  return cache;
}

StaticStorage<APIFont>& FontCache()
{
  static StaticStorage<APIFont> cache;
  return cache;
}

StaticStorage<PlatformFont>& FontDescriptorCache()
{
  static StaticStorage<PlatformFont> cache;
  return cache;
}

void RetainResourceCaches()
{
  // Each Accessor is a temporary, so it lives for its one statement only; these retains must be
  // matched one for one by ReleaseResourceCaches.
  StaticStorage<APIBitmap>::Accessor(BitmapCache()).Retain();
  StaticStorage<APIFont>::Accessor(FontCache()).Retain();
  StaticStorage<PlatformFont>::Accessor(FontDescriptorCache()).Retain();
}

void ReleaseResourceCaches()
{
  // According to the cache header, the last release empties the caches, so pointers found in them
  // earlier must not be used after that.
  StaticStorage<APIBitmap>::Accessor(BitmapCache()).Release();
  StaticStorage<APIFont>::Accessor(FontCache()).Release();
  StaticStorage<PlatformFont>::Accessor(FontDescriptorCache()).Release();
}

namespace {

// Rejects NaN or infinite edges and inverted rects; a zero-width or zero-height rect passes. For
// example, IRECT(10, 0, 5, 4) fails because R < L.
bool ValidRect(const IRECT& r)
{
  return std::isfinite(r.L) && std::isfinite(r.T) && std::isfinite(r.R) && std::isfinite(r.B) && r.R >= r.L &&
         r.B >= r.T;
}

// Zero, negative and NaN thickness all fail, so stroking callers draw nothing for them.
bool ValidThickness(float t)
{
  return std::isfinite(t) && t > 0.f;
}

std::string ExtensionOf(const std::string& name)
{
  // Returns the text after the last dot; "a.b.png" gives "png", while a name with no dot is
  // returned whole as its own type.
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

} // namespace

// ---- Paths ----

void IGContext::PathClear()
{
  // The path calls forward to the backend, which holds the transform set through
  // PathTransformSetMatrix.
  mBackend->PathClear();
}

void IGContext::PathMoveTo(float x, float y)
{
  mBackend->PathMoveTo(x, y);
}

void IGContext::PathLineTo(float x, float y)
{
  mBackend->PathLineTo(x, y);
}

void IGContext::PathQuadraticBezierTo(float cx, float cy, float x2, float y2)
{
  mBackend->PathQuadraticBezierTo(cx, cy, x2, y2);
}

void IGContext::PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2, float y2)
{
  mBackend->PathCubicBezierTo(c1x, c1y, c2x, c2y, x2, y2);
}

void IGContext::PathArc(float cx, float cy, float r, float a1, float a2, EWinding winding)
{
  constexpr double kDegToRad = std::numbers::pi / 180.0;
  // A negative or non-finite radius adds nothing to the path; a zero radius still passes.
  if (!std::isfinite(r) || r < 0.f)
    return;
  // A sweep of 360 degrees or more in either direction draws the whole circle, whatever a1 and the
  // winding are; DrawCircle passes 0 and 360 to get here.
  if (std::fabs(a2 - a1) >= 360.f)
  {
    // A whole turn is its own closed contour, clockwise from 12 o'clock.
    mBackend->PathNewSubPath();
    // Minus pi/2 is 12 o'clock in the rasteriser's angles, which run from +x; the last argument is
    // the same direction flag that the general case passes as sweep < 0.
    mBackend->PathArcRadians(cx, cy, r, -std::numbers::pi / 2.0, 1.5 * std::numbers::pi, false);
    mBackend->PathClose();
    return;
  }
  // The subtraction is done in double; inf minus inf gives NaN, which the finite check then
  // rejects.
  double sweep = static_cast<double>(a2) - static_cast<double>(a1);
  if (!std::isfinite(sweep))
    return;
  // Since |sweep| < 360 here, one step normalises it. For CW, a1 = 350 and a2 = 10 give -340, then
  // 20: a short clockwise arc through 12 o'clock. For CCW the sweep lands in (-360, 0], and zero
  // stays zero.
  if (winding == EWinding::CW)
    while (sweep < 0.0)
      sweep += 360.0;
  else
    while (sweep > 0.0)
      sweep -= 360.0;
  // 0 degrees points up here and along +x in the rasteriser; both grow clockwise on screen.
  const double start = (static_cast<double>(a1) - 90.0) * kDegToRad;
  // Worked example: a1 = 90 (3 o'clock) gives start 0 rad, the +x axis. The flag is true only for
  // a negative (counterclockwise) sweep.
  mBackend->PathArcRadians(cx, cy, r, start, start + sweep * kDegToRad, sweep < 0.0);
}

void IGContext::PathClose()
{
  mBackend->PathClose();
}

void IGContext::PathRect(const IRECT& r)
{
  mBackend->PathMoveTo(r.L, r.T);
  mBackend->PathLineTo(r.R, r.T);
  mBackend->PathLineTo(r.R, r.B);
  mBackend->PathLineTo(r.L, r.B);
  mBackend->PathClose();
}

void IGContext::PathRoundRect(const IRECT& r, float tl, float tr, float br, float bl)
{
  // Only when all four radii are zero or negative is the path a plain rectangle; a negative radius
  // among positive ones adds no arc for its corner.
  if (tl <= 0.f && tr <= 0.f && br <= 0.f && bl <= 0.f)
  {
    PathRect(r);
    return;
  }
  // Starts on the left edge where the top-left arc begins. The arcs run clockwise corner by
  // corner; with tl = 5 the first goes from (L, T+5) at 9 o'clock to (L+5, T) at 12.
  PathMoveTo(r.L, r.T + tl);
  PathArc(r.L + tl, r.T + tl, tl, 270.f, 360.f);
  PathArc(r.R - tr, r.T + tr, tr, 0.f, 90.f);
  PathArc(r.R - br, r.B - br, br, 90.f, 180.f);
  PathArc(r.L + bl, r.B - bl, bl, 180.f, 270.f);
  PathClose();
}

void IGContext::PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options,
                           const IBlend* blend)
{
  mBackend->PathStroke(pattern, thickness, options, blend);
}

void IGContext::PathFill(const IPattern& pattern, const IFillOptions& options, const IBlend* blend)
{
  mBackend->PathFill(pattern, options, blend);
}

void IGContext::PathTransformSetMatrix(const IMatrix& m)
{
  // mTransform mirrors the backend's matrix, so that Save, Translate, Scale and OutsideRegion can
  // read it without asking the backend.
  mTransform = m;
  mBackend->SetTransform(m);
}

void IGContext::PathTransformSave()
{
  // Only records the matrix; the backend transform is left unchanged.
  mTransformStack.push_back(mTransform);
}

void IGContext::PathTransformRestore()
{
  // A restore with nothing saved does nothing, leaving the current transform in place.
  if (mTransformStack.empty())
    return;
  PathTransformSetMatrix(mTransformStack.back());
  mTransformStack.pop_back();
}

void IGContext::PathTransformReset()
{
  // Drops every saved transform as well as setting the identity matrix.
  mTransformStack.clear();
  PathTransformSetMatrix(IMatrix());
}

void IGContext::PathTransformTranslate(float x, float y)
{
  // Composes onto the current matrix, so call order matters; PathEllipse translates first, then
  // scales about the moved origin.
  IMatrix m = mTransform;
  m.Translate(x, y);
  PathTransformSetMatrix(m);
}

void IGContext::PathTransformScale(float x, float y)
{
  IMatrix m = mTransform;
  m.Scale(x, y);
  PathTransformSetMatrix(m);
}

void IGContext::SetClipRegion(const IRECT& r)
{
  mClipRECT = r;
  // The backend keeps the control within the region this frame redraws: pixels beyond it belong
  // to controls that are not being drawn again. The region itself (a clip put back as
  // GetClipRegion gave it) stands for no clip of the control's own, as when it is drawn whole.
  mBackend->SetClipRegion(!mRegionRECT.IsEmpty() && r == mRegionRECT ? mBaseRECT : r);
}

// ---- Shapes ----

void IGContext::DrawPoint(const IColor& color, float x, float y, const IBlend* blend)
{
  // At whole scales exactly FillRect of the unit square; at fractional ones whole device pixels, as a
  // blit of the same pixels gives, instead of blended seams between neighbouring points.
  if (!ValidRect(IRECT(x, y, x + 1.f, y + 1.f)))
    return;
  // The validity test fails only when x or y is non-finite.
  mBackend->DrawPoint(color, x, y, blend);
}

bool IGContext::OutsideRegion(float l, float t, float r, float b, float reach) const
{
  // The skip test compares untransformed units, so it is made only under the identity transform;
  // any scale or offset, or an empty region outside a frame, gives false and the shape is drawn.
  const IMatrix& m = mTransform;
  if (mRegionRECT.IsEmpty() || m.mXX != 1.0 || m.mYX != 0.0 || m.mXY != 0.0 || m.mYY != 1.0 || m.mTX != 0.0 ||
      m.mTY != 0.0)
    return false;
  // Anti-aliasing reaches a device pixel further, at most one unit.
  reach += 2.f;
  // Example: with region L = 100, a 2-unit line ending at r = 97 has reach 1 + 2 = 3, and 97 + 3
  // <= 100, so it is skipped; ending at 97.5 it is drawn.
  return r + reach <= mRegionRECT.L || l - reach >= mRegionRECT.R || b + reach <= mRegionRECT.T ||
         t - reach >= mRegionRECT.B;
}

void IGContext::DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend,
                         float thickness)
{
  if (!ValidThickness(thickness))
    return;
  // The path is cleared before the skip test, so a skipped shape leaves an empty path rather than
  // the previous shape's.
  PathClear();
  // A frame that repaints a few regions skips what cannot reach them (most of a long mod list).
  if (OutsideRegion(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), thickness * 0.5f))
    return;
  PathMoveTo(x1, y1);
  PathLineTo(x2, y2);
  PathStroke(IPattern(color), thickness, IStrokeOptions(), blend);
}

void IGContext::DrawHorizontalLine(const IColor& color, float y, float x1, float x2, const IBlend* blend,
                                   float thickness)
{
  // A wrapper that passes one y for both ends.
  DrawLine(color, x1, y, x2, y, blend, thickness);
}

void IGContext::DrawVerticalLine(const IColor& color, float x, float y1, float y2, const IBlend* blend,
                                 float thickness)
{
  DrawLine(color, x, y1, x, y2, blend, thickness);
}

void IGContext::DrawHorizontalLine(const IColor& color, const IRECT& bounds, float f, const IBlend* blend,
                                   float thickness)
{
  if (!ValidRect(bounds))
    return;
  // f is a fraction up from the bottom; NaN becomes 0, the bottom edge. With T = 0, B = 100 and f
  // = 0.25, y = 75.
  f = std::clamp(std::isfinite(f) ? f : 0.f, 0.f, 1.f);
  const float y = bounds.B - f * bounds.H();
  DrawLine(color, bounds.L, y, bounds.R, y, blend, thickness);
}

void IGContext::DrawVerticalLine(const IColor& color, const IRECT& bounds, float f, const IBlend* blend,
                                 float thickness)
{
  if (!ValidRect(bounds))
    return;
  f = std::clamp(std::isfinite(f) ? f : 0.f, 0.f, 1.f);
  // Measured from the left and truncated to whole units: W = 10 and f = 0.37 give x = L + 3. The
  // horizontal variant does not truncate.
  const float x = bounds.L + std::trunc(bounds.W() * f);
  DrawLine(color, x, bounds.T, x, bounds.B, blend, thickness);
}

void IGContext::DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend, float thickness)
{
  if (!ValidRect(bounds) || !ValidThickness(thickness))
    return;
  PathClear();
  // A stroke reaches half its thickness beyond the bounds on each side.
  if (OutsideRegion(bounds.L, bounds.T, bounds.R, bounds.B, thickness * 0.5f))
    return;
  PathRect(bounds);
  PathStroke(IPattern(color), thickness, IStrokeOptions(), blend);
}

void IGContext::FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend)
{
  if (!ValidRect(bounds))
    return;
  PathClear();
  // A fill has no stroke reach, though OutsideRegion still adds its own margin.
  if (OutsideRegion(bounds.L, bounds.T, bounds.R, bounds.B, 0.f))
    return;
  PathRect(bounds);
  PathFill(IPattern(color), IFillOptions(), blend);
}

void IGContext::DrawRoundRect(const IColor& color, const IRECT& bounds, float cr, const IBlend* blend,
                              float thickness)
{
  // Round rects have no region skip; the radius is used as given for all four corners.
  if (!ValidRect(bounds) || !ValidThickness(thickness) || !std::isfinite(cr))
    return;
  PathClear();
  PathRoundRect(bounds, cr, cr, cr, cr);
  PathStroke(IPattern(color), thickness, IStrokeOptions(), blend);
}

void IGContext::FillRoundRect(const IColor& color, const IRECT& bounds, float cr, const IBlend* blend)
{
  if (!ValidRect(bounds) || !std::isfinite(cr))
    return;
  PathClear();
  PathRoundRect(bounds, cr, cr, cr, cr);
  PathFill(IPattern(color), IFillOptions(), blend);
}

void IGContext::DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend, float thickness)
{
  // !(r > 0) also rejects a NaN radius, which r <= 0 would let through.
  if (!(r > 0.f) || !ValidThickness(thickness))
    return;
  PathClear();
  if (OutsideRegion(cx - r, cy - r, cx + r, cy + r, thickness * 0.5f))
    return;
  // Going from 0 to 360 takes PathArc's whole-turn branch: one closed contour from 12 o'clock.
  PathArc(cx, cy, r, 0.f, 360.f);
  PathStroke(IPattern(color), thickness, IStrokeOptions(), blend);
}

void IGContext::FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend)
{
  if (!(r > 0.f))
    return;
  PathClear();
  if (OutsideRegion(cx - r, cy - r, cx + r, cy + r, 0.f))
    return;
  PathArc(cx, cy, r, 0.f, 360.f);
  PathFill(IPattern(color), IFillOptions(), blend);
}

namespace {

// The radii are half the width and height; a rect that is zero in either dimension fails, so flat
// ellipses draw nothing. For example, (0,0,40,20) gives rx = 20 and ry = 10.
bool EllipseRadii(const IRECT& r, float& rx, float& ry)
{
  rx = r.W() * 0.5f;
  ry = r.H() * 0.5f;
  return std::isfinite(rx) && std::isfinite(ry) && rx > 0.f && ry > 0.f;
}

} // namespace

void IGContext::PathEllipse(const IRECT& bounds, float rx, float ry)
{
  // Unlike the other shapes, this clears the path itself, so DrawEllipse and FillEllipse don't
  // have to.
  PathClear();
  // Maps the unit circle onto the ellipse: (0,-1) becomes (centreX, centreY - ry). Points are
  // mapped as they are added, so the shape survives the restore that puts the caller's transform
  // back.
  PathTransformSave();
  PathTransformTranslate(bounds.CenterX(), bounds.CenterY());
  PathTransformScale(rx, ry);
  // Moves to the top of the unit circle, where the whole-turn arc starts.
  PathMoveTo(0.f, -1.f);
  PathArc(0.f, 0.f, 1.f, 0.f, 360.f);
  PathTransformRestore();
}

void IGContext::DrawEllipse(const IColor& color, const IRECT& bounds, const IBlend* blend, float thickness)
{
  float rx = 0.f, ry = 0.f;
  if (!EllipseRadii(bounds, rx, ry) || !ValidThickness(thickness))
    return;
  PathEllipse(bounds, rx, ry);
  PathStroke(IPattern(color), thickness, IStrokeOptions(), blend);
}

void IGContext::FillEllipse(const IColor& color, const IRECT& bounds, const IBlend* blend)
{
  float rx = 0.f, ry = 0.f;
  if (!EllipseRadii(bounds, rx, ry))
    return;
  PathEllipse(bounds, rx, ry);
  PathFill(IPattern(color), IFillOptions(), blend);
}

void IGContext::DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2, const IBlend* blend,
                        float thickness)
{
  if (!(r > 0.f) || !ValidThickness(thickness))
    return;
  PathClear();
  if (OutsideRegion(cx - r, cy - r, cx + r, cy + r, thickness * 0.5f))
    return;
  // Always clockwise, so a2 < a1 goes the long way round; a1 = 90 and a2 = 0 sweep 270 degrees.
  PathArc(cx, cy, r, a1, a2, EWinding::CW);
  PathStroke(IPattern(color), thickness, IStrokeOptions(), blend);
}

void IGContext::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                             const IBlend* blend)
{
  // Triangles get no validation and no region skip; every coordinate is passed on.
  PathClear();
  PathMoveTo(x1, y1);
  PathLineTo(x2, y2);
  PathLineTo(x3, y3);
  PathClose();
  PathFill(IPattern(color), IFillOptions(), blend);
}

void IGContext::DrawTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                             const IBlend* blend, float thickness)
{
  if (!ValidThickness(thickness))
    return;
  PathClear();
  PathMoveTo(x1, y1);
  PathLineTo(x2, y2);
  PathLineTo(x3, y3);
  PathClose();
  PathStroke(IPattern(color), thickness, IStrokeOptions(), blend);
}

// ---- Text ----

struct IGContext::TextLayout
{
  // Borrowed from FontCache, which owns it.
  const APIFont* font = nullptr;
  double emSize = 0.0;
  double x = 0.0;
  double y = 0.0;
  // Filled by the backend; advance, ascent and descent place the text below.
  TextExtents extents;
};

bool IGContext::LayoutText(const IText& text, const char* str, const IRECT& bounds, TextLayout& out)
{
  // A null or empty string, or a size that is not positive or not finite, gives false: DrawText
  // draws nothing and MeasureText returns empty bounds.
  if (!str || !*str || !(text.mSize > 0.f) || !std::isfinite(text.mSize))
    return false;
  // One byte longer than the field and zero-filled, so a full-length name still ends in a
  // terminator.
  char fontID[sizeof(text.mFont) + 1] = {};
  std::memcpy(fontID, text.mFont, sizeof(text.mFont)); // tolerate a style without a terminator
  {
    // Fonts stay loaded while any context exists, so the pointer outlives the lock.
    StaticStorage<APIFont>::Accessor fonts(FontCache());
    // Looked up at scale 1.0, the key LoadFont stores fonts under.
    out.font = fonts.Find(fontID, 1.0);
  }
  if (!out.font)
    return false;
  const FontMetrics& m = out.font->GetMetrics();
  // Rejecting a non-positive height or units-per-em before dividing keeps emSize finite.
  const double height = static_cast<double>(m.ascender) - static_cast<double>(m.descender);
  if (height <= 0.0 || m.unitsPerEM <= 0)
    return false;
  // mSize is taken as the ascender-to-descender height. With mSize 12, unitsPerEM 1000, ascender
  // 800 and descender -200, emSize is 12; with 900 and -300 it is 10.
  out.emSize = static_cast<double>(text.mSize) * m.unitsPerEM / height;
  if (!mBackend->MeasureText(*out.font, out.emSize, str, out.extents))
    return false;
  const double w = out.extents.advance;
  // Any alignment other than Left or Right centres the text horizontally.
  switch (text.mAlign)
  {
    case ETextAlign::Left: out.x = bounds.L; break;
    case ETextAlign::Right: out.x = bounds.R - w; break;
    default: out.x = (static_cast<double>(bounds.L) + bounds.R) / 2.0 - w / 2.0; break;
  }
  switch (text.mVAlign)
  {
    // y is the baseline handed to the backend. For the centred case with T = 0, B = 20 and size
    // 12, y = 10 - descent + 6.
    case ETextVAlign::Top: out.y = bounds.T - out.extents.ascent; break;
    case ETextVAlign::Bottom: out.y = bounds.B - out.extents.descent; break;
    default:
      out.y = (static_cast<double>(bounds.T) + bounds.B) / 2.0 - out.extents.descent + text.mSize / 2.0;
      break;
  }
  return true;
}

void IGContext::DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend)
{
  // Nothing is drawn when the layout fails, for example when no font with that ID is loaded.
  TextLayout layout;
  if (!LayoutText(text, str, bounds, layout))
    return;
  // The blend's weight scales the glyph alpha; its method does not apply to text.
  const int alpha = BlendedAlpha(text.mFGColor.A, blend);
  mBackend->DrawText(*layout.font, layout.emSize, str, static_cast<float>(layout.x), static_cast<float>(layout.y),
                     text.mAngle, text.mFGColor, alpha);
}

void IGContext::DrawText(const IText& text, const char* str, float x, float y, const IBlend* blend)
{
  // A zero-size rect at (x, y), so alignment is relative to the point: Left starts at x, and
  // centred text is centred on it.
  DrawText(text, str, IRECT(x, y, x, y), blend);
}

float IGContext::MeasureText(const IText& text, const char* str, IRECT& bounds)
{
  TextLayout layout;
  if (!LayoutText(text, str, bounds, layout))
  {
    // On failure the bounds become empty and the width returned is 0.
    bounds = IRECT();
    return 0.f;
  }
  // The top reverses the Top case: with Top alignment it equals bounds.T. The width is the advance
  // and the height is mSize; the input bounds serve only for alignment before being overwritten.
  const double top = layout.y + layout.extents.ascent;
  bounds = IRECT(static_cast<float>(layout.x), static_cast<float>(top),
                 static_cast<float>(layout.x + layout.extents.advance), static_cast<float>(top + text.mSize));
  return static_cast<float>(layout.extents.advance);
}

// ---- Bitmaps ----

bool IGContext::BitmapExtSupported(const char* ext)
{
  if (!ext)
    return false;
  // Matched as lowercase substrings, so "PNG" and "JPEG" both pass.
  std::string lower(ext);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("png") != std::string::npos || lower.find("jpg") != std::string::npos ||
         lower.find("jpeg") != std::string::npos;
}

std::vector<int> IGContext::ScaleSearchOrder(int target) const
{
  // The target scale comes first, then the rest; targets 1 and 2 try the larger 3 before the
  // smaller one, and a target of 4 gives {4, 3, 2, 1}.
  switch (target)
  {
    case 1: return {1, 3, 2};
    case 2: return {2, 3, 1};
    case 3: return {3, 2, 1};
    default: return {target, 3, 2, 1};
  }
}

bool IGContext::SearchImageResource(const std::string& name, int targetScale, int& sourceScale,
                                    std::string& located)
{
  const size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  const std::string type = ExtensionOf(name);
  for (int s : ScaleSearchOrder(targetScale))
  {
    std::string candidate = name;
    if (s != 1)
    {
      char buf[64];
      std::snprintf(buf, sizeof(buf), "@%dx", s);
      candidate = base + buf + ext;
    }
    // The first scale found wins, and sourceScale reports which one it was.
    if (LocateResource(candidate.c_str(), type.c_str(), located, GetBundleID(), nullptr,
                       mSharedResourcesSubPath.c_str()))
    {
      sourceScale = s;
      return true;
    }
  }
  return false;
}

std::unique_ptr<APIBitmap> IGContext::LoadAPIBitmap(const std::string& located, int scale)
{
  std::vector<uint8_t> bytes;
  // A failed read returns null; the bytes are decoded at the scale given.
  if (!ReadResource(located, bytes))
    return nullptr;
  return mBackend->DecodeBitmap(bytes, scale, 1.f);
}

IBitmap IGContext::LoadBitmap(const char* name, int nStates, bool framesAreHorizontal, int targetScale)
{
  if (!name || !*name)
    return IBitmap();
  // By default the target is the ceiling of the backing pixel scale, at least 1: a screen scale of
  // 2 times a draw scale of 1.25 gives 2.5, so 3.
  if (targetScale <= 0)
    targetScale = std::max(1, static_cast<int>(std::ceil(GetBackingPixelScale())));

  // The Accessor stays held for the rest of the call, so every lookup and add below goes through
  // it.
  StaticStorage<APIBitmap>::Accessor cache(BitmapCache());
  // The cache is keyed by name and scale; a hit returns the shared image without touching any
  // file.
  if (APIBitmap* cached = cache.Find(name, targetScale))
    return IBitmap(cached, nStates, framesAreHorizontal, name);

  const std::string fileName(name);
  if (!BitmapExtSupported(ExtensionOf(fileName).c_str()))
    return IBitmap();

  int sourceScale = 0;
  std::string located;
  if (!SearchImageResource(fileName, targetScale, sourceScale, located))
  {
    // With no file at any scale, an image of the same name cached at another scale (one added by
    // ScaleBitmap, say) is rescaled and cached under the target.
    for (int s : ScaleSearchOrder(targetScale))
      if (APIBitmap* source = cache.Find(name, s))
      {
        std::unique_ptr<APIBitmap> scaled = mBackend->ScaleBitmap(*source, targetScale);
        if (!scaled)
          return IBitmap();
        APIBitmap* raw = scaled.get();
        cache.Add(std::move(scaled), name, targetScale);
        return IBitmap(raw, nStates, framesAreHorizontal, name);
      }
    return IBitmap();
  }

  // When the file's scale matches, it is decoded and cached under the target scale.
  if (sourceScale == targetScale)
  {
    std::unique_ptr<APIBitmap> decoded = LoadAPIBitmap(located, sourceScale);
    if (!decoded)
      return IBitmap();
    APIBitmap* raw = decoded.get();
    cache.Add(std::move(decoded), name, targetScale);
    return IBitmap(raw, nStates, framesAreHorizontal, name);
  }

  // If the source is already cached at sourceScale it is reused; otherwise it is decoded into
  // uncached, which is not cached and is freed on return, leaving only the scaled result in the
  // cache.
  std::unique_ptr<APIBitmap> uncached;
  const APIBitmap* source = cache.Find(name, sourceScale);
  if (!source)
  {
    uncached = LoadAPIBitmap(located, sourceScale);
    source = uncached.get();
  }
  if (!source)
    return IBitmap();
  std::unique_ptr<APIBitmap> scaled = mBackend->ScaleBitmap(*source, targetScale);
  if (!scaled)
    return IBitmap();
  APIBitmap* raw = scaled.get();
  cache.Add(std::move(scaled), name, targetScale);
  return IBitmap(raw, nStates, framesAreHorizontal, name);
}

IBitmap IGContext::GetScaledBitmap(const IBitmap& src)
{
  // Only bitmaps with a resource name can be reloaded; LoadBitmap returns the cached copy when the
  // current target scale is already there.
  if (src.GetResourceName().empty())
    return IBitmap();
  const int target = std::max(1, static_cast<int>(std::ceil(GetBackingPixelScale())));
  return LoadBitmap(src.GetResourceName().c_str(), src.N(), src.GetFramesAreHorizontal(), target);
}

IBitmap IGContext::ScaleBitmap(const IBitmap& src, const char* name, int targetScale)
{
  // The result is cached under the caller's name and scale, so a later LoadBitmap with both finds
  // it.
  if (!src.IsValid() || !name || targetScale < 1)
    return IBitmap();
  std::unique_ptr<APIBitmap> scaled = mBackend->ScaleBitmap(*src.GetAPIBitmap(), targetScale);
  if (!scaled)
    return IBitmap();
  APIBitmap* raw = scaled.get();
  StaticStorage<APIBitmap>::Accessor(BitmapCache()).Add(std::move(scaled), name, targetScale);
  return IBitmap(raw, src.N(), src.GetFramesAreHorizontal(), name);
}

void IGContext::RetainBitmap(const IBitmap& bitmap, const char* name)
{
  // Every backend image this context hands out already lives in the cache, which owns it; a
  // handle cannot transfer ownership, so retaining an image the cache does not hold is refused.
  (void)bitmap;
  (void)name;
}

void IGContext::ReleaseBitmap(const IBitmap& bitmap)
{
  if (!bitmap.IsValid())
    return;
  StaticStorage<APIBitmap>::Accessor(BitmapCache()).Remove(bitmap.GetAPIBitmap());
}

void IGContext::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame, const IBlend* blend)
{
  if (!bitmap.IsValid() || !ValidRect(bounds))
    return;
  // frame is 1-based and clamped to 1..N, and an N of 0 or less counts as 1. Horizontal strip with
  // W 300, N 3, frame 2: offX = 100.
  const int n = std::max(1, bitmap.N());
  const int f = std::clamp(frame, 1, n);
  int offX = 0;
  int offY = 0;
  if (f > 1)
  {
    if (bitmap.GetFramesAreHorizontal())
      offX = (f - 1) * bitmap.W() / n;
    else
      offY = (f - 1) * bitmap.H() / n;
  }
  // The image origin is shifted back by the offset so the selected frame lands at the top-left of
  // bounds.
  mBackend->DrawBitmap(*bitmap.GetAPIBitmap(), bounds.L - static_cast<float>(offX),
                       bounds.T - static_cast<float>(offY), bounds, blend);
}

void IGContext::DrawImage(const PixelImageRef& image, const IRECT& dest, const IBlend* blend)
{
  // A zero-size destination draws nothing, although ValidRect alone would accept it.
  if (!image.IsValid() || !ValidRect(dest) || dest.W() <= 0.f || dest.H() <= 0.f)
    return;
  mBackend->DrawImage(image, dest, blend);
}

// ---- Fonts ----

std::unique_ptr<PlatformFont> IGContext::LoadPlatformFont(const char*, const char* fileName)
{
  // The font ID is not used here; the located file is read whole, and an empty file counts as
  // failure.
  if (!fileName || !*fileName)
    return nullptr;
  std::string located;
  const std::string type = ExtensionOf(fileName);
  if (!LocateResource(fileName, type.c_str(), located, GetBundleID(), nullptr, mSharedResourcesSubPath.c_str()))
    return nullptr;
  auto font = std::make_unique<PlatformFont>();
  if (!ReadResource(located, font->data) || font->data.empty())
    return nullptr;
  return font;
}

bool IGContext::LoadFont(const char* fontID, const char* fileName)
{
  // An ID that is already loaded returns true without reading the file, so a second call with
  // another file keeps the first font.
  if (!fontID || !*fontID || !fileName || !*fileName)
    return false;
  StaticStorage<APIFont>::Accessor fonts(FontCache());
  if (fonts.Find(fontID, 1.0))
    return true;
  std::unique_ptr<PlatformFont> platformFont = LoadPlatformFont(fontID, fileName);
  if (!platformFont)
    return false;
  FontMetrics metrics;
  // The metrics are parsed before the backend font is made; LayoutText depends on the ascender,
  // descender and units per em.
  if (!ReadFontMetrics(*platformFont, metrics))
    return false;
  std::unique_ptr<APIFont> font = mBackend->CreateFont(*platformFont, metrics);
  if (!font)
    return false;
  fonts.Add(std::move(font), fontID, 1.0);
  // The platform font's data is kept under the same ID unless one is there already; the fonts
  // Accessor is still held at this point.
  StaticStorage<PlatformFont>::Accessor descriptors(FontDescriptorCache());
  if (!descriptors.Find(fontID, 1.0))
    descriptors.Add(std::move(platformFont), fontID, 1.0);
  return true;
}

} // namespace dovemarch
