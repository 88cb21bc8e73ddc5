#pragma once
// The triangle in the editor's bottom-right corner that changes the draw scale by dragging: starts the
// context's drag-resize, shows the resize cursor while hovered and the percentage it will snap to
// while dragging, snaps to the nearest listed scale on release, and returns to 100 % on a double
// click. Keeps a constant size on screen whatever the scale. UI thread only; owned by the context.

#include "graphics/IControl.h"
#include "graphics/IGraphicsStructs.h"

#include <vector>

namespace dovemarch {

class IRasterScaleCornerDragControl : public IControl {
public:
  // Room above and left of the corner for the label, in screen units.
  static constexpr float LABEL_ROOM = 72.f;
  // The label box, in screen units relative to the triangle's top-left corner.
  static constexpr float LABEL_LEFT = 66.f;
  static constexpr float LABEL_TOP = 28.f;
  static constexpr float LABEL_GAP = 8.f;
  static constexpr float LABEL_RADIUS = 4.f;
  static constexpr float LABEL_TEXT_SIZE = 12.f;
  static constexpr float SCALE_EPSILON = 0.0001f;
  static constexpr IColor LABEL_FILL_COLOR{220, 24, 24, 24};
  static constexpr IColor LABEL_FRAME_COLOR{220, 255, 255, 255};

  IRasterScaleCornerDragControl(const IRECT& bounds, float cornerSize, const std::vector<float>& scales,
                                const IColor& idleColor, const IColor& hoverColor, const IColor& resizingColor,
                                const IText& text);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnRescale() override;
  void OnResize() override;
  void OnAttached() override;
  void Draw(IGContext& g) override;
  bool IsHit(float x, float y) const override;

  // The listed scale nearest to s (an exact tie goes to the smaller); s itself for an empty list.
  float NearestScale(float s) const;

  const IRECT& GetHitRect() const { return mHitRect; }
  const IRECT& GetTriangleRect() const { return mTriangleRect; }
  const std::vector<float>& GetScales() const { return mScales; }
  // Text of the snap label at the current state, empty while it is not shown.
  bool LabelShown(char* text, int size) const;

private:
  void UpdateGeometry();

  float mCornerSize;
  float mScaleAtPress = 1.f;
  bool mCursorSet = false;
  ECursor mPreviousCursor = ECursor::ARROW;
  IRECT mHitRect;
  IRECT mTriangleRect;
  IText mLabelText;
  IColor mIdleColor, mHoverColor, mResizingColor;
  std::vector<float> mScales;
};

} // namespace dovemarch
