/*
 * Declares the stock editor controls as combinations of two kinds of base: an IControl-derived
 * behaviour class that handles the mouse, and a drawing mix-in that holds a non-owning back
 * pointer to the control it draws for. IVKnobControl pairs drag-to-turn with the vector mix-in,
 * IBSwitchControl pairs click-to-cycle with the bitmap mix-in, and IBitmapControl pairs a plain
 * IControl with the bitmap mix-in. The text label and the web link have no mix-in, and the web
 * link extends the text label. Vector looks are carried by the IVStyle value type, which is copied
 * into each control rather than shared.
 */
#pragma once
// The ready-made controls of the editor that are not the plug-in's own: the vector knob, the bitmap
// switch, the text label, the web link and the picture control, with the behaviour bases they are
// built from (drag-to-turn, click-to-cycle, vector style, bitmap frames). UI thread only; each is
// owned by the graphics context it is attached to.

#include "graphics/IControl.h"
#include "graphics/IGraphicsStructs.h"

#include <string>
#include <vector>

namespace dovemarch {

// EVColor values index IVColorSpec::mColors. kNumColors is the count and array size, not a colour.
enum class EVColor : int32_t { kBG = 0, kFG, kPR, kFR, kHL, kSH, kX1, kX2, kX3, kNumColors };
enum class EVShape : int32_t { Rectangle = 0, Ellipse = 1, Triangle = 2, EndsRounded = 3, AllRounded = 4 };
enum class EDirection : int32_t { Vertical = 0, Horizontal = 1 };
enum class EVLabelPosition : int32_t { Top = 0, Right = 1, Bottom = 2, Left = 3 };

// The initializer list must stay in the same order as EVColor, because GetColor indexes the array
// by the enum's integer value.
struct IVColorSpec {
  IColor mColors[static_cast<int>(EVColor::kNumColors)] = {DEFAULT_BGCOLOR, DEFAULT_FGCOLOR, DEFAULT_PRCOLOR,
                                                           DEFAULT_FRCOLOR, DEFAULT_HLCOLOR, DEFAULT_SHCOLOR,
                                                           DEFAULT_X1COLOR, DEFAULT_X2COLOR, DEFAULT_X3COLOR};
  // Valid only for values below kNumColors, since the enum is cast straight to an array index.
  const IColor& GetColor(EVColor c) const { return mColors[static_cast<int>(c)]; }
};

// The look of a vector control.
struct IVStyle {
  bool hideCursor = true;
  bool showLabel = true;
  bool showValue = true;
  bool drawFrame = true;
  bool drawShadows = true;
  bool emboss = false;
  float roundness = 0.f;
  float frameThickness = 1.f;
  float shadowOffset = 3.f;
  float widgetFrac = 1.f;
  float angle = 0.f;
  IVColorSpec colorSpec;
  IText labelText = DEFAULT_LABEL_TEXT;
  IText valueText = DEFAULT_VALUE_TEXT;
  EVLabelPosition labelPosition = EVLabelPosition::Top;

  // Returns a modified copy and leaves this style unchanged, so calls can chain from the constant
  // default, as in DEFAULT_STYLE.WithShowValue(false).WithShowLabel(false).
  IVStyle WithShowValue(bool show) const
  {
    IVStyle s = *this;
    s.showValue = show;
    return s;
  }
  IVStyle WithShowLabel(bool show) const
  {
    IVStyle s = *this;
    s.showLabel = show;
    return s;
  }
};

// As an inline variable it is one object shared by every translation unit, and it serves as
// IVKnobControl's default style argument.
inline const IVStyle DEFAULT_STYLE{};

inline constexpr float DEFAULT_KNOB_TRACK_TO_HANDLE = 4.f;
inline constexpr float DEFAULT_KNOB_INNER_POINTER_FRAC = 0.1f;
inline constexpr float DEFAULT_KNOB_OUTER_POINTER_FRAC = 1.f;
inline constexpr float DEFAULT_KNOB_POINTER_THICKNESS = 2.5f;
inline constexpr float DEFAULT_MAX_SPLASH_RADIUS = 50.f;
inline constexpr float DEFAULT_TRACK_SIZE = 2.f;
// Brightness offset of a disabled vector shape: int(-0.25 x 255).
inline constexpr int DISABLED_SHAPE_OFFSET = -63;

// Mix-in for controls drawn with vector shapes; refers to its owning control.
class IVectorBase {
public:
  IVectorBase(const IVStyle& style, bool labelInWidget = false, bool valueInWidget = false);
  virtual ~IVectorBase() = default;

