/*
 * Draws the editor's controls into one ARGB32 image, with cairo for paths and text and pixman for
 * bitmaps, and loads PNG images and fonts through libpng and FreeType. DrawResize creates the
 * target; each control is then drawn between PrepareRegion, which sets its region and base
 * rectangle, and CompleteRegion, which puts back pixels that drawing changed outside the region.
 * So that a partial redraw matches a whole one, each path or text gets a clip that cuts it without
 * changing how it rasterises, and tiles it may touch beyond the region are first saved by
 * KeepTiles. The context, the clip rectangles and the saved-state stack are shared by every call.
 */
#include "platform/CairoDrawBackend.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_SFNT_NAMES_H
#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <numbers>

namespace dovemarch {

// libpng writes B, G, R, A bytes; read as a little-endian 32-bit word that is the ARGB value cairo
// and pixman expect.
static_assert(std::endian::native == std::endian::little, "PNG rows are decoded as BGRA bytes = native ARGB32");

namespace {

// cairo and pixman refuse larger images.
constexpr int kMaxPixels = 32767;

// FreeType's library keeps per-driver face lists; creating and freeing faces is serialised here so
// editors on different threads (and cairo releasing faces) never touch those lists at once.
std::mutex& FreeTypeMutex()
{
  static std::mutex m;
  return m;
}

FT_Library SharedFreeType()
{
  // One library for the process, created once and kept: faces handed to cairo may be released
  // by cairo's own caches after the last editor is gone, and they need the library alive.
  static FT_Library library = nullptr;
  static std::once_flag once;
  // A failed init leaves the library null for the whole process, and every font call then fails.
  std::call_once(once, [] {
    if (FT_Init_FreeType(&library) != 0)
      library = nullptr;
  });
  return library;
}

class CairoBitmap final : public APIBitmap
{
public:
  // Takes over the surface, which the destructor destroys.
  CairoBitmap(cairo_surface_t* surface, int scale, float drawScale)
    : APIBitmap(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface), scale, drawScale),
      mSurface(surface)
  {
    // Flushed first so pixman sees any drawing cairo still holds.
    cairo_surface_flush(surface);
    // The pixman image points into the surface's own pixels; Valid reports a failed creation.
    mImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, GetWidth(), GetHeight(),
                                      reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)),
                                      cairo_image_surface_get_stride(surface));
  }
  ~CairoBitmap() override
  {
    if (mImage)
      pixman_image_unref(mImage);
    // The image that points into the surface's pixels goes first.
    cairo_surface_destroy(mSurface);
  }
  pixman_image_t* Image() const { return mImage; }
  bool Valid() const { return mImage != nullptr; }
  // A fresh image over the same pixels, so drawing can set its own transform and filter without
  // touching a picture other editors share. The caller unrefs it.
  pixman_image_t* NewView() const
  {
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, GetWidth(), GetHeight(), pixman_image_get_data(mImage),
                                    pixman_image_get_stride(mImage));
  }

private:
  cairo_surface_t* mSurface;
  pixman_image_t* mImage = nullptr;
};

// Owns the font bytes and the FreeType face; freed by cairo when its last reference to the face goes.
struct FaceHolder
{
  // FreeType reads a memory face from these bytes in place, so they live as long as the face.
  std::vector<uint8_t> data;
  FT_Face face = nullptr;
};

// Only the key's address identifies the user data.
cairo_user_data_key_t kFaceHolderKey;

// Cairo calls this when its last reference to the face goes; CreateFont calls it directly when
// setup fails.
void DestroyFaceHolder(void* p)
{
  auto* holder = static_cast<FaceHolder*>(p);
  if (holder->face)
  {
    // Freeing a face edits the library's face lists, so it takes the same lock as creation.
    std::lock_guard<std::mutex> lock(FreeTypeMutex());
    FT_Done_Face(holder->face);
  }
  delete holder;
}

class CairoFont final : public APIFont
{
public:
  CairoFont(const FontMetrics& m, cairo_font_face_t* face) : APIFont(m), mFace(face) {}
  ~CairoFont() override { cairo_font_face_destroy(mFace); }
  cairo_font_face_t* Face() const { return mFace; }

private:
  cairo_font_face_t* mFace;
};

// Checks lead bytes and continuation counts: é as C3 A9 passes, a stray A9 or the overlong leads
// C0 and C1 fail. A string ending mid-sequence hits its terminating zero, which fails the
// continuation test, so the scan never passes the end.
bool ValidUTF8(const char* s)
{
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p)
  {
    int n = 0;
    if (*p < 0x80)
      n = 0;
    else if ((*p & 0xE0) == 0xC0 && *p >= 0xC2)
      n = 1;
    else if ((*p & 0xF0) == 0xE0)
      n = 2;
    else if ((*p & 0xF8) == 0xF0 && *p <= 0xF4)
      n = 3;
    else
      return false;
    ++p;
    for (int i = 0; i < n; ++i, ++p)
      if ((*p & 0xC0) != 0x80)
        return false;
  }
  return true;
}

cairo_operator_t CairoOperator(const IBlend* blend)
{
  if (!blend)
    return CAIRO_OPERATOR_OVER;
  // Methods 0 to 9 map in order; any other value clears.
  switch (static_cast<int>(blend->method))
  {
    case 0: return CAIRO_OPERATOR_OVER;
    case 1: return CAIRO_OPERATOR_IN;
    case 2: return CAIRO_OPERATOR_OUT;
    case 3: return CAIRO_OPERATOR_ATOP;
    case 4: return CAIRO_OPERATOR_DEST_OVER;
    case 5: return CAIRO_OPERATOR_DEST_IN;
    case 6: return CAIRO_OPERATOR_DEST_OUT;
    case 7: return CAIRO_OPERATOR_DEST_ATOP;
    case 8: return CAIRO_OPERATOR_ADD;
    case 9: return CAIRO_OPERATOR_XOR;
    default: return CAIRO_OPERATOR_CLEAR;
  }
}

// The first device pixel whose centre lies past a unit edge at `edge` device pixels. A unit covers
// the pixels from the first past its leading edge to the first past its trailing edge, so neighbouring
// units share no pixel and leave none out; points and image blits use this one rule.
int FirstPixelPast(double edge)
{
  // Pixel p's centre is p + 0.5. Edge 3.5 gives 4 (pixel 3's centre is not past it), edge 3.2
  // gives 3; so a unit from 1.2 to 3.2 covers pixels 1 and 2. The clamp keeps the int conversion
  // in range.
  return static_cast<int>(std::clamp(std::floor(edge - 0.5) + 1.0, -1.0, static_cast<double>(kMaxPixels) + 1.0));
}

pixman_op_t PixmanOperator(const IBlend* blend)
{
  if (!blend)
    return PIXMAN_OP_OVER;
  // Same method order as CairoOperator, so a blend means the same for paths and images; the
  // destination operators are pixman's reverse ones.
  switch (static_cast<int>(blend->method))
  {
    case 0: return PIXMAN_OP_OVER;
    case 1: return PIXMAN_OP_IN;
    case 2: return PIXMAN_OP_OUT;
    case 3: return PIXMAN_OP_ATOP;
    case 4: return PIXMAN_OP_OVER_REVERSE;
    case 5: return PIXMAN_OP_IN_REVERSE;
    case 6: return PIXMAN_OP_OUT_REVERSE;
    case 7: return PIXMAN_OP_ATOP_REVERSE;
    case 8: return PIXMAN_OP_ADD;
    case 9: return PIXMAN_OP_XOR;
    default: return PIXMAN_OP_CLEAR;
  }
}

