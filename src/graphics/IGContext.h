// The editor's graphics context: one per open editor, created by the editor delegate. Owns the
// ordered control list, runs the frame cycle (collect dirty controls, redraw their pixel-snapped
// regions into a retained image), holds the editor size and its draw and screen scales, dispatches
// pointer and key events, and offers the drawing interface and resource loading. UI thread only.
//
// Used as is, it is an off-screen context: frames go into its image (RunFrame, WritePNG,
// GetFramePixels). The window layer derives from it and overrides the platform hooks.
#pragma once

#include "graphics/IControl.h"
#include "graphics/IDrawBackend.h"
#include "graphics/IGraphicsStructs.h"
#include "graphics/IPopupMenu.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace dovemarch {

class IGEditorDelegate;

using IKeyHandlerFunc = std::function<bool(const IKeyPress& key, bool isUp)>;
using IControlFunction = std::function<void(IControl* control)>;

class IGContext
{
public:
  IGContext(IGEditorDelegate& dlg, int w, int h, int fps = 18, float scale = 1.f);
  virtual ~IGContext();
  IGContext(const IGContext&) = delete;
  IGContext& operator=(const IGContext&) = delete;

  // ---- Platform hooks (the window layer overrides these; off-screen defaults do nothing) ----
  virtual void* OpenWindow(void* parent);
  virtual void CloseWindow();
  virtual bool WindowIsOpen() const { return false; }
  virtual void PlatformResize(bool parentHasResized);
  virtual float GetPlatformWindowScale() const { return 1.f; }
  virtual ECursor SetMouseCursor(ECursor cursor);
  virtual void HideMouseCursor(bool hide = true, bool lock = true);
  virtual void GetMouseLocation(float& x, float& y) const;
  virtual bool OpenURL(const char* url);
  virtual void UpdateTooltips() {}
  // Opens a pop-up menu of the given items at (x, y); this platform has none.
  virtual void CreatePopupMenu(IControl& control, IPopupMenu& menu, float x, float y);
  virtual const char* GetBundleID() const { return mBundleID.c_str(); }
  virtual const char* GetAppGroupID() const { return mAppGroupID.c_str(); }
  void SetBundleID(const char* id) { mBundleID = id ? id : ""; }
  void SetAppGroupID(const char* id) { mAppGroupID = id ? id : ""; }
  void SetSharedResourcesSubPath(const char* sub) { mSharedResourcesSubPath = sub ? sub : ""; }
  const std::string& GetSharedResourcesSubPath() const { return mSharedResourcesSubPath; }
  virtual void ActivateGLContext() {}
  virtual void DeactivateGLContext() {}
  virtual void BeginFrame() {}
  virtual void EndFrame() {}
  bool IsCursorHidden() const { return mCursorHidden; }
  ECursor GetCursor() const { return mCursorType; }

  // ---- Control list ----
  IControl* AttachControl(IControl* control, int tag = -1, const char* group = "");
  void AttachBackground(const char* fileName);
  int NControls() const { return static_cast<int>(mControls.size()); }
  int ControlCount() const { return NControls(); }
  IControl* GetControl(int idx) const { return ControlAt(idx); }
  IControl* ControlAt(int idx) const;
  IControl* GetBackgroundControl() const { return ControlAt(0); }
  IControl* GetControlWithTag(int tag) const;
  IControl* GetControlWithParamIdx(int paramIdx) const;
  int GetControlIdx(const IControl* control) const;
  void ForAllControlsFunc(const IControlFunction& func);
  void ForStandardControlsFunc(const IControlFunction& func);
  void ForControlWithParam(int paramIdx, const IControlFunction& func);
  void SetAllControlsDirty();
  void SetAllControlsClean();
  void UpdatePeers(IControl* caller, int valIdx);
  void RemoveAllControls();