  virtual void OnStyleChanged() {}
  virtual void SetStyle(const IVStyle& style);
  virtual void DrawBackground(IGContext& g, const IRECT& rect);
  virtual void DrawWidget(IGContext&) {}
  virtual void DrawLabel(IGContext& g);
  virtual void DrawValue(IGContext& g, bool mouseOver);
  virtual void DrawPressableShape(IGContext& g, EVShape shape, const IRECT& bounds, bool pressed, bool mouseOver,
                                  bool disabled);

  // Lays out label, widget and value inside parent; returns the widget area.
  IRECT MakeRects(const IRECT& parent, bool hasHandle = false);

  const IVStyle& GetStyle() const { return mStyle; }
  const IColor& GetColor(EVColor c) const { return mStyle.colorSpec.GetColor(c); }
  const IRECT& GetWidgetBounds() const { return mWidgetBounds; }
  const IRECT& GetLabelBounds() const { return mLabelBounds; }
  const IRECT& GetValueBounds() const { return mValueBounds; }
  const std::string& GetLabelStr() const { return mLabelStr; }
  const std::string& GetValueStr() const { return mValueStr; }
  float GetTrackSize() const { return mTrackSize; }
  // Together with SetSplashRadius this only stores values; GetMaxSplashRadius reports the limit
  // that starts at DEFAULT_MAX_SPLASH_RADIUS.
  void SetSplashPoint(float x, float y)
  {
    mSplashX = x;
    mSplashY = y;
  }
  void SetSplashRadius(float r) { mSplashRadius = r; }
  float GetMaxSplashRadius() const { return mMaxSplashRadius; }

protected:
  void AttachIControl(IControl* control, const char* label);
  void DrawPressableEllipse(IGContext& g, const IRECT& bounds, bool pressed, bool mouseOver, bool disabled);

  // Non-owning back pointer. It stays nullptr until AttachIControl is called.
  IControl* mControl = nullptr;
  IVStyle mStyle;
  // Set from the constructor flags labelInWidget and valueInWidget.
  bool mLabelInWidget = false;
  bool mValueInWidget = false;
  float mSplashRadius = 0.f;
  float mSplashX = 0.f;
  float mSplashY = 0.f;
  float mMaxSplashRadius = DEFAULT_MAX_SPLASH_RADIUS;
  float mTrackSize = DEFAULT_TRACK_SIZE;
  IRECT mWidgetBounds;
  IRECT mLabelBounds;
  IRECT mValueBounds;
  std::string mLabelStr;
  std::string mValueStr;
  EVShape mShape = EVShape::Ellipse;
};

// Mix-in for controls that show frames of a bitmap; refers to its owning control.
class IBitmapBase {
public:
  // The resource name is captured once, here, from the bitmap that was passed in.
  explicit IBitmapBase(const IBitmap& bitmap) : mBitmap(bitmap), mBitmapName(bitmap.GetResourceName()) {}
  virtual ~IBitmapBase() = default;

  // Draws the frame that the control's value selects, centred on its rect.
  void DrawBitmap(IGContext& g);
  const IBitmap& GetBitmap() const { return mBitmap; }
  // Frame shown for value (1-based).
  static int FrameForValue(int nFrames, double value);

protected:
  // Only records the pointer. The mix-in never owns the control.
  void AttachIControl(IControl* control) { mControl = control; }

  IBitmap mBitmap;
  std::string mBitmapName;
  IControl* mControl = nullptr;
};

// Drag-to-turn behaviour.
class IKnobControlBase : public IControl {
public:
  // Direction and gearing are kept in mDirection and mGearing. The defaults are a vertical drag
  // and a gearing of 4.0.
  IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection direction = EDirection::Vertical,
                   double gearing = 4.0);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  // The base returns the control's target rect, and IVKnobControl overrides this.
  virtual IRECT GetKnobDragBounds() { return mTargetRECT; }

  // Static, so it can be asked without a control. The wheel flag separates wheel input from drag
  // input.
  static bool IsFineControl(const IMouseMod& mod, bool wheel);
  bool IsMouseDown() const { return mMouseDown; }
  double GetDragValue() const { return mDragValue; }

protected:
  // The nearest step of a linked stepped parameter; v itself otherwise.
  double SnapToParamStep(double v) const;

  bool mHideCursorOnDrag = true;
  EDirection mDirection;
  double mGearing;
  bool mMouseDown = false;
  double mDragValue = 0.0;
};

// Click-to-cycle behaviour.
class ISwitchControlBase : public IControl {
public:
  // Defaults to two states with no action function.
  ISwitchControlBase(const IRECT& bounds, int paramIdx = -1, IActionFunction action = nullptr, int numStates = 2);