bool Finite(double v)
{
  return std::isfinite(v);
}

} // namespace

std::unique_ptr<IDrawBackend> MakeDrawBackend()
{
  return std::make_unique<CairoDrawBackend>();
}

CairoDrawBackend::CairoDrawBackend()
{
  // A 1x1 context lets MeasureText work before any target exists.
  mMeasureSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  mMeasureCr = cairo_create(mMeasureSurface);
  mFontOptions = cairo_font_options_create();
  // Both contexts share these options, so measured advances match drawn glyphs; unhinted metrics
  // keep advances fractional.
  cairo_font_options_set_antialias(mFontOptions, CAIRO_ANTIALIAS_SUBPIXEL);
  cairo_font_options_set_subpixel_order(mFontOptions, CAIRO_SUBPIXEL_ORDER_RGB);
  cairo_font_options_set_hint_style(mFontOptions, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(mFontOptions, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(mMeasureCr, mFontOptions);
}

CairoDrawBackend::~CairoDrawBackend()
{
  Release();
  cairo_destroy(mMeasureCr);
  cairo_surface_destroy(mMeasureSurface);
  cairo_font_options_destroy(mFontOptions);
}

void CairoDrawBackend::Release()
{
  // The pixman image points into the surface, so it is released before it.
  if (mTarget)
    pixman_image_unref(mTarget);
  if (mCr)
    cairo_destroy(mCr);
  if (mSurface)
    cairo_surface_destroy(mSurface);
  mTarget = nullptr;
  mCr = nullptr;
  mSurface = nullptr;
  mWidth = mHeight = 0;
  mSaved.clear();
  mKept.clear();
  // The kept buffer is sized to the surface, so its memory goes with the size.
  mKept.shrink_to_fit();
  mTileKept.clear();
  mKeptTiles.clear();
}

void CairoDrawBackend::DrawResize(int w, int h)
{
  Release();
  if (w <= 0 || h <= 0 || w > kMaxPixels || h > kMaxPixels)
    return; // no target: every drawing call does nothing
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
  {
    cairo_surface_destroy(s);
    return;
  }
  mSurface = s;
  mWidth = w;
  mHeight = h;
  // Pixman composites and cairo draws land in the same pixels.
  mTarget = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h,
                                     reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s)),
                                     cairo_image_surface_get_stride(s));
  EnsureContext();
  // A new target starts with every clip rectangle covering all of it.
  mRegion = mBase = mClip = mPathClip = mApplied = DeviceRect{0, 0, w, h};
}

bool CairoDrawBackend::EnsureContext()
{
  if (!mSurface)
    return false;
  if (mCr && cairo_status(mCr) == CAIRO_STATUS_SUCCESS)
    return true;
  // A context in an error state stays dead; start a fresh one.
  if (mCr)
    cairo_destroy(mCr);
  mCr = cairo_create(mSurface);
  cairo_set_font_options(mCr, mFontOptions);
  // Saved states belonged to the old context, and the new one has no clip.
  mSaved.clear();
  mApplied = DeviceRect{0, 0, mWidth, mHeight};
  mPathEmpty = true;
  mHasPoint = false;
  return cairo_status(mCr) == CAIRO_STATUS_SUCCESS;
}

PixelImageRef CairoDrawBackend::GetPixels()
{
  if (!mSurface)
    return {};
  // Pending drawing is flushed into memory before the caller reads it; the pointer lasts until the
  // next DrawResize or Release.
  cairo_surface_flush(mSurface);
  PixelImageRef ref;
  ref.data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(mSurface));
  ref.width = mWidth;
  ref.height = mHeight;
  ref.stride = cairo_image_surface_get_stride(mSurface);
  return ref;
}

