/*
 * Lets the pointer change the editor's draw scale from a triangle in its bottom-right corner. The
 * constructor and UpdateGeometry place the triangle, a hit square twice its size and a wider draw
 * rectangle that leaves room for a label, all worked out from the context's size and scale so they
 * keep one size on screen. A press records the scale and hands the drag to the context's
 * drag-resize. While it runs, Draw shows the listed scale NearestScale would pick. A release
 * without shift asks the context for that scale, and a double click resizes at scale 1.
 */
#include "editor/IRasterScaleCornerDragControl.h"

#include "graphics/IGContext.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace dovemarch {

// The first rectangle is a square of 2 * cornerSize - 1 units ending one unit inside the bounds'
// bottom-right corner. UpdateGeometry replaces it once the control is attached. The scales are
// kept sorted in ascending order, which is how GetScales returns them.
IRasterScaleCornerDragControl::IRasterScaleCornerDragControl(const IRECT& bounds, float cornerSize,
                                                             const std::vector<float>& scales,
                                                             const IColor& idleColor, const IColor& hoverColor,
                                                             const IColor& resizingColor, const IText& text)
  : IControl(IRECT(bounds.R - 2.f * cornerSize + 1.f, bounds.B - 2.f * cornerSize + 1.f, bounds.R - 1.f,
                   bounds.B - 1.f),
             -1),
    mCornerSize(cornerSize), mLabelText(text), mIdleColor(idleColor), mHoverColor(hoverColor),
    mResizingColor(resizingColor), mScales(scales)
{
  mTriangleRect = mRECT;
  std::sort(mScales.begin(), mScales.end());
}

void IRasterScaleCornerDragControl::UpdateGeometry()
{
  IGContext* g = GetUI();
  if (!g)
    return;
  // The floor of SCALE_EPSILON keeps a zero or negative scale from dividing by zero below.
  const float s = std::max(SCALE_EPSILON, g->GetDrawScale());
  const float w = static_cast<float>(g->Width());
  const float h = static_cast<float>(g->Height());
  // k is the corner size in UI units. For example, cornerSize 20 at scale 2 gives k = 10 UI units,
  // still 20 pixels on screen. The triangle is k wide, the hit square 2k, and the draw rectangle
  // reaches LABEL_ROOM / s further up and left so the label lies inside it.
  const float k = mCornerSize / s;
  mTriangleRect = IRECT(w - k + 1.f, h - k + 1.f, w - 1.f, h - 1.f);
  mHitRect = IRECT(w - 2.f * k + 1.f, h - 2.f * k + 1.f, w - 1.f, h - 1.f);
  SetTargetAndDrawRECTs(
    IRECT(w - 2.f * k + 1.f - LABEL_ROOM / s, h - 2.f * k + 1.f - LABEL_ROOM / s, w - 1.f, h - 1.f));
}

void IRasterScaleCornerDragControl::OnAttached()
{
  // Without mouse-over events, OnMouseOver and OnMouseOut would never run, and the resize cursor
  // would not show.
  if (GetUI())
    GetUI()->SetMouseOverEnabled(true);
  UpdateGeometry();
}

void IRasterScaleCornerDragControl::OnRescale()
{
  UpdateGeometry();
}

void IRasterScaleCornerDragControl::OnResize()
{
  UpdateGeometry();
}

bool IRasterScaleCornerDragControl::IsHit(float x, float y) const
{
  return mHitRect.Contains(x, y);
}

void IRasterScaleCornerDragControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  if (!mCursorSet && GetUI()) {
    // Its own shape may already show (put back when the pointer re-entered over the corner); restoring
    // that on leaving would keep the resize arrow over the rest of the editor.
    const ECursor previous = GetUI()->SetMouseCursor(ECursor::SIZENWSE);
    mPreviousCursor = previous == ECursor::SIZENWSE ? ECursor::ARROW : previous;
    mCursorSet = true;
  }
  IControl::OnMouseOver(x, y, mod);
}

void IRasterScaleCornerDragControl::OnMouseOut()
{
  if (mCursorSet && GetUI())
    GetUI()->SetMouseCursor(mPreviousCursor);
  mCursorSet = false;
  IControl::OnMouseOut();
}