  void OnInit() override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;

  int GetNumStates() const { return mNumStates; }
  void SetStateDisabled(int state, bool disabled);
  void SetAllStatesDisabled(bool disabled);
  bool GetStateDisabled(int state) const;

protected:
  int mNumStates;
  std::vector<bool> mDisabledState;
  bool mPressed = false;
};

class IVKnobControl : public IKnobControlBase, public IVectorBase {
public:
  // The default angles sweep 270 degrees, from -135 to 135, and the anchor sits at the start of
  // that sweep.
  IVKnobControl(const IRECT& bounds, int paramIdx, const char* label = "", const IVStyle& style = DEFAULT_STYLE,
                bool valueIsEditable = false, bool valueInWidget = false, float a1 = -135.f, float a2 = 135.f,
                float aAnchor = -135.f, EDirection direction = EDirection::Vertical, double gearing = 4.0,
                float trackSize = DEFAULT_TRACK_SIZE);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnResize() override;
  void OnInit() override;
  void Draw(IGContext& g) override;
  bool IsHit(float x, float y) const override;
  void SetDirty(bool triggerAction = true, int valIdx = -1) override;
  IRECT GetKnobDragBounds() override;

  void DrawWidget(IGContext& g) override;
  virtual void DrawHandle(IGContext& g, const IRECT& bounds);
  virtual void DrawIndicatorTrack(IGContext& g, float angle, float cx, float cy, float radius);
  virtual void DrawPointer(IGContext& g, float angle, float cx, float cy, float radius);

  float GetRadius() const;
  float GetAngle() const;
  IRECT GetHandleBounds() const;

protected:
  float mTrackToHandleDistance = DEFAULT_KNOB_TRACK_TO_HANDLE;
  float mInnerPointerFrac = DEFAULT_KNOB_INNER_POINTER_FRAC;
  float mOuterPointerFrac = DEFAULT_KNOB_OUTER_POINTER_FRAC;
  float mPointerThickness = DEFAULT_KNOB_POINTER_THICKNESS;
  float mAngle1, mAngle2, mAnchorAngle;
  bool mValueMouseOver = false;
};

class IBSwitchControl : public ISwitchControlBase, public IBitmapBase {
public:
  IBSwitchControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = -1);
  IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx = -1);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnRescale() override;
  void Draw(IGContext& g) override;
};

class IBitmapControl : public IControl, public IBitmapBase {
public:
  // Both constructors default to SrcOver blending. The (x, y) form is the one AttachBackground
  // uses, at the origin.
  IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx = -1, EBlend blend = EBlend::SrcOver);
  IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = -1, EBlend blend = EBlend::SrcOver);

  void OnRescale() override;
  void Draw(IGContext& g) override;
};

class ITextControl : public IControl {
public:
  // The last flag is kept in mSetBoundsBasedOnStr and is meant for the protected FitToStr.
  ITextControl(const IRECT& bounds, const char* str = "", const IText& text = DEFAULT_TEXT,
               const IColor& bgColor = DEFAULT_BGCOLOR, bool setBoundsBasedOnStr = false);

  void OnInit() override;
  void Draw(IGContext& g) override;
  virtual void SetStr(const char* str);
  virtual void SetStrFmt(int maxLength, const char* format, ...);
  // Goes through the virtual SetStr, so subclasses that override SetStr also see a clear.
  virtual void ClearStr() { SetStr(""); }

  const std::string& GetStr() const { return mStr; }
  const IColor& GetBGColor() const { return mBGColor; }

protected:
  void FitToStr();

  std::string mStr;
  IColor mBGColor;
  bool mSetBoundsBasedOnStr;
};

class IURLControl : public ITextControl {
public:
  // The mouse-over colour defaults to white and the clicked colour to blue. They are stored in
  // mMOColor and mCLColor, next to mOriginalColor.
  IURLControl(const IRECT& bounds, const char* str, const char* url, const IText& text = DEFAULT_TEXT,
              const IColor& bgColor = DEFAULT_BGCOLOR, const IColor& mouseOverColor = COLOR_WHITE,
              const IColor& clickedColor = COLOR_BLUE);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void Draw(IGContext& g) override;
  void SetText(const IText& text) override;

  bool GetClicked() const { return mClicked; }
  const std::string& GetURL() const { return mURL; }

protected:
  std::string mURL;
  IColor mOriginalColor;
  IColor mMOColor;
  IColor mCLColor;
  bool mClicked = false;
};

} // namespace dovemarch