bool CairoDrawBackend::WritePNG(const std::string& path)
{
  if (!mSurface)
    return false;
  cairo_surface_flush(mSurface);
  return cairo_surface_write_to_png(mSurface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

CairoDrawBackend::DeviceRect CairoDrawBackend::ToDevice(const IRECT& r) const
{
  // Regions arrive already on the pixel grid; rounding absorbs float error only.
  auto conv = [this](float v) {
    // Scaled, rounded and clamped, then cut to the surface: L = 10.3 at scale 1.5 gives 15. An
    // off-surface rectangle comes out empty.
    const double d = std::round(static_cast<double>(v) * mScale);
    return static_cast<int>(std::clamp(d, -1.0, static_cast<double>(kMaxPixels) + 1.0));
  };
  DeviceRect d{conv(r.L), conv(r.T), conv(r.R), conv(r.B)};
  d.l = std::max(d.l, 0);
  d.t = std::max(d.t, 0);
  d.r = std::min(d.r, mWidth);
  d.b = std::min(d.b, mHeight);
  return d;
}

CairoDrawBackend::DeviceRect CairoDrawBackend::Intersect(const DeviceRect& a, const DeviceRect& b)
{
  // May be empty (r <= l or b <= t).
  return DeviceRect{std::max(a.l, b.l), std::max(a.t, b.t), std::min(a.r, b.r), std::min(a.b, b.b)};
}

void CairoDrawBackend::ClipDevice(const DeviceRect& d)
{
  // mClip is the request cut to the region being redrawn; mPathClip only to the control's base,
  // for paths that must be drawn through.
  mClip = Intersect(d, mRegion);
  mPathClip = Intersect(d, mBase);
  ApplyClip(RowClip(), false);
}

CairoDrawBackend::DeviceRect CairoDrawBackend::RowClip() const
{
  // The path clip's columns with the region's rows: path clip 0,0,100,50 and region 20,10,60,30
  // give 0,10,100,30.
  return DeviceRect{mPathClip.l, std::max(mPathClip.t, mRegion.t), mPathClip.r, std::min(mPathClip.b, mRegion.b)};
}

void CairoDrawBackend::ApplyClip(const DeviceRect& d, bool keepPath)
{
  // Resetting the clip needs a new path, so a pending path is copied and appended back; the matrix
  // is the same after ApplyMatrix, so it lands where it was.
  cairo_path_t* path = keepPath && !mPathEmpty ? cairo_copy_path(mCr) : nullptr;
  cairo_identity_matrix(mCr);
  cairo_reset_clip(mCr);
  cairo_new_path(mCr);
  // A negative size becomes zero, which clips everything away.
  cairo_rectangle(mCr, d.l, d.t, std::max(0, d.r - d.l), std::max(0, d.b - d.t));
  cairo_clip(mCr);
  ApplyMatrix();
  mApplied = d;
  if (path)
  {
    cairo_append_path(mCr, path);
    cairo_path_destroy(path);
  }
  else
  {
    // Without a kept path the flags follow cairo_new_path.
    mPathEmpty = true;
    mHasPoint = false;
  }
}

void CairoDrawBackend::PathSegment(PathKind kind)
{
  // How much of the control's area a path must be drawn through to come out as when drawn whole:
  // boxes (axis-aligned edges) are exact under any clip, other lines when only whole rows are cut
  // off, and curves only over the control's area (the stroker skips parts beyond the clip).
  const bool axisAligned = mTransform.mXY == 0.0 && mTransform.mYX == 0.0;
  if (kind == PathKind::Boxes && !axisAligned)
    kind = PathKind::Lines;
  // Within one path the kind only rises, from Boxes through Lines to Curves; the first segment of
  // an empty path sets it.
  if (mPathEmpty || static_cast<int>(kind) > static_cast<int>(mPathKind))
    mPathKind = kind;
  mPathEmpty = false;
}

bool CairoDrawBackend::DrawnWhole() const
{
  // When the region covers the whole path clip, nothing drawn can fall outside the region.
  return Contains(mRegion, mPathClip);
}

void CairoDrawBackend::DeviceBounds(double x1, double y1, double x2, double y2, double& l, double& t, double& r,
                                    double& b) const
{
  l = t = std::numeric_limits<double>::max();
  r = b = std::numeric_limits<double>::lowest();
  // All four corners go through the current matrix, so a rotated box yields its device bounding
  // box.
  for (double x : {x1, x2})
    for (double y : {y1, y2})
    {
      double dx = x, dy = y;
      cairo_user_to_device(mCr, &dx, &dy);
      l = std::min(l, dx);
      r = std::max(r, dx);
      t = std::min(t, dy);
      b = std::max(b, dy);
    }
}

void CairoDrawBackend::ChooseClip(double l, double t, double r, double b, PathKind kind)
{
  const auto within = [&](const DeviceRect& d) { return d.l <= l && d.t <= t && r <= d.r && b <= d.b; };
  // A path wholly inside the clip is drawn as if there were none, as when the control is drawn
  // whole; otherwise the clip must be one that cuts it without changing it (and costs least).
  if (kind == PathKind::Boxes)
  {
    // Boxes cut exactly under any clip, so the region's own clip is applied unless the path
    // already lies inside it or it is already in place.
    if (!within(mClip) && !Same(mApplied, mClip))
      ApplyClip(mClip, true);
  }
  else if (!within(mApplied))
  {
    const DeviceRect want = kind == PathKind::Lines ? RowClip() : mPathClip;
    // Curves need the full path clip; lines switch to the row clip only when the tighter request
    // clip is in place, and otherwise keep the clip they have.
    if (kind == PathKind::Curves ? !Same(mApplied, want) : Same(mApplied, mClip) && !Same(mClip, want))
      ApplyClip(want, true);
  }
}

void CairoDrawBackend::SegmentTo(double x, double y)
{
  // An edge that changes both x and y is a diagonal, making the path Lines; one keeping x or y is
  // a box edge.
  PathSegment(mHasPoint && x != mPointX && y != mPointY ? PathKind::Lines : PathKind::Boxes);
  // The first point is the subpath start PathClose returns to.
  if (!mHasPoint)
  {
    mStartX = x;
    mStartY = y;
  }
  mPointX = x;
  mPointY = y;
  mHasPoint = true;
}

bool CairoDrawBackend::Reaches(double l, double t, double r, double b)
{
  // Drawing the control whole, nothing can land outside the region.
  if (Contains(mRegion, mApplied))
    return true;
  // Inverted or NaN bounds reach nothing.
  if (!(l <= r && t <= b))
    return false;
  const auto conv = [](double v) {
    return static_cast<int>(std::clamp(v, -1.0, static_cast<double>(kMaxPixels) + 1.0));
  };
  // A pixel of anti-aliasing, and one for rounding, beyond the geometry.
  const DeviceRect box =
    Intersect(DeviceRect{conv(std::floor(l) - 2.0), conv(std::floor(t) - 2.0), conv(std::ceil(r) + 2.0),
                         conv(std::ceil(b) + 2.0)},
              mApplied);
  // A box outside the applied clip or the request clip draws nothing visible, and the caller skips
  // drawing.
  if (box.Empty() || Intersect(box, mClip).Empty())
    return false;
  // Pixels under the box outside the region are saved before they change.
  if (!Contains(mRegion, box))
    KeepTiles(box);
  return true;
}

bool CairoDrawBackend::PathReaches(double pad, PathKind kind)
{
  // The control drawn whole: every clip there is the one a whole redraw has.
  if (DrawnWhole())
    return true;
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  cairo_path_extents(mCr, &x1, &y1, &x2, &y2);
  double l = 0.0, t = 0.0, r = 0.0, b = 0.0;
  DeviceBounds(x1, y1, x2, y2, l, t, r, b);
  cairo_matrix_t m;
  cairo_get_matrix(mCr, &m);
  // The reach beyond the geometry scales by the matrix's largest column length, plus 2: pad 2 at
  // scale 1.5 gives 5 device pixels.
  const double devicePad = pad * std::max(std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy)) + 2.0;
  // Unmeasurable bounds fall back to the full path clip and draw.
  if (!Finite(devicePad) || !(l <= r && t <= b))
  {
    if (!Same(mApplied, mPathClip))
      ApplyClip(mPathClip, true);
    return true;
  }
  ChooseClip(std::floor(l - devicePad), std::floor(t - devicePad), std::ceil(r + devicePad), std::ceil(b + devicePad), kind);
  // Reaches adds its own 2 pixels, so they come off here.
  return Reaches(l - devicePad + 2.0, t - devicePad + 2.0, r + devicePad - 2.0, b + devicePad - 2.0);
}

void CairoDrawBackend::KeepTiles(const DeviceRect& d)
{
  const int stride = cairo_image_surface_get_stride(mSurface) / 4;
  // The copy buffer and per-tile flags are allocated on first use in a size, with rows as long as
  // the surface stride.
  if (mKept.empty())
  {
    mTilesX = (mWidth + kTile - 1) / kTile;
    mKept.resize(static_cast<size_t>(stride) * static_cast<size_t>(mHeight));
    mTileKept.assign(static_cast<size_t>(mTilesX) * static_cast<size_t>((mHeight + kTile - 1) / kTile), 0);
  }
  cairo_surface_flush(mSurface);
  const uint32_t* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(mSurface));
  // Using r - 1 and b - 1 keeps an edge on a tile boundary from pulling in the next tile.
  for (int ty = d.t / kTile; ty <= (d.b - 1) / kTile; ++ty)
    for (int tx = d.l / kTile; tx <= (d.r - 1) / kTile; ++tx)
    {
      const int index = ty * mTilesX + tx;
      // Each tile is copied at most once per region, before anything outside the region changes
      // it; mKeptTiles lists it for CompleteRegion.
      if (mTileKept[static_cast<size_t>(index)])
        continue;
      mTileKept[static_cast<size_t>(index)] = 1;
      mKeptTiles.push_back(index);
      // The last tile column is narrower when the width is not a multiple of the tile size.
      const int l = tx * kTile, w = std::min(kTile, mWidth - l);
      for (int y = ty * kTile; y < std::min((ty + 1) * kTile, mHeight); ++y)
      {
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(l);
        std::memcpy(&mKept[at], px + at, static_cast<size_t>(w) * 4);
      }
    }
}

