// Plain value types passed between the editor and the UI framework: rectangles, colours, text
// styles, blends, pointer and key records, bitmap handles and the drawing-only records. All are
// copyable values in UI units (the editor's design coordinates); none owns anything except IRECTList.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dovemarch {

// Stores edges rather than origin and size; W and H are R minus L and B minus T with no check, so
// an inverted rectangle gives a negative width or height.
struct IRECT
{
  float L = 0.f;
  float T = 0.f;
  float R = 0.f;
  float B = 0.f;

  constexpr IRECT() = default;
  constexpr IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}

  float W() const { return R - L; }
  float H() const { return B - T; }
  float Width() const { return R - L; }
  float Height() const { return B - T; }
  float CenterX() const { return (L + R) * 0.5f; }
  float CenterY() const { return (T + B) * 0.5f; }
  float Area() const { return W() * H(); }

  // Only the all-zero rectangle is empty; degenerate ones are the caller's to avoid.
  bool IsEmpty() const { return L == 0.f && T == 0.f && R == 0.f && B == 0.f; }

  // Half-open: the left and top edges are inside and the right and bottom ones are not, so
  // (0,0,10,10) holds (0,0) but not (10,5); the all-zero rectangle holds nothing.
  bool Contains(float x, float y) const
  {
    if (IsEmpty())
      return false;
    return x >= L && x < R && y >= T && y < B;
  }

  // Edges may coincide, so a rectangle contains itself; the result is false whenever either side
  // is all-zero.
  bool Contains(const IRECT& r) const
  {
    if (IsEmpty() || r.IsEmpty())
      return false;
    return r.L >= L && r.R <= R && r.T >= T && r.B <= B;
  }

  // Strict, so (0,0,10,10) and (10,0,20,10), which only share an edge, do not intersect.
  bool Intersects(const IRECT& r) const
  {
    if (IsEmpty() || r.IsEmpty())
      return false;
    return L < r.R && R > r.L && T < r.B && B > r.T;
  }

  // When they do not intersect, the result is the all-zero rectangle, which IsEmpty reports as
  // empty.
  IRECT Intersection(const IRECT& r) const
  {
    if (Intersects(r))
      return IRECT(std::max(L, r.L), std::max(T, r.T), std::min(R, r.R), std::min(B, r.B));
    return IRECT();
  }

  // Only an all-zero side is skipped; a degenerate one such as (5,5,5,5) still widens the result,
  // so (5,5,5,5) with (10,10,20,20) gives (5,5,20,20).
  IRECT Union(const IRECT& r) const
  {
    if (IsEmpty())
      return r;
    if (r.IsEmpty())
      return *this;
    return IRECT(std::min(L, r.L), std::min(T, r.T), std::max(R, r.R), std::max(B, r.B));
  }

  void UnionWith(const IRECT& r) { *this = Union(r); }

  // A negative pad shrinks the rectangle and can invert it.
  IRECT GetPadded(float p) const { return IRECT(L - p, T - p, R + p, B + p); }
  IRECT Padded(float p) const { return GetPadded(p); }

  // Smallest rectangle on the device-pixel grid of scale s that covers this one.
  IRECT PixelAligned(float s) const
  {
    // Example: with s 2, L 1.3 becomes floor(2.6) / 2 = 1.0 and R 3.1 becomes ceil(6.2) / 2 = 3.5;
    // s must not be 0.
    return IRECT(std::floor(L * s) / s, std::floor(T * s) / s, std::ceil(R * s) / s, std::ceil(B * s) / s);
  }

  IRECT GetTranslated(float x, float y) const { return IRECT(L + x, T + y, R + x, B + y); }

  bool operator==(const IRECT& o) const = default;
};

// Contiguous list of rectangles; the dirty regions of one frame.
class IRECTList
{
public:
  void Add(const IRECT& r) { mRects.push_back(r); }
  int Size() const { return static_cast<int>(mRects.size()); }
  const IRECT& Get(int i) const { return mRects[static_cast<size_t>(i)]; }
  void Set(int i, const IRECT& r) { mRects[static_cast<size_t>(i)] = r; }
  void Clear() { mRects.clear(); }
  // Each rectangle grows outward to the grid, which can make neighbours overlap.
  void PixelAlign(float scale)
  {
    for (IRECT& r : mRects)
      r = r.PixelAligned(scale);
  }
  // Returns all-zero for an empty list, since the union starts from the all-zero rectangle.
  IRECT Bounds() const
  {
    IRECT u;
    for (const IRECT& r : mRects)
      u.UnionWith(r);
    return u;
  }
  // Removes nested rectangles, cuts overlaps out of the smaller of each pair and merges
  // rectangles sharing a whole edge; every point covered before stays covered.
  void Optimize();

private:
  std::vector<IRECT> mRects;
};

