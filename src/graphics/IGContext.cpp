// Control list, frame cycle, sizing and the platform-hook defaults of IGContext. Event dispatch is in
// IGContextEvents.cpp, drawing and resources in IGContextDrawing.cpp.
#include "graphics/IGContext.h"

#include "framework/ResourcePaths.h"
#include "graphics/IControls.h"
#include "graphics/IGContextCaches.h"
#include "graphics/IGEditorDelegate.h"

#include <algorithm>
#include <cmath>

namespace dovemarch {

// A negative width or height becomes 0. A non-positive fps falls back to 18. A scale that is not
// finite or not positive becomes 1, and any other scale is clamped to [0.5, 4], so 6 becomes 4 and
// 0.2 becomes 0.5.
IGContext::IGContext(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
  : mDelegate(dlg), mBackend(MakeDrawBackend()), mWidth(std::max(0, w)), mHeight(std::max(0, h)),
    mFPS(fps > 0 ? fps : 18), mDrawScale(std::isfinite(scale) && scale > 0.f ? std::clamp(scale, 0.5f, 4.f) : 1.f),
    mBundleID(kPlugBundleID), mSharedResourcesSubPath("plimvex")
{
  // Paired with ReleaseResourceCaches in the destructor.
  RetainResourceCaches();
  // By the time the body runs, the backend exists, so the first drawing target can be created at
  // the initial pixel size.
  DrawResize();
}

IGContext::~IGContext()
{
  // Controls go first, while the backend and the caches still exist. The backend follows, and the
  // caches are released last.
  RemoveAllControls();
  mBackend.reset();
  ReleaseResourceCaches();
}

// ---- Platform hook defaults: an off-screen context has no view ----

void* IGContext::OpenWindow(void*)
{
  return nullptr;
}

void IGContext::CloseWindow()
{
  // The off-screen default only drops the controls, because there is no view to close.
  RemoveAllControls();
}

void IGContext::PlatformResize(bool)
{
  // The flag is ignored here; only the tooltips are refreshed.
  UpdateTooltips();
}

ECursor IGContext::SetMouseCursor(ECursor cursor)
{
  // Only records the cursor type and hands back the previous one, since there is no view to
  // change.
  const ECursor previous = mCursorType;
  mCursorType = cursor;
  return previous;
}

void IGContext::HideMouseCursor(bool hide, bool lock)
{
  // When the hidden state is unchanged, the call returns early and the lock request is ignored.
  // The lock can be true only while the cursor is hidden.
  if (hide == mCursorHidden)
    return;
  mCursorHidden = hide;
  mCursorLock = hide ? lock : false;
}

void IGContext::GetMouseLocation(float& x, float& y) const
{
  // Reports the last recorded position, not a live query.
  x = mMouseX;
  y = mMouseY;
}

bool IGContext::OpenURL(const char*)
{
  return false;
}

void IGContext::CreatePopupMenu(IControl&, IPopupMenu&, float, float) {}

void IGContext::LayoutAgain()
{
  // Hands this context back to the delegate so it can lay the controls out again.
  mDelegate.LayoutUI(this);
}

// ---- Control list ----

IControl* IGContext::AttachControl(IControl* control, int tag, const char* group)
{
  if (!control)
    return nullptr;
  // A negative tag means untagged, so any number of untagged controls may exist, but a
  // non-negative tag may be used only once.
  if (tag >= 0 && mCtrlTags.count(tag))
    return nullptr; // the caller keeps ownership
  // The delegate and the graphics context are set before OnInit, OnResize and OnRescale run, so
  // those hooks can reach them. OnAttached runs last, once the control is in the list and the tag
  // map.
  control->SetDelegate(mDelegate);
  control->SetGraphics(this);
  control->OnInit();
  control->OnResize();
  control->OnRescale();
  control->SetGroup(group);
  // The list takes ownership here. The version bump lets a stepped frame that is in progress
  // notice the change.
  mControls.emplace_back(control);
  ++mControlsVersion;
  if (tag >= 0)
    mCtrlTags[tag] = control;
  control->OnAttached();
  return control;
}

void IGContext::AttachBackground(const char* fileName)
{
  const IBitmap bitmap = LoadBitmap(fileName, 1, false, 0);
  // If the bitmap does not load, nothing is attached.
  if (!bitmap.IsValid())
    return;
  auto control = std::make_unique<IBitmapControl>(0.f, 0.f, bitmap, -1, EBlend::SrcOver);
  control->SetDelegate(mDelegate);
  control->SetGraphics(this);
  control->OnInit();
  control->OnResize();
  control->OnRescale();
  // Placed at index 0, the slot that IsBackground tests. It gets no tag and no group.
  mControls.insert(mControls.begin(), std::move(control));
  ++mControlsVersion;
  // Every existing index has shifted up by one, so the mouse-over index is moved too, to keep it
  // on the same control.
  if (mMouseOverIdx >= 0)
    ++mMouseOverIdx;
}

IControl* IGContext::ControlAt(int idx) const
{
  if (idx < 0 || idx >= NControls())
    return nullptr;
  return mControls[static_cast<size_t>(idx)].get();
}

IControl* IGContext::GetControlWithTag(int tag) const
{
  const auto it = mCtrlTags.find(tag);
  return it == mCtrlTags.end() ? nullptr : it->second;
}

IControl* IGContext::GetControlWithParamIdx(int paramIdx) const
{
  // Linear search that returns the first control whose LinkedToParam gives a value index of 0 or
  // more.
  for (const auto& c : mControls)
    if (c->LinkedToParam(paramIdx) >= 0)
      return c.get();
  return nullptr;
}

int IGContext::GetControlIdx(const IControl* control) const
{
  for (int i = 0; i < NControls(); ++i)
    if (mControls[static_cast<size_t>(i)].get() == control)
      return i;
  return -1;
}

bool IGContext::IsBackground(const IControl* control) const
{
  // Whatever control is first counts as the background, including one attached through
  // AttachControl when no background was attached.
  return !mControls.empty() && mControls.front().get() == control;
}

void IGContext::ForAllControlsFunc(const IControlFunction& func)
{
  // Indexing, rather than iterators, keeps the loop valid if func appends controls, and the
  // appended controls are visited as well.
  for (size_t i = 0; i < mControls.size(); ++i)
    func(mControls[i].get());
}

void IGContext::ForStandardControlsFunc(const IControlFunction& func)
{
  ForAllControlsFunc(func);
}

void IGContext::ForControlWithParam(int paramIdx, const IControlFunction& func)
{
  for (size_t i = 0; i < mControls.size(); ++i)
    if (mControls[i]->LinkedToParam(paramIdx) >= 0)
      func(mControls[i].get());
}

void IGContext::SetAllControlsDirty()
{
  // The false argument marks each control dirty without triggering its action.
  ForAllControlsFunc([](IControl* c) { c->SetDirty(false, -1); });
}

void IGContext::SetAllControlsClean()
{
  ForAllControlsFunc([](IControl* c) { c->SetClean(); });
}

void IGContext::UpdatePeers(IControl* caller, int valIdx)
{
  if (!caller)
    return;
  // A caller not linked to any parameter through valIdx changes nothing.
  const int paramIdx = caller->GetParamIdx(valIdx);
  if (paramIdx < 0)
    return;
  const double value = caller->GetValue(valIdx);
  for (size_t i = 0; i < mControls.size(); ++i)
  {
    IControl* c = mControls[i].get();
    if (c == caller)
      continue;
    const int idx = c->LinkedToParam(paramIdx);
    // Each peer receives the value at its own linked value index, which can differ from the
    // caller's valIdx.
    if (idx >= 0)
      c->SetValueFromDelegate(value, idx);
  }
}

void IGContext::RemoveAllControls()
{
  // Capture, mouse-over state and tags are cleared before any control is destroyed, so no raw
  // pointer to a freed control remains.
  ReleaseMouseCapture();
  mMouseOver = nullptr;
  mMouseOverIdx = -1;
  mMouseOverIdxBeforeOut = -1;
  mCtrlTags.clear();
  // Destroys the controls in the reverse of their attach order.
  while (!mControls.empty())
    mControls.pop_back(); // last attached goes first
  ++mControlsVersion;
}

// ---- Frame cycle ----

bool IGContext::IsDirty(IRECTList& rects)
{
  // Every control animates before the dirty check, so a control that an animation dirties is
  // collected in this same pass.
  for (size_t i = 0; i < mControls.size(); ++i)
    mControls[i]->Animate();

  bool dirty = false;
  for (size_t i = 0; i < mControls.size(); ++i)
  {
    IControl* c = mControls[i].get();
    if (c->IsDirty())
    {
      c->AddDirtyRects(rects);
      dirty = true;
    }
  }
  return dirty;
}

namespace {

// The size of a piece of a frame drawn in steps, in device pixels: small enough that one control's
// piece costs a fraction of a step, large enough that drawing a control piece by piece costs little
// more than drawing it whole.
constexpr int kPieceRows = 48;
// At a backing scale of 2, a piece of 48 by 128 device pixels covers 24 by 64 UI units.
constexpr int kPieceColumns = 128;

} // namespace

void IGContext::Draw(IRECTList& rects)
{
  // Starts an unpieced frame with no deadline, so the whole frame is drawn in this one call.
  AbandonFrame();
  StartFrame(rects, false);
  DrawFrameUntil(FrameClock::time_point::max());
}

void IGContext::StartFrame(IRECTList& rects, bool inPieces)
{
  mFrame.regions.clear();
  mFrame.region = mFrame.control = 0;
  // Records the list version so StepFrame can tell whether the controls changed mid-frame.
  mFrame.controlsVersion = mControlsVersion;
  mDrawnRegions.clear();
  // With nothing to draw, the frame stays inactive, and neither BeginFrame nor EndFrame runs.
  if (rects.Size() == 0)
    return;
  const float s = GetBackingPixelScale();
  if (mStrict)
  {
    // Strict mode draws a single region, the pixel-aligned bounding box of every dirty rect.
    mDrawnRegions.push_back(rects.Bounds().PixelAligned(s));
  }
  else
  {
    rects.PixelAlign(s);
    rects.Optimize();
    for (int r = 0; r < rects.Size(); ++r)
      mDrawnRegions.push_back(rects.Get(r));
  }
  // Pieces of a region: whole, or rows (and columns) of about kPieceRows x kPieceColumns device
  // pixels. Pieces are aligned outward: neighbours may share a pixel (drawn twice, the same) but
  // never leave one out.
  const auto cuts = [](int from, int to, int size, std::vector<int>& at) {
    // The cuts for 0 to 130 with size 48 are 0, 48, 96 and 130. The last piece always falls in
    // [size/2, 1.5 x size), except when the span itself is shorter than 1.5 x size, in which case
    // it stays whole.
    at.assign(1, from);
    for (int p = from; to - p >= size + size / 2;)
      at.push_back(p += size);
    at.push_back(to);
  };
  std::vector<int> rows, columns;
  for (const IRECT& region : mDrawnRegions)
  {
    if (!inPieces)
    {
      mFrame.regions.push_back(region);
      continue;
    }
    // UI coordinates are rounded to device pixels, so T = 10.5 at scale 2 becomes row 21.
    cuts(static_cast<int>(std::lround(region.T * s)), static_cast<int>(std::lround(region.B * s)), kPieceRows, rows);
    cuts(static_cast<int>(std::lround(region.L * s)), static_cast<int>(std::lround(region.R * s)), kPieceColumns,
         columns);
    for (size_t r = 0; r + 1 < rows.size(); ++r)
    {
      for (size_t c = 0; c + 1 < columns.size(); ++c)
      {
        mFrame.regions.push_back(IRECT(static_cast<float>(columns[c]) / s, static_cast<float>(rows[r]) / s,
                                       static_cast<float>(columns[c + 1]) / s, static_cast<float>(rows[r + 1]) / s)
                                   .PixelAligned(s));
      }
    }
  }
  mFrame.active = true;
  BeginFrame();
}

bool IGContext::DrawFrameUntil(FrameClock::time_point deadline)
{
  const bool timed = deadline != FrameClock::time_point::max();
  const float s = GetBackingPixelScale();
  // Progress lives in mFrame.region and mFrame.control, so a later call continues from where a
  // timed call stopped.
  while (mFrame.active && mFrame.region < mFrame.regions.size())
  {
    const IRECT piece = mFrame.regions[mFrame.region];
    while (mFrame.control < mControls.size())
    {
      // The control index advances before the deadline check, so a resumed call starts at the next
      // control.
      const bool drew = DrawControl(mControls[mFrame.control++].get(), piece, s);
      const bool last = mFrame.control == mControls.size() && mFrame.region + 1 == mFrame.regions.size();
      // The clock is read only after a control has drawn something. The final draw never reports
      // partial, because nothing would remain to resume.
      if (timed && drew && !last && FrameClock::now() >= deadline)
      {
        mRegionRECT = IRECT();
        return false;
      }
    }
    mFrame.control = 0;
    ++mFrame.region;
  }
  mRegionRECT = IRECT();
  // EndFrame runs only once, when a frame that was started finishes.
  if (mFrame.active)
  {
    mFrame.active = false;
    EndFrame();
  }
  return true;
}

void IGContext::AbandonFrame()
{
  if (!mFrame.active)
    return;
  // What it drew so far is in the image but was never presented: all of it is drawn again.
  mFrame.active = false;
  mFrame.regions.clear();
  mDrawnRegions.clear();
  // Marking every control dirty makes the next IsDirty pass collect the whole picture again.
  SetAllControlsDirty();
  EndFrame();
}

bool IGContext::DrawControl(IControl* control, const IRECT& bounds, float scale)
{
  if (!control)
    return false;
  // The background is drawn even when it is hidden.
  if (control->IsHidden() && !IsBackground(control))
    return false;
  const IRECT& r = control->GetRECT();
  // Pads by 0.75 UI units and snaps outward to device pixels to cover anti-aliased edges. At scale
  // 2, L = 10 gives floor(18.5) / 2 = 9 and R = 20 gives ceil(41.5) / 2 = 21.
  const IRECT padded(std::floor((r.L - 0.75f) * scale) / scale, std::floor((r.T - 0.75f) * scale) / scale,
                     std::ceil((r.R + 0.75f) * scale) / scale, std::ceil((r.B + 0.75f) * scale) / scale);
  const IRECT region = padded.Intersection(bounds);
  // The negated comparisons also reject a NaN width or height.
  if (!(region.W() > 0.f) || !(region.H() > 0.f))
    return false;
  // The padded rect is passed as the base, not the clipped region.
  PrepareRegion(region, padded);
  control->Draw(*this);
  CompleteRegion();
  return true;
}

void IGContext::PrepareRegion(const IRECT& r, const IRECT& base)
{
  // The transform and the clip are reset for each control, so one control's state cannot carry
  // into the next.
  mTransformStack.clear();
  mTransform = IMatrix();
  mClipRECT = r;
  mRegionRECT = r;
  mBaseRECT = base;
  mBackend->PrepareRegion(r, base, GetBackingPixelScale());
}

void IGContext::CompleteRegion()
{
  mBackend->CompleteRegion();
}

bool IGContext::RunFrame()
{
  return StepFrame(FrameClock::time_point::max()) != EFrameStep::Clean;
}

IGContext::EFrameStep IGContext::StepFrame(FrameClock::time_point deadline)
{
  // Controls came or went since the frame began: its pieces refer to the old list.
  if (mFrame.active && mFrame.controlsVersion != mControlsVersion)
    AbandonFrame();
  if (!mFrame.active)
  {
    IRECTList rects;
    if (!IsDirty(rects))
      return EFrameStep::Clean;
    // Controls are marked clean right after their rects are collected, so a control dirtied during
    // drawing is picked up by the next frame.
    SetAllControlsClean();
    // Pieces are used only when a deadline is given.
    StartFrame(rects, deadline != FrameClock::time_point::max());
    mFrame.began = FrameClock::now();
    // Collecting what is dirty took the step (a picture worked out): drawing starts at the next.
    if (mFrame.active && mFrame.began >= deadline)
      return EFrameStep::Partial;
  }
  else if (deadline != FrameClock::time_point::max())
  {
    const auto now = FrameClock::now();
    // A frame that began more than kMaxFrameDelay ago is finished without limit. A frame older
    // than kMaxFrameSpread gets at least kLateStep of time from now.
    if (now - mFrame.began > kMaxFrameDelay)
      deadline = FrameClock::time_point::max();
    else if (now - mFrame.began > kMaxFrameSpread)
      deadline = std::max(deadline, now + kLateStep);
  }
  ActivateGLContext();
  const bool done = DrawFrameUntil(deadline);
  DeactivateGLContext();
  return done ? EFrameStep::Complete : EFrameStep::Partial;
}

PixelImageRef IGContext::GetFramePixels()
{
  return mBackend->GetPixels();
}

bool IGContext::WritePNG(const char* path)
{
  // A null or empty path fails without reaching the backend.
  if (!path || !*path)
    return false;
  return mBackend->WritePNG(path);
}

// ---- Size and scale ----

int IGContext::PixelWidth() const
{
  // Rounds up, so a partial pixel is covered: 301 x 1.5 = 451.5 becomes 452.
  return static_cast<int>(std::ceil(static_cast<float>(WindowWidth()) * mScreenScale));
}

int IGContext::PixelHeight() const
{
  return static_cast<int>(std::ceil(static_cast<float>(WindowHeight()) * mScreenScale));
}

void IGContext::DrawResize()
{
  // The backend discards the old image, so any half-drawn frame is dropped and every control is
  // marked dirty first.
  AbandonFrame();
  mBackend->DrawResize(PixelWidth(), PixelHeight());
}

void IGContext::DoResizeNotify(bool needsPlatformResize)
{
  const float ws = GetPlatformWindowScale();
  // The products are truncated toward zero.
  const int w = static_cast<int>(ws * static_cast<float>(WindowWidth()));
  const int h = static_cast<int>(ws * static_cast<float>(WindowHeight()));
  PlatformResize(mDelegate.EditorResizeFromUI(w, h, needsPlatformResize));
}

void IGContext::Resize(int w, int h, float scale, bool needsPlatformResize)
{
  // Without this check, a NaN scale would pass through std::clamp unchanged.
  if (!std::isfinite(scale))
    return; // no meaningful size to go to; keep the current one
  mDelegate.ConstrainEditorResize(w, h);
  // After clamping, a request equal to the current size and scale does nothing.
  scale = std::clamp(scale, mMinScale, mMaxScale);
  if (w == mWidth && h == mHeight && scale == mDrawScale)
    return;
  // During a drag resize, mouse capture is kept so the drag can continue.
  if (!mResizingInProcess)
    ReleaseMouseCapture();
  mDrawScale = scale;
  mWidth = w;
  mHeight = h;
  // Order: the platform is notified, controls lay out at the new size, everything is marked dirty,
  // the image is recreated at the new pixel size, and then the delegate re-lays out if that is
  // enabled.
  DoResizeNotify(needsPlatformResize);
  ForAllControlsFunc([](IControl* c) { c->OnResize(); });
  SetAllControlsDirty();
  DrawResize();
  if (mLayoutOnResize)
    LayoutAgain();
}

void IGContext::SetScreenScale(float scale)
{
  if (!std::isfinite(scale) || scale <= 0.f)
    return; // a backing scale must be positive
  mScreenScale = scale;
  DoResizeNotify(true);
  ForAllControlsFunc([](IControl* c) { c->OnRescale(); });
  SetAllControlsDirty();
  DrawResize();
}

void IGContext::SetScaleConstraints(float lo, float hi)
{
  // Arguments given in either order work, so (2, 0.5) gives the range [0.5, 2].
  mMinScale = std::min(lo, hi);
  mMaxScale = std::max(lo, hi);
}

void IGContext::SetStrictDrawing(bool strict)
{
  mStrict = strict;
  SetAllControlsDirty();
}

void IGContext::EnableTooltips(bool enable)
{
  mEnableTooltips = enable;
  // Tooltips need mouse-over, but turning tooltips off leaves mouse-over enabled.
  if (enable)
    mEnableMouseOver = true;
}

void IGContext::BeginDragResize()
{
  mResizingInProcess = true;
  mShiftAtResize = false;
}

void IGContext::OnDragResize(float x, float y)
{
  if (mResizeMode == EUIResizerMode::Scale)
  {
    // The scale follows the pointer relative to where the press began; a press at the
    // origin gives no ratio to follow.
    if (!(mMouseDownX > 0.f) || !(mMouseDownY > 0.f))
      return;
    // A press at (200, 100) at draw scale 1 with the pointer at (300, 120) gives min(1.5, 1.2) =
    // 1.2, which Resize then clamps to the scale constraints.
    const float scale = std::min(x * mDrawScale / mMouseDownX, y * mDrawScale / mMouseDownY);
    Resize(mWidth, mHeight, scale, true);
  }
  else
  {
    if (!std::isfinite(x) || !std::isfinite(y))
      return;
    // The pointer position is truncated to whole UI units and becomes the new size.
    Resize(static_cast<int>(x), static_cast<int>(y), mDrawScale, true);
  }
}

void IGContext::EndDragResize()
{
  mResizingInProcess = false;
  // Resize calls only OnResize, so after a scaling drag the controls are rescaled once, here.
  if (mResizeMode == EUIResizerMode::Scale)
  {
    ForAllControlsFunc([](IControl* c) { c->OnRescale(); });
    SetAllControlsDirty();
  }
}

} // namespace dovemarch