void CairoDrawBackend::CompleteRegion()
{
  if (mSurface && !mKeptTiles.empty())
  {
    cairo_surface_flush(mSurface);
    const int stride = cairo_image_surface_get_stride(mSurface) / 4;
    uint32_t* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(mSurface));
    const auto put = [&](int y, int l, int r) {
      if (l >= r)
        return;
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(l);
      std::memcpy(px + at, &mKept[at], static_cast<size_t>(r - l) * 4);
    };
    for (const int index : mKeptTiles)
    {
      mTileKept[static_cast<size_t>(index)] = 0;
      const int l = (index % mTilesX) * kTile, r = std::min(l + kTile, mWidth);
      const int t = (index / mTilesX) * kTile, b = std::min(t + kTile, mHeight);
      for (int y = t; y < b; ++y)
      {
        // Rows outside the region are restored whole; rows through it, left and right of it, so
        // only the region keeps the new drawing.
        if (y < mRegion.t || y >= mRegion.b)
          put(y, l, r);
        else
        {
          put(y, l, std::min(r, mRegion.l));
          put(y, std::max(l, mRegion.r), r);
        }
      }
      // The pixels were written behind cairo's back.
      cairo_surface_mark_dirty_rectangle(mSurface, l, t, r - l, b - t);
    }
    mKeptTiles.clear();
  }
  // Reset even with nothing kept, so drawing outside a region pair treats the whole surface as the
  // region.
  mRegion = mBase = DeviceRect{0, 0, mWidth, mHeight};
}

void CairoDrawBackend::PrepareRegion(const IRECT& region, const IRECT& base, float backingScale)
{
  if (!EnsureContext())
    return;
  // Unwinds saves left over from the previous control.
  while (!mSaved.empty())
  {
    cairo_restore(mCr);
    mSaved.pop_back();
  }
  // A non-finite or non-positive scale falls back to 1.
  mScale = Finite(backingScale) && backingScale > 0.f ? backingScale : 1.f;
  mTransform = IMatrix();
  mTransformOK = true;
  mPathOK = true;
  cairo_set_operator(mCr, CAIRO_OPERATOR_OVER);
  cairo_set_antialias(mCr, CAIRO_ANTIALIAS_DEFAULT);
  mBase = ToDevice(base);
  // The region never extends past the control's base.
  mRegion = Intersect(ToDevice(region), mBase);
  ClipDevice(mBase);
}

// Combines the user transform with the backing scale: scale 2 with a translation of 10 moves 20
// device pixels. A singular or non-finite transform sets a plain scale and marks mTransformOK
// false, so PointOK refuses points.
void CairoDrawBackend::ApplyMatrix()
{
  const IMatrix& m = mTransform;
  const double s = mScale;
  const double det = m.mXX * m.mYY - m.mYX * m.mXY;
  mTransformOK = Finite(m.mXX) && Finite(m.mYX) && Finite(m.mXY) && Finite(m.mYY) && Finite(m.mTX) &&
                 Finite(m.mTY) && Finite(det) && det != 0.0;
  cairo_matrix_t cm;
  if (mTransformOK)
    cairo_matrix_init(&cm, m.mXX * s, m.mYX * s, m.mXY * s, m.mYY * s, m.mTX * s, m.mTY * s);
  else
    cairo_matrix_init_scale(&cm, s, s); // points added meanwhile are dropped (see PointOK)
  cairo_set_matrix(mCr, &cm);
}

void CairoDrawBackend::SetTransform(const IMatrix& m)
{
  mTransform = m;
  // Stored without a context as well; ApplyClip reapplies it.
  if (mCr)
    ApplyMatrix();
}

void CairoDrawBackend::SetClipRegion(const IRECT& r)
{
  if (!mCr)
    return;
  ClipDevice(ToDevice(r));
}

void CairoDrawBackend::IntersectClip(const IRECT& r)
{
  if (!mCr)
    return;
  const DeviceRect d = ToDevice(r);
  // Unlike SetClipRegion, narrows the current clips instead of starting from the region and base;
  // any pending path is dropped.
  mClip = Intersect(d, mClip);
  mPathClip = Intersect(d, mPathClip);
  ApplyClip(RowClip(), false);
}

void CairoDrawBackend::SaveState()
{
  if (!mCr)
    return;
  cairo_save(mCr);
  // The clip bookkeeping and transform are saved with the cairo state; an unmatched RestoreState
  // does nothing.
  mSaved.push_back(Saved{mTransform, mTransformOK, mClip, mPathClip, mApplied});
}

void CairoDrawBackend::RestoreState()
{
  if (!mCr || mSaved.empty())
    return;
  cairo_restore(mCr);
  mTransform = mSaved.back().transform;
  mTransformOK = mSaved.back().transformOK;
  mClip = mSaved.back().clip;
  mPathClip = mSaved.back().pathClip;
  mApplied = mSaved.back().applied;
  mSaved.pop_back();
}

// ---- Paths ----

bool CairoDrawBackend::PointOK(float x, float y)
{
  if (!mCr)
    return false;
  if (!mTransformOK || !std::isfinite(x) || !std::isfinite(y))
  {
    // One bad point spoils the whole path until PathClear or a completed stroke or fill, which
    // skip drawing meanwhile.
    mPathOK = false;
    return false;
  }
  return true;
}

void CairoDrawBackend::PathClear()
{
  mPathOK = true;
  mPathEmpty = true;
  mHasPoint = false;
  if (mCr)
    cairo_new_path(mCr);
}

void CairoDrawBackend::PathMoveTo(float x, float y)
{
  if (!PointOK(x, y))
    return;
  // A move alone adds no edge, so it never raises the kind.
  PathSegment(PathKind::Boxes);
  mStartX = mPointX = x;
  mStartY = mPointY = y;
  mHasPoint = true;
  cairo_move_to(mCr, x, y);
}

void CairoDrawBackend::PathLineTo(float x, float y)
{
  if (!PointOK(x, y))
    return;
  SegmentTo(x, y);
  cairo_line_to(mCr, x, y);
}

void CairoDrawBackend::PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2, float y2)
{
  if (!PointOK(c1x, c1y) || !PointOK(c2x, c2y) || !PointOK(x2, y2))
    return;
  PathSegment(PathKind::Curves);
  // After a curve the previous point is not tracked, so the next line cannot count as a box edge
  // against it.
  mHasPoint = false;
  cairo_curve_to(mCr, c1x, c1y, c2x, c2y, x2, y2);
}

void CairoDrawBackend::PathQuadraticBezierTo(float cx, float cy, float x2, float y2)
{
  if (!PointOK(cx, cy) || !PointOK(x2, y2))
    return;
  PathSegment(PathKind::Curves);
  mHasPoint = false;
  double x0 = cx, y0 = cy;
  if (cairo_has_current_point(mCr))
    cairo_get_current_point(mCr, &x0, &y0);
  // The quadratic becomes a cubic with controls two thirds of the way to its control point: from
  // (0,0) via (3,0) to (3,3) gives (2,0) and (3,1). Without a current point it starts at the
  // control point.
  cairo_curve_to(mCr, x0 + 2.0 / 3.0 * (cx - x0), y0 + 2.0 / 3.0 * (cy - y0), x2 + 2.0 / 3.0 * (cx - x2),
                 y2 + 2.0 / 3.0 * (cy - y2), x2, y2);
}

