// Base class of everything drawn in the editor: a drawing rect and a hit rect, values that may be
// linked to plug-in parameters, visibility/enable flags, the dirty flag the frame cycle reads, an
// optional action run on user changes and an optional animation. Owned by the IGContext it is
// attached to; UI thread only.
#pragma once

#include "graphics/IGraphicsStructs.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace dovemarch {

class IControl;
class IGContext;
class IGEditorDelegate;
class IParam;
class IPopupMenu;
struct IGestureInfo;
struct IMidiMsg;

using IActionFunction = std::function<void(IControl*)>;
using IAnimationFunction = std::function<void(IControl*)>;
using IGestureFunc = std::function<void(IControl*, const IGestureInfo&)>;

// One value slot of a control. idx is the linked parameter (-1 when unlinked) and value is
// normalized to [0,1] once SetDirty has run.
struct ParamTuple
{
  int idx = -1;
  double value = 0.0;
};

// Milliseconds that DefaultClickActionFunc passes as the animation length.
inline constexpr float DEFAULT_ANIMATION_DURATION = 100.f;

// Ends the animation once GetAnimationProgress exceeds 1.
void DefaultAnimationFunc(IControl* control);
// Usable as an action function: it starts DefaultAnimationFunc when the user changes a value.
void DefaultClickActionFunc(IControl* control);
void EmptyClickActionFunc(IControl* control);

// Not copyable. mGraphics and mDelegate are set after construction; until then GetParam returns
// null and SetDirty only marks the control locally.
class IControl
{
public:
  // With paramIdx -1 the single slot is unlinked.
  IControl(const IRECT& bounds, int paramIdx = -1, IActionFunction actionFunc = nullptr);
  IControl(const IRECT& bounds, std::initializer_list<int> params, IActionFunction actionFunc = nullptr);
  // One unlinked slot that only runs an action.
  IControl(const IRECT& bounds, IActionFunction actionFunc);
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
  virtual void OnMouseUp(float x, float y, const IMouseMod& mod);
  virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
  virtual bool OnKeyDown(float x, float y, const IKeyPress& key);
  virtual bool OnKeyUp(float x, float y, const IKeyPress& key);
  // A control that takes keys while the pointer is over it; a press on it gives the editor the
  // keyboard focus (otherwise the host keeps it).
  virtual bool WantsKeys() const { return false; }
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();
  virtual void OnTouchCancelled(float x, float y, const IMouseMod& mod);
  virtual void OnDrop(const char* path);
  virtual void OnDropMultiple(const std::vector<const char*>& paths);
  virtual bool IsDropTarget() const { return false; }
  virtual void OnRescale() {}
  virtual void OnResize() {}
  virtual void OnInit() {}
  virtual void OnAttached() {}
  virtual void OnMsgFromDelegate(int msgTag, int dataSize, const void* data);
  virtual void OnMidi(const IMidiMsg& msg);
  virtual void OnGesture(const IGestureInfo& info);
  virtual void CreateContextMenu(IPopupMenu& menu);
  virtual void OnPopupMenuSelection(IPopupMenu* menu, int valIdx);
  virtual void OnDeleteFromPopupMenu(IPopupMenu* menu, int itemIdx);
  virtual void OnTextEntryCompletion(const char* str, int valIdx);
  virtual void OnContextSelection(int itemSelected);
  virtual void Draw(IGContext& g) = 0;
  virtual void DrawPTHighlight(IGContext& g);
  // Relinks one slot and redraws without sending anything; an out-of-range valIdx is ignored.
  virtual void SetParamIdx(int paramIdx, int valIdx = 0);
  // Maps a point to a slot index; -1 means no single slot, which most callers treat as every slot.
  virtual int GetValIdxForPos(float x, float y) const;
  // For values coming from the delegate: ignored while this control has the mouse captured, and
  // never sent back.
  virtual void SetValueFromDelegate(double value, int valIdx = 0);
  // For values set by the user: stores the value, sends it and runs the action when it changed.
  virtual void SetValueFromUserInput(double value, int valIdx = 0);
  virtual void SetValueToDefault(int valIdx = -1);
  // Stores the value only, with no clamping, redraw or send; callers follow it with SetDirty.
  virtual void SetValue(double value, int valIdx = 0);
  virtual void SetText(const IText& text) { mText = text; }
  virtual void SetPosition(float x, float y);
  virtual void SetSize(float w, float h);
  virtual void Hide(bool hide);
  virtual void SetDisabled(bool disable);
  virtual void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  // Hit testing uses the target rect, which can differ from the drawing rect.
  virtual bool IsHit(float x, float y) const { return mTargetRECT.Contains(x, y); }
  // By default clamps every slot, sends every linked one and runs the action. Pass false to redraw
  // only.
  virtual void SetDirty(bool triggerAction = true, int valIdx = -1);
  virtual void SetClean() { mDirty = false; }
  // True while an animation function is set, whatever mDirty holds.
  virtual bool IsDirty();
  // Adds what of the control the frame must repaint (called while collecting a frame's regions, for a
  // dirty control): by default its rectangle grown by 0.75 units, so anti-aliased edges are repainted.
  virtual void AddDirtyRects(IRECTList& rects);
  virtual void OnGUIIdle() {}
  // Gestures are refused while an animation runs, even when recognizers are attached.
  virtual bool GetWantsGestures() const { return !mGestureFuncs.empty() && !mAnimationFunc; }
  // Sets values from a pointer position inside bounds: direction 0 is vertical, bottom = 0;
  // anything else is horizontal, left = 0. valIdx -1 sets every slot.
  virtual void SnapToMouse(float x, float y, int direction, const IRECT& bounds, int valIdx = -1,
                           double scalar = 1.0, double minClip = 0.0, double maxClip = 1.0);
  // Clears the animation, redraws, then runs the animation-end action if one is set.
  virtual void OnEndAnimation();