  // ---- Frame cycle ----
  using FrameClock = std::chrono::steady_clock;
  bool IsDirty(IRECTList& rects);
  void Draw(IRECTList& rects);
  // Whether the control had anything to draw in bounds.
  bool DrawControl(IControl* control, const IRECT& bounds, float scale);
  void PrepareRegion(const IRECT& r, const IRECT& base);
  void CompleteRegion();
  // One timer tick without a window: check, clean, draw. Returns whether anything was drawn.
  bool RunFrame();
  // A frame drawn over several calls, so that none holds the host's loop for long: the first call
  // takes what is dirty and cuts it into pieces of rows and columns, each call draws pieces until
  // the deadline passes.
  // Until a call returns Complete the image is part old, part new and must not be presented. A frame
  // still unfinished kMaxFrameSpread after it began (a loaded machine, a very long frame) goes on in
  // steps of at least kLateStep; one still unfinished kMaxFrameDelay after it began (a host that
  // hardly ever calls back) is finished in one call: the user's input waits for it.
  static constexpr std::chrono::milliseconds kMaxFrameSpread{40};
  static constexpr std::chrono::milliseconds kLateStep{3};
  static constexpr std::chrono::milliseconds kMaxFrameDelay{500};
  enum class EFrameStep { Clean, Partial, Complete };
  EFrameStep StepFrame(FrameClock::time_point deadline);
  bool FramePending() const { return mFrame.active; }
  // The pixel-aligned regions (UI units) the last complete frame repainted: all a presentation must
  // send.
  const std::vector<IRECT>& DrawnRegions() const { return mDrawnRegions; }
  // The retained image's pixels (premultiplied ARGB32), for presenting or inspection.
  PixelImageRef GetFramePixels();
  bool WritePNG(const char* path);