void CairoDrawBackend::PathArcRadians(float cx, float cy, float r, double a1, double a2, bool negative)
{
  // A bad centre spoils the path; a bad radius or angle only drops the arc.
  if (!PointOK(cx, cy) || !std::isfinite(r) || r < 0.f || !Finite(a1) || !Finite(a2))
    return;
  PathSegment(PathKind::Curves);
  mHasPoint = false;
  if (negative)
    cairo_arc_negative(mCr, cx, cy, r, a1, a2);
  else
    cairo_arc(mCr, cx, cy, r, a1, a2);
}

void CairoDrawBackend::PathNewSubPath()
{
  if (mCr)
    cairo_new_sub_path(mCr);
  // The next segment starts a fresh point.
  mHasPoint = false;
}

void CairoDrawBackend::PathClose()
{
  if (!mCr)
    return;
  // The closing edge back to the subpath's start.
  if (mHasPoint)
    SegmentTo(mStartX, mStartY);
  else if (!mPathEmpty)
    PathSegment(PathKind::Lines);
  cairo_close_path(mCr);
}

void CairoDrawBackend::SetSource(const IPattern& pattern, const IBlend* blend)
{
  auto channel = [](int v) { return std::clamp(v, 0, 255) / 255.0; };
  // Fewer than two stops draws the first stop's colour, or transparent with none; channels are
  // clamped to 0..255.
  if (pattern.mType == EPatternType::Solid || pattern.mNStops < 2)
  {
    const IColor& c = pattern.mNStops > 0 ? pattern.GetStop0() : COLOR_TRANSPARENT;
    cairo_set_source_rgba(mCr, channel(c.R), channel(c.G), channel(c.B), BlendedAlpha(c.A, blend) / 255.0);
    return;
  }
  // Gradients run from 0 to 1 along x (linear) or from the centre outwards (radial) in pattern space.
  cairo_pattern_t* p = pattern.mType == EPatternType::Linear ? cairo_pattern_create_linear(0, 0, 1, 0)
                                                             : cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
  for (int i = 0; i < pattern.mNStops; ++i)
  {
    const IColorStop& s = pattern.mStops[i];
    cairo_pattern_add_color_stop_rgba(p, std::clamp(static_cast<double>(s.mOffset), 0.0, 1.0), channel(s.mColor.R),
                                      channel(s.mColor.G), channel(s.mColor.B),
                                      BlendedAlpha(s.mColor.A, blend) / 255.0);
  }
  switch (pattern.mExtend)
  {
    case EPatternExtend::None: cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE); break;
    case EPatternExtend::Reflect: cairo_pattern_set_extend(p, CAIRO_EXTEND_REFLECT); break;
    case EPatternExtend::Repeat: cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT); break;
    default: cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD); break;
  }
  const IMatrix& t = pattern.mTransform;
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.mXX, t.mYX, t.mXY, t.mYY, t.mTX, t.mTY);
  // Cairo needs an invertible pattern matrix; a singular one leaves the pattern untransformed.
  cairo_matrix_t probe = m;
  if (cairo_matrix_invert(&probe) == CAIRO_STATUS_SUCCESS)
    cairo_pattern_set_matrix(p, &m);
  cairo_set_source(mCr, p);
  // The context holds its own reference to the pattern.
  cairo_pattern_destroy(p);
}

void CairoDrawBackend::PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options,
                                  const IBlend* blend)
{
  if (!mCr)
    return;
  // A spoilt path or non-positive thickness draws nothing, clearing the path unless it is
  // preserved.
  if (!mPathOK || !std::isfinite(thickness) || thickness <= 0.f)
  {
    if (!options.mPreserve)
      PathClear();
    return;
  }
  // Miters reach up to the limit's multiple of half the width, square caps a diagonal of it.
  const double miter = std::isfinite(options.mMiterLimit) ? options.mMiterLimit : 10.0;
  // Thickness 4 with miter joins and limit 10 reaches 20; with round joins and butt caps 2; square
  // caps and bevel joins 2.83.
  const double reach = 0.5 * thickness *
                       std::max(options.mJoinOption == ELineJoin::Round || options.mJoinOption == ELineJoin::Bevel
                                  ? 1.0
                                  : std::max(miter, 1.0),
                                options.mCapOption == ELineCap::Square ? std::numbers::sqrt2 : 1.0);
  // Round joins and caps, dashes and bevelled corners are not boxes.
  PathKind kind = mPathKind;
  if (options.mJoinOption == ELineJoin::Round || options.mCapOption == ELineCap::Round)
    kind = PathKind::Curves;
  else if (kind == PathKind::Boxes &&
           (options.mJoinOption != ELineJoin::Miter || options.mDashCount > 0 || !(miter >= std::numbers::sqrt2)))
    kind = PathKind::Lines;
  if (!PathReaches(reach, kind))
  {
    if (!options.mPreserve)
      PathClear();
    return;
  }
  SetSource(pattern, blend);
  cairo_set_operator(mCr, CairoOperator(blend));
  cairo_set_line_width(mCr, thickness);
  cairo_set_miter_limit(mCr, std::isfinite(options.mMiterLimit) ? options.mMiterLimit : 10.0);
  switch (options.mCapOption)
  {
    case ELineCap::Round: cairo_set_line_cap(mCr, CAIRO_LINE_CAP_ROUND); break;
    case ELineCap::Square: cairo_set_line_cap(mCr, CAIRO_LINE_CAP_SQUARE); break;
    default: cairo_set_line_cap(mCr, CAIRO_LINE_CAP_BUTT); break;
  }
  switch (options.mJoinOption)
  {
    case ELineJoin::Round: cairo_set_line_join(mCr, CAIRO_LINE_JOIN_ROUND); break;
    case ELineJoin::Bevel: cairo_set_line_join(mCr, CAIRO_LINE_JOIN_BEVEL); break;
    default: cairo_set_line_join(mCr, CAIRO_LINE_JOIN_MITER); break;
  }
  const int n = std::clamp(options.mDashCount, 0, 8);
  double dashes[16];
  int count = 0;
  bool dashOK = n > 0;
  // At most 8 entries; an odd count is written twice, so [3] becomes [3, 3]. No entries, or any
  // negative or non-finite one, strokes solid.
  for (int rep = 0; rep < (n % 2 ? 2 : 1); ++rep)
    for (int i = 0; i < n; ++i)
    {
      const double d = options.mDash[i];
      dashOK = dashOK && std::isfinite(d) && d >= 0.0;
      dashes[count++] = d;
    }
  if (dashOK)
    cairo_set_dash(mCr, dashes, count, std::isfinite(options.mDashOffset) ? options.mDashOffset : 0.0);
  else
    cairo_set_dash(mCr, nullptr, 0, 0.0);
  if (options.mPreserve)
    cairo_stroke_preserve(mCr);
  else
  {
    // The stroke consumes the path, so the flags follow.
    cairo_stroke(mCr);
    mPathOK = true;
    mPathEmpty = true;
    mHasPoint = false;
  }
  // Operator and dash go back to their defaults, so later drawing does not inherit them.
  cairo_set_operator(mCr, CAIRO_OPERATOR_OVER);
  cairo_set_dash(mCr, nullptr, 0, 0.0);
}

