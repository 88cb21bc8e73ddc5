/*
 * Simplifies a frame's list of dirty rectangles without losing coverage. After rectangles with no
 * area are dropped, a loop scans pairs and on each change restarts the scan: it deletes a
 * rectangle lying inside another, merges two that share a whole edge, or cuts the larger one's
 * area out of the smaller.
 */
#include "graphics/IGraphicsStructs.h"

namespace dovemarch {

namespace {

// Zero or inverted widths and heights count as no area.
bool HasArea(const IRECT& r)
{
  return r.W() > 0.f && r.H() > 0.f;
}

bool Inside(const IRECT& inner, const IRECT& outer)
{
  return inner.L >= outer.L && inner.R <= outer.R && inner.T >= outer.T && inner.B <= outer.B;
}

// Strict, so rectangles that only touch at an edge do not overlap.
bool Overlap(const IRECT& a, const IRECT& b)
{
  return a.L < b.R && b.L < a.R && a.T < b.B && b.T < a.B;
}

bool ShareWholeEdge(const IRECT& a, const IRECT& b)
{
  // Example: (0,0,10,5) and (10,0,20,5) share rows and touch, and merge into (0,0,20,5).
  const bool sameRows = a.T == b.T && a.B == b.B && (a.R == b.L || b.R == a.L);
  const bool sameCols = a.L == b.L && a.R == b.R && (a.B == b.T || b.B == a.T);
  return sameRows || sameCols;
}

// The parts of r outside cut: up to four bands, together covering exactly r minus cut.
void Subtract(const IRECT& r, const IRECT& cut, std::vector<IRECT>& out)
{
  if (r.T < cut.T)
    out.emplace_back(r.L, r.T, r.R, cut.T);
  if (cut.B < r.B)
    out.emplace_back(r.L, cut.B, r.R, r.B);
  // Side bands span only the rows the cut covers, so no two bands overlap: r (0,0,10,10) minus cut
  // (5,5,20,20) gives top (0,0,10,5) and left (0,5,5,10).
  const float t = std::max(r.T, cut.T);
  const float b = std::min(r.B, cut.B);
  if (r.L < cut.L)
    out.emplace_back(r.L, t, cut.L, b);
  if (cut.R < r.R)
    out.emplace_back(cut.R, t, r.R, b);
}

} // namespace

void IRECTList::Optimize()
{
  std::vector<IRECT> rects;
  rects.reserve(mRects.size());
  for (const IRECT& r : mRects)
    if (HasArea(r))
      rects.push_back(r);

  // Each step removes a rectangle or strictly reduces the overlapping area, so this ends; the
  // bound only guards against pathological float input.
  for (int guard = 0; guard < 100000; ++guard)
  {
    bool changed = false;
    for (size_t i = 0; i < rects.size() && !changed; ++i)
    {
      for (size_t j = 0; j < rects.size() && !changed; ++j)
      {
        if (i == j)
          continue;
        const IRECT a = rects[i];
        const IRECT b = rects[j];
        if (Inside(b, a))
        {
          rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
          changed = true;
        }
        else if (ShareWholeEdge(a, b))
        {
          rects[i] = a.Union(b);
          rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
          changed = true;
        }
        else if (Overlap(a, b))
        {
          // When the areas are equal, the j rectangle is the one cut.
          const bool aSmaller = a.Area() < b.Area();
          const size_t small = aSmaller ? i : j;
          const IRECT& large = aSmaller ? b : a;
          std::vector<IRECT> pieces;
          Subtract(rects[small], large, pieces);
          rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(small));
          for (const IRECT& p : pieces)
            if (HasArea(p))
              rects.push_back(p);
          changed = true;
        }
      }
    }
    if (!changed)
      break;
  }
  mRects = std::move(rects);
}

} // namespace dovemarch