void IRasterScaleCornerDragControl::OnMouseDown(float, float, const IMouseMod& mod)
{
  IGContext* g = GetUI();
  // A right-button press does nothing. The scale at press is what OnMouseUp and LabelShown compare
  // against to tell a real drag from a plain click.
  if (mod.R || !g)
    return;
  mScaleAtPress = g->GetDrawScale();
  g->BeginDragResize();
}

float IRasterScaleCornerDragControl::NearestScale(float s) const
{
  float choice = s;
  float best = FLT_MAX;
  for (float v : mScales) {
    const float d = std::fabs(s - v);
    // An exact tie (within SCALE_EPSILON) goes to the smaller scale. With scales {1, 1.5, 2} and s
    // = 1.25, both 1 and 1.5 are 0.25 away, so 1 is chosen.
    if (d < best || (std::fabs(d - best) <= SCALE_EPSILON && v < choice)) {
      choice = v;
      best = d;
    }
  }
  return choice;
}

void IRasterScaleCornerDragControl::OnMouseUp(float, float, const IMouseMod& mod)
{
  IGContext* g = GetUI();
  // With shift held at release the scale the drag reached is kept, unsnapped.
  if (mod.S || !g)
    return;
  const float s = g->GetDrawScale();
  // A click that left the scale where it was, or a drag that already ended on a listed scale,
  // requests nothing.
  if (std::fabs(s - mScaleAtPress) > SCALE_EPSILON) {
    const float n = NearestScale(s);
    if (std::fabs(n - s) > SCALE_EPSILON)
      g->SetPendingResizeScale(n);
  }
}

void IRasterScaleCornerDragControl::OnMouseDblClick(float, float, const IMouseMod&)
{
  IGContext* g = GetUI();
  if (!g)
    return;
  g->BeginDragResize();
  // The resize to the current size at scale 1 sits inside its own Begin/EndDragResize pair, like a
  // drag.
  g->Resize(g->Width(), g->Height(), 1.f, true);
  g->EndDragResize();
}

bool IRasterScaleCornerDragControl::LabelShown(char* text, int size) const
{
  IGContext* g = GetUI();
  // The label follows the snap rule: it is shown only during a drag-resize, not with shift, and
  // only once the scale has moved from its value at the press.
  if (!g || !g->IsInDragResize() || g->GetShiftAtResize())
    return false;
  const float s = g->GetDrawScale();
  if (std::fabs(s - mScaleAtPress) <= SCALE_EPSILON)
    return false;
  const float n = NearestScale(s);
  // The text is the snapped scale as a whole percentage, so 1.5 becomes "150%". It is written into
  // at most 16 bytes.
  if (text && size > 0)
    std::snprintf(text, static_cast<size_t>(std::min(size, 16)), "%d%%", static_cast<int>(std::lroundf(n * 100.f)));
  return true;
}

void IRasterScaleCornerDragControl::Draw(IGContext& g)
{
  // Colour precedence: resizing first, then hover, then idle.
  const IColor& fill = g.IsInDragResize() ? mResizingColor : (GetMouseIsOver() ? mHoverColor : mIdleColor);
  const IRECT& t = mTriangleRect;
  // The right angle sits at the bottom-right corner: the points are the bottom-left, the top-right
  // and the bottom-right.
  g.FillTriangle(fill, t.L, t.B, t.R, t.T, t.R, t.B);

  char text[16] = {0};
  if (!LabelShown(text, sizeof(text)))
    return;
  // inv turns the label's screen units into UI units. At scale 2, the 66-unit LABEL_LEFT becomes
  // 33 UI units, so the box keeps its size on screen.
  const float inv = 1.f / std::max(SCALE_EPSILON, g.GetDrawScale());
  const IRECT box(t.L - LABEL_LEFT * inv, t.T - LABEL_TOP * inv, t.L - LABEL_GAP * inv, t.T - LABEL_GAP * inv);
  g.FillRoundRect(LABEL_FILL_COLOR, box, LABEL_RADIUS * inv);
  g.DrawRoundRect(LABEL_FRAME_COLOR, box, LABEL_RADIUS * inv, nullptr, 1.f);
  g.DrawText(mLabelText.WithSize(LABEL_TEXT_SIZE * inv), text, box);
}

} // namespace dovemarch