void CairoDrawBackend::PathFill(const IPattern& pattern, const IFillOptions& options, const IBlend* blend)
{
  if (!mCr)
    return;
  // A fill reaches no further than its geometry, so it asks for no pad.
  if (!mPathOK || !PathReaches(0.0, mPathKind))
  {
    if (!options.mPreserve)
      PathClear();
    return;
  }
  SetSource(pattern, blend);
  cairo_set_operator(mCr, CairoOperator(blend));
  cairo_set_fill_rule(mCr, options.mFillRule == EFillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                    : CAIRO_FILL_RULE_WINDING);
  if (options.mPreserve)
    cairo_fill_preserve(mCr);
  else
  {
    cairo_fill(mCr);
    mPathOK = true;
    mPathEmpty = true;
    mHasPoint = false;
  }
  cairo_set_operator(mCr, CAIRO_OPERATOR_OVER);
}

// ---- Fonts and text ----

bool ReadFontMetrics(const PlatformFont& font, FontMetrics& out)
{
  // The face is created and freed within this call, under the lock throughout.
  std::lock_guard<std::mutex> lock(FreeTypeMutex());
  FT_Library lib = SharedFreeType();
  if (!lib || font.data.empty())
    return false;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, font.data.data(), static_cast<FT_Long>(font.data.size()), font.faceIndex, &face) != 0)
    return false;

  auto table = [face](FT_ULong tag, std::vector<uint8_t>& bytes) {
    FT_ULong len = 0;
    // The first call only asks the table's length; the second reads it.
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &len) != 0 || len == 0)
      return false;
    bytes.resize(len);
    return FT_Load_Sfnt_Table(face, tag, 0, bytes.data(), &len) == 0;
  };
  // Table fields are big-endian 16-bit values.
  auto u16 = [](const std::vector<uint8_t>& b, size_t at) { return static_cast<int>((b[at] << 8) | b[at + 1]); };
  auto s16 = [&u16](const std::vector<uint8_t>& b, size_t at) { return static_cast<int>(static_cast<int16_t>(u16(b, at))); };

  std::vector<uint8_t> head, hhea, name;
  bool ok = FT_IS_SFNT(face) && table(TTAG_head, head) && table(TTAG_hhea, hhea) && table(TTAG_name, name) &&
            head.size() >= 54 && hhea.size() >= 36;
  FontMetrics m;
  if (ok)
  {
    m.unitsPerEM = u16(head, 18);
    m.styleFlags = u16(head, 44);
    m.ascender = s16(hhea, 4);
    m.descender = s16(hhea, 6);
    m.lineGap = s16(hhea, 8);
    // The descender is negative, so ascender minus descender is the font's height; a zero em or
    // height is refused.
    ok = m.unitsPerEM > 0 && m.ascender - m.descender > 0;
  }
  if (ok)
  {
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i)
    {
      FT_SfntName n;
      if (FT_Get_Sfnt_Name(face, i, &n) != 0 || (n.name_id != 1 && n.name_id != 2))
        continue;
      std::string text;
      const bool utf16 = n.platform_id == 0 || n.platform_id == 3;
      // Platforms 0 and 3 store UTF-16 big-endian names; only the low byte of each unit is kept.
      // Other platforms are copied byte by byte.
      for (FT_UInt k = utf16 ? 1 : 0; k < n.string_len; k += utf16 ? 2 : 1)
        text.push_back(static_cast<char>(n.string[k]));
      std::string& target = n.name_id == 1 ? m.family : m.style;
      // The first family (1) and style (2) records found win.
      if (target.empty())
        target = text;
    }
  }
  FT_Done_Face(face);
  if (ok)
    out = m;
  return ok;
}

std::unique_ptr<APIFont> CairoDrawBackend::CreateFont(const PlatformFont& font, const FontMetrics& metrics)
{
  FT_Library lib = SharedFreeType();
  if (!lib || font.data.empty())
    return nullptr;
  // The holder keeps its own copy of the font bytes for the face's lifetime.
  auto* holder = new FaceHolder{font.data, nullptr};
  FT_Error error = 0;
  {
    std::lock_guard<std::mutex> lock(FreeTypeMutex());
    error = FT_New_Memory_Face(lib, holder->data.data(), static_cast<FT_Long>(holder->data.size()), font.faceIndex,
                               &holder->face);
  }
  if (error != 0)
  {
    delete holder;
    return nullptr;
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(holder->face, 0);
  // If the user data cannot be attached, cairo will never free the holder, so it is freed here
  // after the cairo face.
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(face, &kFaceHolderKey, holder, DestroyFaceHolder) != CAIRO_STATUS_SUCCESS)
  {
    cairo_font_face_destroy(face);
    DestroyFaceHolder(holder);
    return nullptr;
  }
  return std::make_unique<CairoFont>(metrics, face);
}

bool CairoDrawBackend::MeasureText(const APIFont& font, double emSize, const char* str, TextExtents& out)
{
  if (!str || !*str || !Finite(emSize) || emSize <= 0.0 || !ValidUTF8(str))
    return false;
  cairo_set_font_face(mMeasureCr, static_cast<const CairoFont&>(font).Face());
  cairo_set_font_size(mMeasureCr, emSize);
  cairo_font_extents_t fe;
  cairo_text_extents_t te;
  cairo_font_extents(mMeasureCr, &fe);
  cairo_text_extents(mMeasureCr, str, &te);
  // A context in error stays dead, so the measuring one is rebuilt.
  if (cairo_status(mMeasureCr) != CAIRO_STATUS_SUCCESS)
  {
    cairo_destroy(mMeasureCr);
    mMeasureCr = cairo_create(mMeasureSurface);
    cairo_set_font_options(mMeasureCr, mFontOptions);
    return false;
  }
  out.advance = te.x_advance;
  // Negated because ascent runs upward, toward negative y.
  out.ascent = -fe.ascent;
  out.descent = fe.descent;
  return true;
}

void CairoDrawBackend::DrawText(const APIFont& font, double emSize, const char* str, float x, float y,
                                float angleDeg, const IColor& color, int alpha)
{
  if (!mCr || !mTransformOK || !str || !*str || !Finite(emSize) || emSize <= 0.0 || !std::isfinite(x) ||
      !std::isfinite(y) || !ValidUTF8(str))
    return;
  // Glyphs are masks composited through the clip: whole rows cut off leave the rest exact.
  if (!Same(mApplied, RowClip()))
    ApplyClip(RowClip(), false);
  cairo_save(mCr);
  cairo_set_font_face(mCr, static_cast<const CairoFont&>(font).Face());
  cairo_set_font_size(mCr, emSize);
  cairo_set_font_options(mCr, mFontOptions);
  auto channel = [](int v) { return std::clamp(v, 0, 255) / 255.0; };
  cairo_set_source_rgba(mCr, channel(color.R), channel(color.G), channel(color.B), channel(alpha));
  cairo_set_operator(mCr, CAIRO_OPERATOR_OVER);
  cairo_translate(mCr, x, y);
  if (angleDeg != 0.f && std::isfinite(angleDeg))
    cairo_rotate(mCr, angleDeg * std::numbers::pi / 180.0);
  cairo_new_path(mCr);
  // Measured only to skip or keep around it; drawing the control whole needs neither.
  if (!DrawnWhole())
  {
    cairo_text_extents_t ink;
    cairo_text_extents(mCr, str, &ink);
    double l = 0.0, t = 0.0, r = 0.0, b = 0.0;
    DeviceBounds(ink.x_bearing, ink.y_bearing, ink.x_bearing + ink.width, ink.y_bearing + ink.height, l, t, r, b);
    if (!Reaches(l, t, r, b))
    {
      cairo_restore(mCr);
      return;
    }
  }
  cairo_move_to(mCr, 0, 0);
  // After the translation the baseline starts at (x, y).
  cairo_show_text(mCr, str);
  cairo_new_path(mCr);
  cairo_restore(mCr);
}