// Alpha comes first in the constructor, and the default is opaque black.
struct IColor
{
  int A = 255;
  int R = 0;
  int G = 0;
  int B = 0;

  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  bool operator==(const IColor& o) const = default;
  // Packed as the backend stores it; components outside 0..255 are a caller error.
  uint32_t ToARGB32() const
  {
    // Example: (255,255,0,0) packs to 0xFFFF0000.
    return (static_cast<uint32_t>(A) << 24) | (static_cast<uint32_t>(R) << 16) | (static_cast<uint32_t>(G) << 8) |
           static_cast<uint32_t>(B);
  }
};

// Alpha leads, so COLOR_TRANSLUCENT is black at alpha 10 and COLOR_TRANSPARENT is fully clear.
inline constexpr IColor COLOR_TRANSPARENT(0, 0, 0, 0);
inline constexpr IColor COLOR_TRANSLUCENT(10, 0, 0, 0);
inline constexpr IColor COLOR_BLACK(255, 0, 0, 0);
inline constexpr IColor COLOR_BLACK_DROP_SHADOW(128, 0, 0, 0);
inline constexpr IColor COLOR_GRAY(255, 127, 127, 127);
inline constexpr IColor COLOR_LIGHT_GRAY(255, 240, 240, 240);
inline constexpr IColor COLOR_MID_GRAY(255, 200, 200, 200);
inline constexpr IColor COLOR_DARK_GRAY(255, 70, 70, 70);
inline constexpr IColor COLOR_WHITE(255, 255, 255, 255);
inline constexpr IColor COLOR_RED(255, 255, 0, 0);
inline constexpr IColor COLOR_GREEN(255, 0, 255, 0);
inline constexpr IColor COLOR_BLUE(255, 0, 0, 255);
inline constexpr IColor COLOR_YELLOW(255, 255, 255, 0);
inline constexpr IColor COLOR_ORANGE(255, 255, 127, 0);
inline constexpr IColor COLOR_INDIGO(255, 75, 0, 130);
inline constexpr IColor COLOR_VIOLET(255, 148, 0, 211);
inline constexpr IColor DEFAULT_BGCOLOR = COLOR_TRANSPARENT;
inline constexpr IColor DEFAULT_FGCOLOR = COLOR_MID_GRAY;
inline constexpr IColor DEFAULT_PRCOLOR = COLOR_LIGHT_GRAY;
inline constexpr IColor DEFAULT_FRCOLOR = COLOR_DARK_GRAY;
inline constexpr IColor DEFAULT_HLCOLOR = COLOR_TRANSLUCENT;
inline constexpr IColor DEFAULT_SHCOLOR(60, 0, 0, 0);
inline constexpr IColor DEFAULT_X1COLOR = COLOR_BLACK;
inline constexpr IColor DEFAULT_X2COLOR = COLOR_GREEN;
inline constexpr IColor DEFAULT_X3COLOR = COLOR_BLUE;
inline constexpr IColor DEFAULT_TEXT_FGCOLOR(255, 0, 0, 0);
inline constexpr IColor DEFAULT_TEXTENTRY_BGCOLOR(255, 255, 255, 255);
inline constexpr IColor DEFAULT_TEXTENTRY_FGCOLOR(255, 0, 0, 0);

// The values are explicit because IBlend's int constructor casts integers straight to them.
enum class EBlend : int32_t
{
  SrcOver = 0,
  SrcIn = 1,
  SrcOut = 2,
  SrcAtop = 3,
  DstOver = 4,
  DstIn = 5,
  DstOut = 6,
  DstAtop = 7,
  Add = 8,
  XOR = 9,
};

struct IBlend
{
  EBlend method = EBlend::SrcOver;
  float weight = 1.f;

  constexpr IBlend() = default;
  constexpr IBlend(EBlend m, float w) : method(m), weight(w) {}
  // Casts with no range check, so integers outside 0 to 9 give values that no enumerator names.
  constexpr IBlend(int m, float w) : method(static_cast<EBlend>(m)), weight(w) {}
};