  int GetParamIdx(int valIdx = 0) const;
  double GetValue(int valIdx = 0) const;
  // ValueCount is the same count under another name.
  int NVals() const { return static_cast<int>(mVals.size()); }
  int ValueCount() const { return NVals(); }
  int LinkedToParam(int paramIdx) const;
  const IParam* GetParam(int valIdx = 0) const;
  // Does nothing unless prompting is enabled, the slot is linked, and a graphics context is
  // attached.
  void PromptUserInput(int valIdx = 0);

  // Restarts the clock only; the function is left unchanged.
  void StartAnimation(double durationMs);
  double GetAnimationProgress() const;
  void Animate();
  // Replaces the function but keeps the previous start time and duration.
  void SetAnimation(IAnimationFunction func) { mAnimationFunc = std::move(func); }
  // Replaces the function and restarts the clock with the new duration.
  void SetAnimation(IAnimationFunction func, double durationMs);
  IAnimationFunction GetAnimationFunction() const { return mAnimationFunc; }
  void SetAnimationEndActionFunction(IActionFunction f) { mAnimationEndActionFunc = std::move(f); }
  void SetActionFunction(IActionFunction f) { mActionFunc = std::move(f); }
  IActionFunction GetActionFunction() const { return mActionFunc; }

  const IRECT& GetRECT() const { return mRECT; }
  const IRECT& Rect() const { return mRECT; }
  void SetRECT(const IRECT& r) { mRECT = r; }
  void SetRect(const IRECT& r) { mRECT = r; }
  const IRECT& GetTargetRECT() const { return mTargetRECT; }
  const IRECT& TargetRect() const { return mTargetRECT; }
  void SetTargetRECT(const IRECT& r) { mTargetRECT = r; }
  void SetTargetRect(const IRECT& r) { mTargetRECT = r; }
  // Sets both rects to the same rectangle.
  void SetTargetAndDrawRECTs(const IRECT& r) { mRECT = mTargetRECT = r; }

  IGContext* GetUI() const { return mGraphics; }
  IGContext* Graphics() const { return mGraphics; }
  IGEditorDelegate* GetDelegate() const { return mDelegate; }
  IGEditorDelegate* EditorDelegate() const { return mDelegate; }
  // The delegate is held by address. Nothing in this class deletes it or mGraphics.
  void SetDelegate(IGEditorDelegate& d) { mDelegate = &d; }
  void SetGraphics(IGContext* g) { mGraphics = g; }