  // ---- Size and scale ----
  void Resize(int w, int h, float scale, bool needsPlatformResize = true);
  void SetScreenScale(float scale);
  void SetScaleConstraints(float lo, float hi);
  float GetMinScale() const { return mMinScale; }
  float GetMaxScale() const { return mMaxScale; }
  void SetLayoutOnResize(bool layout) { mLayoutOnResize = layout; }
  void SetStrictDrawing(bool strict);
  void EnableTooltips(bool enable);
  bool TooltipsEnabled() const { return mEnableTooltips; }
  void SetMouseOverEnabled(bool enable) { mEnableMouseOver = enable; }
  bool MouseOverEnabled() const { return mEnableMouseOver; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int FPS() const { return mFPS; }
  float GetDrawScale() const { return mDrawScale; }
  float GetScreenScale() const { return mScreenScale; }
  float GetBackingPixelScale() const { return mScreenScale * mDrawScale; }
  int WindowWidth() const { return static_cast<int>(static_cast<float>(mWidth) * mDrawScale); }
  int WindowHeight() const { return static_cast<int>(static_cast<float>(mHeight) * mDrawScale); }
  IRECT GetBounds() const { return IRECT(0.f, 0.f, static_cast<float>(mWidth), static_cast<float>(mHeight)); }
  void SetResizeMode(EUIResizerMode mode) { mResizeMode = mode; }
  EUIResizerMode GetResizeMode() const { return mResizeMode; }
  void BeginDragResize();
  void OnDragResize(float x, float y);
  void EndDragResize();
  bool IsInDragResize() const { return mResizingInProcess; }
  void SetPendingResizeScale(float scale) { mPendingResizeScale = scale; }
  float GetPendingResizeScale() const { return mPendingResizeScale; }
  bool GetShiftAtResize() const { return mShiftAtResize; }
  IGEditorDelegate& GetDelegate() const { return mDelegate; }

  // ---- Event dispatch ----
  void OnMouseDown(const std::vector<IMouseInfo>& points);
  void OnMouseUp(const std::vector<IMouseInfo>& points);
  void OnMouseDrag(const std::vector<IMouseInfo>& points);
  bool OnMouseDblClick(float x, float y, const IMouseMod& mod);
  bool OnMouseWheel(float x, float y, const IMouseMod& mod, float delta);
  bool OnMouseOver(float x, float y, const IMouseMod& mod);
  void OnMouseOut();
  // The pointer came back into the view after OnMouseOut: the shape it had when it left goes back on
  // when it comes back over the control it left from.
  void OnMouseEnter(float x, float y);
  // Whether a press at (x, y) should take the keyboard focus from the host: the editor has a key
  // handler, or the control there takes keys.
  bool WantsKeyFocus(float x, float y);
  bool OnKeyDown(float x, float y, const IKeyPress& key);
  bool OnKeyUp(float x, float y, const IKeyPress& key);
  void OnDrop(const char* path, float x, float y);
  void OnDropMultiple(const std::vector<const char*>& paths, float x, float y);
  IControl* GetMouseControl(float x, float y, bool capture, bool mouseOver = false, uint64_t touchID = 0);
  int GetMouseControlIdx(float x, float y, bool mouseOver = false);
  void ReleaseMouseCapture();
  bool ControlIsCaptured() const { return !mCapturedMap.empty(); }
  bool ControlIsCaptured(const IControl* control) const;
  IControl* GetCapturedControl(uint64_t touchID = 0) const;
  IControl* GetMouseOver() const { return mMouseOver; }
  int GetMouseOverIdx() const { return mMouseOverIdx; }
  void GetMouseDownPoint(float& x, float& y) const { x = mMouseDownX; y = mMouseDownY; }
  void SetKeyHandlerFunc(IKeyHandlerFunc func) { mKeyHandlerFunc = std::move(func); }
  bool MultiTouchEnabled() const { return mEnableMultiTouch; }

  // ---- Paths (UI units; points are mapped through the current transform when added) ----
  void PathClear();
  void PathMoveTo(float x, float y);
  void PathLineTo(float x, float y);
  void PathQuadraticBezierTo(float cx, float cy, float x2, float y2);
  void PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2, float y2);
  // Degrees, 0 = up (12 o'clock), growing clockwise on screen.
  void PathArc(float cx, float cy, float r, float a1, float a2, EWinding winding = EWinding::CW);
  void PathClose();
  void PathRect(const IRECT& r);
  void PathRoundRect(const IRECT& r, float tl, float tr, float br, float bl);
  void PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options = {},
                  const IBlend* blend = nullptr);
  void PathFill(const IPattern& pattern, const IFillOptions& options = {}, const IBlend* blend = nullptr);
  void PathTransformSetMatrix(const IMatrix& m);
  void PathTransformSave();
  void PathTransformRestore();
  void PathTransformReset();
  void PathTransformTranslate(float x, float y);
  void PathTransformScale(float x, float y);
  // Clips later drawing to r within the region being redrawn (no anti-aliasing).
  void SetClipRegion(const IRECT& r);
  const IRECT& GetClipRegion() const { return mClipRECT; }

  // ---- Shapes (each starts from an empty path) ----
  void DrawPoint(const IColor& color, float x, float y, const IBlend* blend = nullptr);
  void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* blend = nullptr,
                float thickness = 1.f);
  void DrawHorizontalLine(const IColor& color, float y, float x1, float x2, const IBlend* blend = nullptr,
                          float thickness = 1.f);
  void DrawVerticalLine(const IColor& color, float x, float y1, float y2, const IBlend* blend = nullptr,
                        float thickness = 1.f);
  void DrawHorizontalLine(const IColor& color, const IRECT& bounds, float y, const IBlend* blend = nullptr,
                          float thickness = 1.f);
  void DrawVerticalLine(const IColor& color, const IRECT& bounds, float x, const IBlend* blend = nullptr,
                        float thickness = 1.f);
  void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr, float thickness = 1.f);
  void FillRect(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr);
  void DrawRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius = 5.f,
                     const IBlend* blend = nullptr, float thickness = 1.f);
  void FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius = 5.f,
                     const IBlend* blend = nullptr);
  void DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend = nullptr,
                  float thickness = 1.f);
  void FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* blend = nullptr);
  void DrawEllipse(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr, float thickness = 1.f);
  void FillEllipse(const IColor& color, const IRECT& bounds, const IBlend* blend = nullptr);
  void DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2, const IBlend* blend = nullptr,
               float thickness = 1.f);
  void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                    const IBlend* blend = nullptr);
  void DrawTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                    const IBlend* blend = nullptr, float thickness = 1.f);

  // ---- Text ----
  void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend = nullptr);
  void DrawText(const IText& text, const char* str, float x, float y, const IBlend* blend = nullptr);
  float MeasureText(const IText& text, const char* str, IRECT& bounds);

  // ---- Bitmaps and prepared images ----
  IBitmap LoadBitmap(const char* name, int nStates = 1, bool framesAreHorizontal = false, int targetScale = 0);
  IBitmap GetScaledBitmap(const IBitmap& src);
  void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame = 1, const IBlend* blend = nullptr);
  void RetainBitmap(const IBitmap& bitmap, const char* name);
  void ReleaseBitmap(const IBitmap& bitmap);
  IBitmap ScaleBitmap(const IBitmap& src, const char* name, int targetScale);
  static bool BitmapExtSupported(const char* ext);
  // Draws premultiplied ARGB32 pixels (native byte order) over dest without per-pixel conversion;
  // whole-number pixel ratios are pixel-exact (as one DrawPoint per image pixel would be).
  void DrawImage(const PixelImageRef& image, const IRECT& dest, const IBlend* blend = nullptr);

  // ---- Fonts ----
  bool LoadFont(const char* fontID, const char* fileName);
  // Finds fileName through the resource lookup and reads it; false when not found.
  virtual std::unique_ptr<PlatformFont> LoadPlatformFont(const char* fontID, const char* fileName);

  IDrawBackend& Backend() { return *mBackend; }