// Alpha a colour paints with under an optional blend: int(A x weight), clamped to 0..255.
inline int BlendedAlpha(int alpha, const IBlend* blend)
{
  if (!blend)
    return std::clamp(alpha, 0, 255);
  // Example: alpha 200 at weight 0.5 gives 100, and alpha 255 at weight 0.75 gives 191.25,
  // truncated to 191; negative weights give 0.
  const float a = static_cast<float>(alpha) * blend->weight;
  if (!(a > 0.f)) // also catches NaN weights
    return 0;
  if (a >= 255.f)
    return 255;
  return static_cast<int>(a);
}

// Each one changes only the weight and keeps SrcOver, so BLEND_50 halves the alpha through
// BlendedAlpha.
inline constexpr IBlend BLEND_75(EBlend::SrcOver, 0.75f);
inline constexpr IBlend BLEND_50(EBlend::SrcOver, 0.5f);
inline constexpr IBlend BLEND_25(EBlend::SrcOver, 0.25f);
inline constexpr IBlend BLEND_10(EBlend::SrcOver, 0.1f);
inline constexpr IBlend BLEND_05(EBlend::SrcOver, 0.05f);
inline constexpr IBlend BLEND_01(EBlend::SrcOver, 0.01f);
inline constexpr IBlend BLEND_DST_IN(EBlend::DstIn, 1.f);
inline constexpr IBlend BLEND_DST_OVER(EBlend::DstOver, 1.f);

enum class ETextAlign : int32_t { Left = 0, Center = 1, Right = 2 };
enum class ETextVAlign : int32_t { Top = 0, Middle = 1, Bottom = 2 };

inline constexpr const char* DEFAULT_FONT = "Roboto-Regular";
inline constexpr float DEFAULT_TEXT_SIZE = 14.f;

struct IText
{
  // A fixed 64-byte buffer: names longer than 63 characters are cut, and SetFont keeps the last
  // byte zero.
  char mFont[64] = {};
  float mSize = DEFAULT_TEXT_SIZE;
  IColor mFGColor = DEFAULT_TEXT_FGCOLOR;
  IColor mTextEntryBGColor = DEFAULT_TEXTENTRY_BGCOLOR;
  IColor mTextEntryFGColor = DEFAULT_TEXTENTRY_FGCOLOR;
  float mAngle = 0.f;
  ETextAlign mAlign = ETextAlign::Center;
  ETextVAlign mVAlign = ETextVAlign::Middle;

  IText(float size = DEFAULT_TEXT_SIZE, const IColor& color = DEFAULT_TEXT_FGCOLOR, const char* font = nullptr,
        ETextAlign align = ETextAlign::Center, ETextVAlign valign = ETextVAlign::Middle, float angle = 0.f,
        const IColor& teBG = DEFAULT_TEXTENTRY_BGCOLOR, const IColor& teFG = DEFAULT_TEXTENTRY_FGCOLOR)
    : mSize(size), mFGColor(color), mTextEntryBGColor(teBG), mTextEntryFGColor(teFG), mAngle(angle), mAlign(align),
      mVAlign(valign)
  {
    // A null font falls back to DEFAULT_FONT here, while SetFont(nullptr) leaves the name empty.
    SetFont(font ? font : DEFAULT_FONT);
  }

  void SetFont(const char* font)
  {
    // Clearing first keeps a cut name terminated and removes leftovers of a longer previous name.
    std::memset(mFont, 0, sizeof(mFont));
    if (font)
      std::strncpy(mFont, font, sizeof(mFont) - 1);
  }
  // Each With function returns a changed copy and leaves this one as it was.
  IText WithFGColor(const IColor& c) const { IText t = *this; t.mFGColor = c; return t; }
  IText WithSize(float s) const { IText t = *this; t.mSize = s; return t; }
  IText WithAlign(ETextAlign a) const { IText t = *this; t.mAlign = a; return t; }
  IText WithVAlign(ETextVAlign a) const { IText t = *this; t.mVAlign = a; return t; }
};
// Any change to the members must keep the struct at 128 bytes, or the build fails.
static_assert(sizeof(IText) == 128);

inline const IText DEFAULT_TEXT{};
// Label text is larger and top-aligned, value text is bottom-aligned, and both are centred
// horizontally.
inline const IText DEFAULT_LABEL_TEXT{19.f, DEFAULT_TEXT_FGCOLOR, nullptr, ETextAlign::Center, ETextVAlign::Top};
inline const IText DEFAULT_VALUE_TEXT{14.f, DEFAULT_TEXT_FGCOLOR, nullptr, ETextAlign::Center, ETextVAlign::Bottom};