// ---- Bitmaps ----

std::unique_ptr<APIBitmap> CairoDrawBackend::DecodeBitmap(std::span<const uint8_t> data, int scale, float drawScale)
{
  if (data.empty() || scale < 1 || !(drawScale > 0.f))
    return nullptr;
  png_image img;
  std::memset(&img, 0, sizeof(img));
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data.data(), data.size()))
    return nullptr;
  // Zero or over-limit sizes are refused before any pixels are allocated.
  if (img.width == 0 || img.height == 0 || img.width > kMaxPixels || img.height > kMaxPixels)
  {
    png_image_free(&img);
    return nullptr;
  }
  img.format = PNG_FORMAT_BGRA;
  cairo_surface_t* s =
    cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(img.width), static_cast<int>(img.height));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
  {
    png_image_free(&img);
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  unsigned char* px = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  // Decodes straight into the surface's memory with the surface's stride.
  if (!png_image_finish_read(&img, nullptr, px, stride, nullptr))
  {
    png_image_free(&img);
    cairo_surface_destroy(s);
    return nullptr;
  }
  // libpng gives straight alpha; the image format is premultiplied.
  for (png_uint_32 y = 0; y < img.height; ++y)
  {
    unsigned char* row = px + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (png_uint_32 x = 0; x < img.width; ++x)
    {
      unsigned char* p = row + x * 4;
      const unsigned a = p[3];
      if (a == 255)
        continue;
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<unsigned char>((p[c] * a + 127) / 255);
    }
  }
  cairo_surface_mark_dirty(s);
  auto bitmap = std::make_unique<CairoBitmap>(s, scale, drawScale);
  // On failure the bitmap's destructor destroys the surface.
  if (!bitmap->Valid())
    return nullptr;
  return bitmap;
}

void CairoDrawBackend::Composite(pixman_image_t* src, int srcW, int srcH, double dx, double dy, double sx,
                                 double sy, DeviceRect area, const IBlend* blend, bool nearest)
{
  if (!mTarget || !src || srcW <= 0 || srcH <= 0 || !Finite(dx) || !Finite(dy) || !Finite(sx) || !Finite(sy) ||
      sx <= 0.0 || sy <= 0.0)
    return;
  // The image's own device footprint bounds the work.
  const double fl = std::floor(dx), ft = std::floor(dy);
  // dx and dy place the image's top-left in device pixels, sx and sy are device pixels per image
  // pixel; the area is cut to that footprint.
  const double fr = std::ceil(dx + srcW * sx), fb = std::ceil(dy + srcH * sy);
  area.l = std::max(area.l, static_cast<int>(std::clamp(fl, 0.0, static_cast<double>(mWidth))));
  area.t = std::max(area.t, static_cast<int>(std::clamp(ft, 0.0, static_cast<double>(mHeight))));
  area.r = std::min(area.r, static_cast<int>(std::clamp(fr, 0.0, static_cast<double>(mWidth))));
  area.b = std::min(area.b, static_cast<int>(std::clamp(fb, 0.0, static_cast<double>(mHeight))));
  if (area.Empty())
    return;

  const double weight = blend ? static_cast<double>(blend->weight) : 1.0;
  // Weight 0.5 becomes alpha 127; NaN becomes 0. A mask exists only below full alpha, widened to
  // 16 bits by 257 (255 gives 65535).
  const int alpha = std::isfinite(weight) ? static_cast<int>(std::clamp(weight, 0.0, 1.0) * 255.0) : 0;
  pixman_image_t* mask = nullptr;
  if (alpha < 255)
  {
    const pixman_color_t c{0, 0, 0, static_cast<uint16_t>(alpha * 257)};
    mask = pixman_image_create_solid_fill(&c);
  }

  // Unscaled at a whole-pixel offset, nearest sampling copies pixels 1:1.
  const bool exact = std::fabs(sx - 1.0) < 1e-9 && std::fabs(sy - 1.0) < 1e-9 && dx == std::round(dx) &&
                     dy == std::round(dy);
  // Destination pixel (area.l + i + 0.5) samples source ((area.l + i + 0.5) - dx) / sx.
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(1.0 / sx), pixman_double_to_fixed(1.0 / sy));
  pixman_transform_translate(&t, nullptr, pixman_double_to_fixed((area.l - dx) / sx),
                             pixman_double_to_fixed((area.t - dy) / sy));
  pixman_image_set_transform(src, &t);
  // Samples past the image's edge reuse its border pixels.
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  if (exact || nearest)
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  else
  {
    // Mitchell-Netravali (B = C = 1/3) reconstruction when enlarging, as the sampling filter when reducing.
    const bool up = sx >= 1.0 && sy >= 1.0;
    int n = 0;
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
      &n, pixman_double_to_fixed(1.0 / sx), pixman_double_to_fixed(1.0 / sy),
      up ? PIXMAN_KERNEL_CUBIC : PIXMAN_KERNEL_IMPULSE, up ? PIXMAN_KERNEL_CUBIC : PIXMAN_KERNEL_IMPULSE,
      up ? PIXMAN_KERNEL_IMPULSE : PIXMAN_KERNEL_CUBIC, up ? PIXMAN_KERNEL_IMPULSE : PIXMAN_KERNEL_CUBIC, 4, 4);
    if (params)
    {
      pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
      std::free(params);
    }
    else
      pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  }

  // Pixman writes behind cairo, so cairo is flushed before and marked dirty after.
  cairo_surface_flush(mSurface);
  pixman_image_composite32(PixmanOperator(blend), src, mask, mTarget, 0, 0, 0, 0, area.l, area.t,
                           area.r - area.l, area.b - area.t);
  cairo_surface_mark_dirty_rectangle(mSurface, area.l, area.t, area.r - area.l, area.b - area.t);
  if (mask)
    pixman_image_unref(mask);
}