protected:
  // Backend surface rebuild for the current pixel size.
  void DrawResize();
  int PixelWidth() const;
  int PixelHeight() const;
  void DoResizeNotify(bool needsPlatformResize);

  bool mCursorHidden = false;
  bool mCursorLock = false;
  ECursor mCursorType = ECursor::ARROW;
  ECursor mCursorBeforeOut = ECursor::ARROW;
  int mMouseOverIdxBeforeOut = -1;
  bool mPointerOut = false;
  float mMouseX = 0.f;
  float mMouseY = 0.f;

private:
  struct TextLayout;
  bool LayoutText(const IText& text, const char* str, const IRECT& bounds, TextLayout& out);
  std::unique_ptr<APIBitmap> LoadAPIBitmap(const std::string& located, int scale);
  bool SearchImageResource(const std::string& name, int targetScale, int& sourceScale, std::string& located);
  std::vector<int> ScaleSearchOrder(int targetScale) const;
  IBitmap ScaleAPIBitmap(const APIBitmap& src, const char* name, int n, bool horizontal, int targetScale);
  bool IsBackground(const IControl* control) const;
  void LayoutAgain();
  // Replaces the path with the ellipse inscribed in bounds, radii rx and ry.
  void PathEllipse(const IRECT& bounds, float rx, float ry);

  IGEditorDelegate& mDelegate;
  std::unique_ptr<IDrawBackend> mBackend;
  int mWidth;
  int mHeight;
  int mFPS;
  float mDrawScale;
  float mScreenScale = 1.f;
  float mMinScale = 0.5f;
  float mMaxScale = 4.f;
  std::vector<std::unique_ptr<IControl>> mControls;
  std::unordered_map<int, IControl*> mCtrlTags;
  IControl* mMouseOver = nullptr;
  int mMouseOverIdx = -1;
  std::unordered_map<uint64_t, IControl*> mCapturedMap;
  bool mEnableMultiTouch = false;
  float mMouseDownX = -1.f;
  float mMouseDownY = -1.f;
  bool mEnableMouseOver = false;
  bool mStrict = false;
  bool mEnableTooltips = false;
  bool mResizingInProcess = false;
  bool mLayoutOnResize = false;
  EUIResizerMode mResizeMode = EUIResizerMode::Scale;
  float mPendingResizeScale = 0.f;
  bool mShiftAtResize = false;
  IKeyHandlerFunc mKeyHandlerFunc;
  IPopupMenu mPromptPopupMenu;
  IMatrix mTransform;
  std::vector<IMatrix> mTransformStack;
  IRECT mClipRECT;
  IRECT mRegionRECT; // the region being redrawn; empty outside a frame
  IRECT mBaseRECT;   // the area of the control being redrawn
  // Whether a shape within l, t, r, b (untransformed units), reach further for its stroke, cannot
  // touch the region being redrawn.
  bool OutsideRegion(float l, float t, float r, float b, float reach) const;
  std::vector<IRECT> mDrawnRegions;
  // The frame under way: its regions (pieces when drawn in steps) and the next region and control.
  struct PendingFrame
  {
    std::vector<IRECT> regions;
    size_t region = 0;
    size_t control = 0;
    uint64_t controlsVersion = 0;
    FrameClock::time_point began;
    bool active = false;
  } mFrame;
  uint64_t mControlsVersion = 0; // changes whenever a control comes or goes
  void StartFrame(IRECTList& rects, bool inPieces);
  bool DrawFrameUntil(FrameClock::time_point deadline);
  void AbandonFrame();
  std::string mBundleID;
  std::string mAppGroupID;
  std::string mSharedResourcesSubPath;
};

} // namespace dovemarch