struct IMouseMod
{
  bool L = false;
  bool R = false;
  bool S = false;
  bool C = false;
  bool A = false;
  // IGContext keys pointer capture by this id, and its double-click, wheel and key paths always
  // use 0.
  uint64_t touchID = 0;
  float touchRadius = 0.f;

  IMouseMod() = default;
  // touchRadius is not set here and stays 0.
  IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false, uint64_t id = 0)
    : L(l), R(r), S(s), C(c), A(a), touchID(id)
  {
  }
};

struct IMouseInfo
{
  float x = 0.f;
  float y = 0.f;
  // Movement of a drag point; IGContext skips points where both values are 0.
  float dX = 0.f;
  float dY = 0.f;
  IMouseMod ms;
};

// Virtual key codes of IKeyPress::VK that the window layer produces for non-character keys; letters
// are their upper-case ASCII codes ('A' = 65), digits theirs ('0' = 48).
enum EVirtualKey : int32_t
{
  kVK_BACK = 8,
  kVK_TAB = 9,
  kVK_RETURN = 13,
  kVK_ESCAPE = 27,
  kVK_SPACE = 32,
  kVK_DELETE = 46,
};

struct IKeyPress
{
  int32_t VK = 0;
  // Four bytes plus a terminator, enough for one UTF-8 code point. strncpy copies at most four, so
  // the fifth byte stays zero and longer strings are cut, possibly mid-character.
  char utf8[5] = {};
  bool S = false;
  bool C = false;
  bool A = false;

  IKeyPress() = default;
  IKeyPress(const char* str, int vk, bool s = false, bool c = false, bool a = false) : VK(vk), S(s), C(c), A(a)
  {
    if (str)
      std::strncpy(utf8, str, sizeof(utf8) - 1);
  }
};

// A backend picture. The bitmap cache owns these; IBitmap only points at one.
class APIBitmap
{
public:
  APIBitmap(int w, int h, int scale, float drawScale) : mWidth(w), mHeight(h), mScale(scale), mDrawScale(drawScale) {}
  virtual ~APIBitmap() = default;
  // Copying is deleted, so each backend picture has a single object standing for it.
  APIBitmap(const APIBitmap&) = delete;
  APIBitmap& operator=(const APIBitmap&) = delete;

  int GetWidth() const { return mWidth; }   // device pixels
  int GetHeight() const { return mHeight; } // device pixels
  int GetScale() const { return mScale; }   // the screen scale its pixels were made for
  float GetDrawScale() const { return mDrawScale; }

private:
  int mWidth;
  int mHeight;
  int mScale;
  float mDrawScale;
};

// Adds frame count, frame layout and size in UI units to a backend picture pointer; copies share
// the same picture.
class IBitmap
{
public:
  IBitmap() = default;
  // Frame counts below 1 become 1, and a null name becomes empty.
  IBitmap(APIBitmap* api, int n, bool framesAreHorizontal, const char* name)
    : mAPIBitmap(api), mN(std::max(1, n)), mFramesAreHorizontal(framesAreHorizontal), mName(name ? name : "")
  {
    // UI size is device pixels divided by screen scale times draw scale: 400 by 200 pixels at
    // scale 2 and draw scale 1 gives 200 by 100. A null picture or zero scale leaves 0 by 0.
    if (api && api->GetScale() > 0)
    {
      const float scale = static_cast<float>(api->GetScale()) * api->GetDrawScale();
      mW = static_cast<int>(static_cast<float>(api->GetWidth()) / scale);
      mH = static_cast<int>(static_cast<float>(api->GetHeight()) / scale);
    }
  }

  bool IsValid() const { return mAPIBitmap != nullptr; }
  APIBitmap* GetAPIBitmap() const { return mAPIBitmap; }
  int W() const { return mW; }
  int H() const { return mH; }
  int N() const { return mN; }
  // Size of one frame in UI units; 0 for an invalid bitmap.
  int FrameWidth() const { return mFramesAreHorizontal ? mW / mN : mW; }
  // Integer division: a 202-wide bitmap with 4 horizontal frames has frames 50 wide, and vertical
  // frames divide the height the same way.
  int FrameHeight() const { return mFramesAreHorizontal ? mH : mH / mN; }
  bool GetFramesAreHorizontal() const { return mFramesAreHorizontal; }
  const std::string& GetResourceName() const { return mName; }
  int GetScale() const { return mAPIBitmap ? mAPIBitmap->GetScale() : 0; }
  float GetDrawScale() const { return mAPIBitmap ? mAPIBitmap->GetDrawScale() : 0.f; }

private:
  APIBitmap* mAPIBitmap = nullptr;
  int mW = 0;
  int mH = 0;
  int mN = 1;
  bool mFramesAreHorizontal = false;
  std::string mName;
};