std::unique_ptr<APIBitmap> CairoDrawBackend::ScaleBitmap(const APIBitmap& bitmap, int targetScale)
{
  const auto& src = static_cast<const CairoBitmap&>(bitmap);
  const double srcScale = static_cast<double>(src.GetScale()) * src.GetDrawScale();
  if (targetScale < 1 || !(srcScale > 0.0))
    return nullptr;
  const double f = targetScale / srcScale;
  // A source at scale 2 and draw scale 1 taken to scale 3 gives f = 1.5, so 100 pixels become 150;
  // the 1e-9 keeps an exact product from rounding up a pixel.
  const double wd = std::ceil(src.GetWidth() * f - 1e-9);
  const double hd = std::ceil(src.GetHeight() * f - 1e-9);
  if (wd < 1.0 || hd < 1.0 || wd > kMaxPixels || hd > kMaxPixels)
    return nullptr;
  const int w = static_cast<int>(wd), h = static_cast<int>(hd);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
  {
    cairo_surface_destroy(s);
    return nullptr;
  }
  auto out = std::make_unique<CairoBitmap>(s, targetScale, 1.f);
  if (!out->Valid())
    return nullptr;

  // Reuse the compositor with the new image as a temporary target.
  pixman_image_t* savedTarget = mTarget;
  cairo_surface_t* savedSurface = mSurface;
  const int savedW = mWidth, savedH = mHeight;
  // Composite draws into mTarget within mWidth and mHeight, so those point at the new image until
  // it returns.
  mTarget = out->Image();
  mSurface = s;
  mWidth = w;
  mHeight = h;
  // A separate view keeps Composite's transform and filter off the shared image.
  pixman_image_t* view = src.NewView();
  Composite(view, src.GetWidth(), src.GetHeight(), 0.0, 0.0, f, f, DeviceRect{0, 0, w, h}, nullptr, false);
  if (view)
    pixman_image_unref(view);
  mTarget = savedTarget;
  mSurface = savedSurface;
  mWidth = savedW;
  mHeight = savedH;
  return out;
}

void CairoDrawBackend::DrawBitmap(const APIBitmap& bitmap, float x, float y, const IRECT& clipTo, const IBlend* blend)
{
  if (!mCr || !mTransformOK)
    return;
  const auto& b = static_cast<const CairoBitmap&>(bitmap);
  const double imageScale = static_cast<double>(b.GetScale()) * b.GetDrawScale();
  if (!(imageScale > 0.0))
    return;
  // Bitmaps follow the translation and scale of the current transform (the editor never rotates).
  double ox = x, oy = y;
  mTransform.TransformPoint(ox, oy);
  // Backing scale 2, no user scale, and an image scale of 2 give 1:1.
  const double sx = mScale * mTransform.mXX / imageScale;
  const double sy = mScale * mTransform.mYY / imageScale;
  double cl = clipTo.L, ct = clipTo.T, cr = clipTo.R, cb = clipTo.B;
  mTransform.TransformPoint(cl, ct);
  mTransform.TransformPoint(cr, cb);
  DeviceRect area = ToDevice(IRECT(static_cast<float>(cl), static_cast<float>(ct), static_cast<float>(cr),
                                   static_cast<float>(cb)));
  // The area lies within mClip and so within the region, leaving nothing outside the region to
  // keep.
  area = Intersect(area, mClip);
  pixman_image_t* view = b.NewView();
  Composite(view, b.GetWidth(), b.GetHeight(), ox * mScale, oy * mScale, sx, sy, area, blend, false);
  if (view)
    pixman_image_unref(view);
}

void CairoDrawBackend::DrawImage(const PixelImageRef& image, const IRECT& dest, const IBlend* blend)
{
  if (!mCr || !mTransformOK || !image.IsValid())
    return;
  double l = dest.L, t = dest.T, r = dest.R, b = dest.B;
  mTransform.TransformPoint(l, t);
  mTransform.TransformPoint(r, b);
  const double sx = (r - l) * mScale / image.width;
  const double sy = (b - t) * mScale / image.height;
  const auto whole = [](double v) { return v == std::round(v); };
  // A 16-pixel image in a 32-wide destination at scale 1 gives 2, a whole ratio drawn by pixman
  // directly.
  if (whole(sx) && whole(sy) && whole(l * mScale) && whole(t * mScale))
  {
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, image.width, image.height,
                                                   const_cast<uint32_t*>(image.data), image.stride);
    if (!src)
      return;
    Composite(src, image.width, image.height, l * mScale, t * mScale, sx, sy, mClip, blend, true);
    pixman_image_unref(src);
    return;
  }

  // A fractional ratio: each image pixel becomes the device pixels DrawPoint gives its unit square
  // (pixman's fixed-point stepping would put some boundaries elsewhere), expanded here and copied 1:1.
  const double unitW = (r - l) / image.width, unitH = (b - t) / image.height;
  // Three pixels into four device pixels from 0: edges 0, 1.33, 2.67, 4 give 0, 1, 3, 4, so pixel
  // 0 takes column 0, pixels 1 and 2 column 1, pixel 3 column 2.
  const auto columnEdge = [&](int k) { return FirstPixelPast((l + k * unitW) * mScale); };
  const auto rowEdge = [&](int k) { return FirstPixelPast((t + k * unitH) * mScale); };
  DeviceRect area{std::max(columnEdge(0), mClip.l), std::max(rowEdge(0), mClip.t),
                  std::min(columnEdge(image.width), mClip.r), std::min(rowEdge(image.height), mClip.b)};
  if (area.Empty())
    return;
  const int w = area.r - area.l, h = area.b - area.t;
  mExpanded.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  std::vector<int> sourceColumn(static_cast<size_t>(w));
  for (int k = 0, p = area.l; p < area.r; ++p)
  {
    // Pixel p takes the last source column whose leading edge is at or before it.
    while (k + 1 < image.width && columnEdge(k + 1) <= p)
      ++k;
    sourceColumn[static_cast<size_t>(p - area.l)] = k;
  }
  for (int k = 0, q = area.t; q < area.b; ++q)
  {
    while (k + 1 < image.height && rowEdge(k + 1) <= q)
      ++k;
    // The stride is in bytes, four to a pixel.
    const uint32_t* row = image.data + static_cast<size_t>(k) * static_cast<size_t>(image.stride / 4);
    uint32_t* out = mExpanded.data() + static_cast<size_t>(q - area.t) * static_cast<size_t>(w);
    for (int i = 0; i < w; ++i)
      out[i] = row[sourceColumn[static_cast<size_t>(i)]];
  }
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, mExpanded.data(), w * 4);
  if (!src)
    return;
  // The expanded pixels sit at the area's origin, copied 1:1.
  Composite(src, w, h, area.l, area.t, 1.0, 1.0, area, blend, true);
  pixman_image_unref(src);
}

void CairoDrawBackend::DrawPoint(const IColor& color, float x, float y, const IBlend* blend)
{
  if (!mCr || !mTransformOK)
    return;
  double l = x, t = y, r = static_cast<double>(x) + 1.0, b = static_cast<double>(y) + 1.0;
  mTransform.TransformPoint(l, t);
  mTransform.TransformPoint(r, b);
  // Whole pixels: the region's own clip is exact for them.
  const int dl = std::max(FirstPixelPast(l * mScale), mClip.l), dt = std::max(FirstPixelPast(t * mScale), mClip.t);
  const int dr = std::min(FirstPixelPast(r * mScale), mClip.r), db = std::min(FirstPixelPast(b * mScale), mClip.b);
  if (dr <= dl || db <= dt)
    return;
  // Whole device pixels through the same source and operator as any fill; the clip is device-level.
  cairo_save(mCr);
  // The rectangle is in device pixels; the restore brings back the user matrix.
  cairo_identity_matrix(mCr);
  cairo_new_path(mCr);
  cairo_rectangle(mCr, dl, dt, dr - dl, db - dt);
  SetSource(IPattern(color), blend);
  cairo_set_operator(mCr, CairoOperator(blend));
  cairo_fill(mCr);
  cairo_restore(mCr);
}

} // namespace dovemarch
