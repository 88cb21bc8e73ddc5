/*
 * Checks the value types the drawing code is built on: rectangle containment, intersection, union,
 * padding and pixel alignment, the alpha weighting of a blend, the default text styles and the
 * rectangle list's Optimize. Optimize is tested on hand-picked input and on seeded random lists,
 * compared point by point.
 */
#include "graphics/IGraphicsStructs.h"

#include <gtest/gtest.h>

#include <random>

namespace dovemarch {
namespace {

// Contains includes the left and top edges and excludes the right and bottom ones: in 0..10, (0,
// 0) is inside but (10, 5) and (5, 10) are not. The zero rectangle contains nothing, not even its
// own origin.
TEST(IRECT, ContainsTreatsTheZeroRectAsEmptyAndEdgesAsExclusive)
{
  struct Case
  {
    IRECT r;
    float x, y;
    bool inside;
  };
  const Case cases[] = {
    {IRECT(0, 0, 0, 0), 0, 0, false}, {IRECT(0, 0, 10, 10), 0, 0, true},  {IRECT(0, 0, 10, 10), 10, 5, false},
    {IRECT(0, 0, 10, 10), 5, 10, false}, {IRECT(0, 0, 10, 10), 9.99f, 9.99f, true}, {IRECT(2, 2, 4, 4), 1, 3, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.r.Contains(c.x, c.y), c.inside) << c.r.L << " " << c.r.T << " " << c.x << "," << c.y;
}

TEST(IRECT, Operations)
{
  const IRECT a(0, 0, 10, 10);
  const IRECT b(5, 5, 20, 20);
  EXPECT_EQ(a.Intersection(b), IRECT(5, 5, 10, 10));
  // A disjoint or empty operand gives the empty rectangle, while a union with an empty rectangle
  // returns the other one unchanged.
  EXPECT_EQ(a.Intersection(IRECT(20, 20, 30, 30)), IRECT());
  EXPECT_EQ(a.Intersection(IRECT()), IRECT());
  EXPECT_EQ(a.Union(b), IRECT(0, 0, 20, 20));
  EXPECT_EQ(IRECT().Union(b), b);
  EXPECT_EQ(b.Union(IRECT()), b);
  EXPECT_EQ(a.GetPadded(2), IRECT(-2, -2, 12, 12));
  EXPECT_EQ(a.GetPadded(-2), IRECT(2, 2, 8, 8));
  // Alignment grows outward to a multiple of 1 / scale: at scale 2, 0.3 goes down to 0 and 10.2 up
  // to 10.5; at scale 1, 1.7 goes down to 1 and 3.1 up to 4.
  EXPECT_EQ(IRECT(0.3f, 0.3f, 10.2f, 10.2f).PixelAligned(2), IRECT(0, 0, 10.5f, 10.5f));
  EXPECT_EQ(IRECT(1.2f, 1.7f, 3.1f, 3.9f).PixelAligned(1), IRECT(1, 1, 4, 4));
  EXPECT_FLOAT_EQ(b.Width(), 15.f);
  EXPECT_FLOAT_EQ(b.CenterX(), 12.5f);
  EXPECT_TRUE(IRECT().IsEmpty());
  // Zero width alone does not make a rectangle empty.
  EXPECT_FALSE(IRECT(0, 0, 0, 1).IsEmpty());
}

// The weight multiplies the alpha and the result is truncated: 255 * 0.5 = 127.5 gives 127, and
// 200 * 0.001 gives 0. Weights past the range clamp to 255 or 0, and a default blend matches
// passing no blend at all.
TEST(IBlend, WeightScalesAlphaWithTruncationAndClamping)
{
  const IBlend half(EBlend::SrcOver, 0.5f);
  const IBlend tiny(EBlend::SrcOver, 0.001f);
  const IBlend over(EBlend::SrcOver, 3.f);
  const IBlend negative(EBlend::SrcOver, -1.f);
  EXPECT_EQ(BlendedAlpha(200, nullptr), 200);
  EXPECT_EQ(BlendedAlpha(200, &half), 100);
  EXPECT_EQ(BlendedAlpha(255, &half), 127);
  EXPECT_EQ(BlendedAlpha(200, &tiny), 0);
  EXPECT_EQ(BlendedAlpha(200, &over), 255);
  EXPECT_EQ(BlendedAlpha(200, &negative), 0);
  const IBlend defaults;
  EXPECT_EQ(BlendedAlpha(77, &defaults), BlendedAlpha(77, nullptr));
}

TEST(IText, DefaultsAndNamedStyles)
{
  // The struct size is fixed at 128 bytes, so any change to its layout fails this check.
  EXPECT_EQ(sizeof(IText), 128u);
  EXPECT_STREQ(DEFAULT_TEXT.mFont, "Roboto-Regular");
  EXPECT_EQ(DEFAULT_TEXT.mSize, 14.f);
  EXPECT_EQ(DEFAULT_TEXT.mAlign, ETextAlign::Center);
  EXPECT_EQ(DEFAULT_TEXT.mVAlign, ETextVAlign::Middle);
  EXPECT_EQ(DEFAULT_LABEL_TEXT.mSize, 19.f);
  EXPECT_EQ(DEFAULT_LABEL_TEXT.mVAlign, ETextVAlign::Top);
  EXPECT_EQ(DEFAULT_VALUE_TEXT.mVAlign, ETextVAlign::Bottom);
  EXPECT_EQ(COLOR_ORANGE.ToARGB32(), 0xFFFF7F00u);
}

// Every point covered before Optimize is covered after, and nothing new; no rectangle lies inside
// or overlaps another.
TEST(IRECTList, OptimizeKeepsCoverageAndRemovesOverlap)
{
  // The fixed seed keeps every round repeatable. Rectangles lie within 0 to 60 (a position up to
  // 40 plus a size up to 20), and the 62 by 62 grid of pixel centres covers all of them. List
  // sizes cycle from 1 to 7.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pos(0, 40), size(1, 20);
  for (int round = 0; round < 200; ++round)
  {
    IRECTList list;
    const int n = 1 + round % 7;
    for (int i = 0; i < n; ++i)
    {
      const float l = static_cast<float>(pos(rng)), t = static_cast<float>(pos(rng));
      list.Add(IRECT(l, t, l + static_cast<float>(size(rng)), t + static_cast<float>(size(rng))));
    }
    IRECTList before = list;
    list.Optimize();
    for (float y = 0.5f; y < 62; y += 1.f)
      for (float x = 0.5f; x < 62; x += 1.f)
      {
        bool was = false;
        for (int i = 0; i < before.Size(); ++i)
          was = was || before.Get(i).Contains(x, y);
        int now = 0;
        for (int i = 0; i < list.Size(); ++i)
          now += list.Get(i).Contains(x, y) ? 1 : 0;
        // The first bad point stops the test. A point must be covered after Optimize exactly when
        // it was before, and by at most one rectangle.
        ASSERT_EQ(was, now > 0) << "round " << round << " at " << x << "," << y;
        ASSERT_LE(now, 1) << "round " << round << " overlap at " << x << "," << y;
      }
  }
}

TEST(IRECTList, OptimizeMergesSharedEdgesAndDropsNested)
{
  IRECTList list;
  // The first two share the edge x = 10 and merge into one rectangle, and the third lies inside
  // the first and is dropped.
  list.Add(IRECT(0, 0, 10, 10));
  list.Add(IRECT(10, 0, 20, 10));
  list.Add(IRECT(2, 2, 5, 5));
  list.Optimize();
  ASSERT_EQ(list.Size(), 1);
  EXPECT_EQ(list.Get(0), IRECT(0, 0, 20, 10));
}

} // namespace
} // namespace dovemarch