// Affine map as TransformPoint applies it: x' = XX x + XY y + TX and y' = YX x + YY y + TY; the
// default is the identity.
struct IMatrix
{
  double mXX = 1.0, mYX = 0.0, mXY = 0.0, mYY = 1.0, mTX = 0.0, mTY = 0.0;

  IMatrix() = default;
  IMatrix(double xx, double yx, double xy, double yy, double tx, double ty)
    : mXX(xx), mYX(yx), mXY(xy), mYY(yy), mTX(tx), mTY(ty)
  {
  }
  // this, then o: points are mapped by this first.
  IMatrix Then(const IMatrix& o) const
  {
    return IMatrix(mXX * o.mXX + mYX * o.mXY, mXX * o.mYX + mYX * o.mYY, mXY * o.mXX + mYY * o.mXY,
                   mXY * o.mYX + mYY * o.mYY, mTX * o.mXX + mTY * o.mXY + o.mTX, mTX * o.mYX + mTY * o.mYY + o.mTY);
  }
  // Translate and Scale put the new step before the existing map, so points move by it first:
  // identity scaled by 2 then translated by (10,0) maps (0,0) to (20,0).
  IMatrix& Translate(double x, double y) { *this = IMatrix(1, 0, 0, 1, x, y).Then(*this); return *this; }
  IMatrix& Scale(double x, double y) { *this = IMatrix(x, 0, 0, y, 0, 0).Then(*this); return *this; }
  void TransformPoint(double& x, double& y) const
  {
    const double nx = mXX * x + mXY * y + mTX;
    const double ny = mYX * x + mYY * y + mTY;
    x = nx;
    y = ny;
  }
};

enum class EPatternType : int32_t { Solid = 0, Linear = 1, Radial = 2 };
enum class EPatternExtend : int32_t { None = 0, Pad = 1, Reflect = 2, Repeat = 3 };

struct IColorStop
{
  IColor mColor;
  float mOffset = 0.f;
};

// Holds at most 16 colour stops in place.
struct IPattern
{
  EPatternType mType = EPatternType::Solid;
  EPatternExtend mExtend = EPatternExtend::Pad;
  IColorStop mStops[16];
  int mNStops = 0;
  IMatrix mTransform;

  // A colour makes a one-stop solid pattern, while a type alone starts with no stops.
  IPattern(const IColor& color) : mNStops(1) { mStops[0].mColor = color; }
  IPattern(EPatternType type) : mType(type) {}
  bool AddStop(const IColor& c, float offset)
  {
    // Returns false and leaves the stops unchanged when all 16 are used.
    if (mNStops >= 16)
      return false;
    mStops[mNStops++] = IColorStop{c, offset};
    return true;
  }
  // With no stops added, this reads the default colour, opaque black.
  const IColor& GetStop0() const { return mStops[0].mColor; }
};

enum class ELineCap : int32_t { Butt = 0, Round = 1, Square = 2 };
enum class ELineJoin : int32_t { Miter = 0, Round = 1, Bevel = 2 };
enum class EFillRule : int32_t { Winding = 0, EvenOdd = 1 };
enum class EWinding : int32_t { CW = 0, CCW = 1 };

struct IStrokeOptions
{
  float mMiterLimit = 10.f;
  bool mPreserve = false;
  ELineCap mCapOption = ELineCap::Butt;
  ELineJoin mJoinOption = ELineJoin::Miter;
  float mDash[8] = {};
  float mDashOffset = 0.f;
  int mDashCount = 0;
};

struct IFillOptions
{
  EFillRule mFillRule = EFillRule::Winding;
  bool mPreserve = false;
};

// ARROW is 0 and the rest follow in order; IGContext sets ARROW when the pointer leaves.
enum class ECursor : int32_t
{
  ARROW = 0,
  IBEAM,
  WAIT,
  CROSS,
  UPARROW,
  SIZENWSE,
  SIZENESW,
  SIZEWE,
  SIZENS,
  SIZEALL,
  INO,
  HAND,
  APPSTARTING,
  HELP,
};

enum class EUIResizerMode : int32_t { Scale = 0, Size = 1 };

} // namespace dovemarch