  const IText& GetText() const { return mText; }
  const IBlend& GetBlend() const { return mBlend; }
  void SetBlend(const IBlend& b) { mBlend = b; }
  const std::string& GetGroup() const { return mGroup; }
  // Null is stored as an empty string. SetTooltip below does the same.
  void SetGroup(const char* group) { mGroup = group ? group : ""; }
  const std::string& GetTooltip() const { return mTooltip; }
  void SetTooltip(const char* t) { mTooltip = t ? t : ""; }
  int GetTextEntryLength() const { return mTextEntryLength; }
  // The length limit for text entry; it defaults to 7.
  void SetTextEntryLength(int len) { mTextEntryLength = len; }

  bool IsHidden() const { return mHide; }
  bool IsDisabled() const { return mDisabled; }
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  bool GetMouseIsOver() const { return mMouseIsOver; }
  bool GetMouseOverWhenDisabled() const { return mMouseOverWhenDisabled; }
  bool GetMouseEventsWhenDisabled() const { return mMouseEventsWhenDisabled; }
  bool GetMouseDblAsSingleClick() const { return mDblAsSingleClick; }
  bool GetWantsMultiTouch() const { return mWantsMultiTouch; }
  bool GetPromptDisabled() const { return mDisablePrompt; }
  // SetHoverWhenDisabled and SetMouseOverWhenDisabled write the same field. SetPressWhenDisabled
  // and SetMouseEventsWhenDisabled do the same for mouse events.
  void SetHoverWhenDisabled(bool b) { mMouseOverWhenDisabled = b; }
  void SetPressWhenDisabled(bool b) { mMouseEventsWhenDisabled = b; }
  void SetMouseOverWhenDisabled(bool b) { mMouseOverWhenDisabled = b; }
  void SetMouseEventsWhenDisabled(bool b) { mMouseEventsWhenDisabled = b; }
  void SetDoubleClickAsPress(bool b) { mDblAsSingleClick = b; }
  void SetWantsMultiTouch(bool b) { mWantsMultiTouch = b; }
  // Passing false enables PromptUserInput; the default is disabled.
  void DisablePrompt(bool disable) { mDisablePrompt = disable; }
  void SetPromptShowsParamLabel(bool b) { mPromptShowsParamLabel = b; }
  void AttachGestureRecognizer(int type, IGestureFunc func);

protected:
  // Lets subclasses drop hover state without the redraw that OnMouseOut triggers.
  void ClearMouseIsOver() { mMouseIsOver = false; }

  // The drawing rectangle; SetPosition and SetSize move and resize it.
  IRECT mRECT;
  // The hit-test rectangle; SetSize and SetTargetAndDrawRECTs reset it to match mRECT.
  IRECT mTargetRECT;
  std::string mGroup;
  IText mText = DEFAULT_TEXT;
  IBlend mBlend;
  int mTextEntryLength = 7;
  // Starts true, so a new control is drawn on the first frame. Only SetClean clears it.
  bool mDirty = true;
  bool mHide = false;
  bool mDisabled = false;
  // true means right-click and value-area clicks do not open text entry.
  bool mDisablePrompt = true;
  bool mDblAsSingleClick = false;
  bool mMouseOverWhenDisabled = false;
  bool mMouseEventsWhenDisabled = false;
  bool mIgnoreMouse = false;
  bool mWantsMultiTouch = false;
  bool mPromptShowsParamLabel = false;
  // Updated by OnMouseOver and OnMouseOut, and cleared on move, resize and ClearMouseIsOver.
  bool mMouseIsOver = false;
  std::string mTooltip;
  IGEditorDelegate* mDelegate = nullptr;
  IGContext* mGraphics = nullptr;
  IActionFunction mActionFunc;
  IActionFunction mAnimationEndActionFunc;
  // Non-null while animating; Animate calls it and IsDirty reports true.
  IAnimationFunction mAnimationFunc;
  // Both values are steady-clock milliseconds that GetAnimationProgress compares with NowMs.
  double mAnimationStartMs = 0.0;
  double mAnimationDurationMs = 0.0;
  // The value slots; NVals() is their count, and every index check uses it.
  std::vector<ParamTuple> mVals;
  // Gesture handlers keyed by type; each type holds at most one handler.
  std::map<int, IGestureFunc> mGestureFuncs;
};

} // namespace dovemarch
