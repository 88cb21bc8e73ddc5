// What was captured belongs to the instance: audio processed while no editor is open reaches the
// store through the framework's timer, and an editor opened later (or reopened) draws all of it, as an
// editor open throughout would. Instances driven through their CLAP record, editors rendered off-screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "EditorFixture.h"
#include "editor/KelvorControlConstants.h"

namespace editortest {
namespace {

constexpr int kBlock = 512;

// Plays blocks [from, to) of a running transport, a square wave of level, running the host's timers every other block
// the way a host's main loop would, and an open editor's frames every fourth.
void Play(EditorHarness& h, int from, int to, double level = 0.25) {
  for (int i = from; i < to; ++i) {
    h.ProcessSquare(static_cast<double>(i * kBlock) / 44100.0, kBlock, level);
    if (i % 2 == 1) h.host.RunTimers();
    if (h.view && i % 4 == 3) h.g->RunFrame();
  }
  h.host.RunTimers();
}

int DifferingPixels(const PixelImageRef& a, const PixelImageRef& b, const IRECT& r) {
  int n = 0;
  for (int y = static_cast<int>(r.T); y < static_cast<int>(r.B); ++y) {
    for (int x = static_cast<int>(r.L); x < static_cast<int>(r.R); ++x) {
      const size_t ia = static_cast<size_t>(y) * static_cast<size_t>(a.stride / 4) + static_cast<size_t>(x);
      const size_t ib = static_cast<size_t>(y) * static_cast<size_t>(b.stride / 4) + static_cast<size_t>(x);
      if ((a.data[ia] & 0xffffff) != (b.data[ib] & 0xffffff)) ++n;
    }
  }
  return n;
}

void ExpectSamePictures(const KelvorControl& a, const KelvorControl& b) {
  const auto& wa = a.MainWindow();
  const auto& wb = b.MainWindow();
  ASSERT_EQ(wa.viewStart, wb.viewStart);
  ASSERT_EQ(wa.viewEnd, wb.viewEnd);
  for (int c = 0; c < wa.Width(); ++c) {
    EXPECT_EQ(wa.GetColumnStats(c).height, wb.GetColumnStats(c).height) << "main column " << c;
    EXPECT_EQ(wa.GetColumnStats(c).spread, wb.GetColumnStats(c).spread) << "main column " << c;
  }
  const auto& oa = a.OverviewWindow();
  const auto& ob = b.OverviewWindow();
  ASSERT_EQ(oa.viewEnd, ob.viewEnd);
  for (int c = 0; c < oa.Width(); ++c) {
    EXPECT_EQ(oa.GetColumnStats(c).height, ob.GetColumnStats(c).height) << "overview column " << c;
  }
}

TEST(EditorCapture, AudioCapturedWithTheEditorClosedIsDrawnWhenItOpens) {
  // Three seconds, then a loop back to 1 s and another second: the store holds the whole stretch and
  // the loop.
  EditorHarness closed(false);
  EditorHarness open;
  for (EditorHarness* h : {&closed, &open}) {
    ASSERT_TRUE(h->Start());
    Play(*h, 0, 258);
    Play(*h, 86, 172);
    if (h->view) h->g->RunFrame();
  }
  EXPECT_EQ(closed.kelvor->GetEditorView(), nullptr);
  const CaptureStore& store = closed.kelvor->GetCaptureStore();
  EXPECT_EQ(store.LastPos(), 172 * kBlock - kBlock);  // the newest block waits for its successor
  EXPECT_EQ(store.MaxEnd(), 257 * kBlock);
  EXPECT_GT(store.Loop().loopEnd, 0);

  closed.Layout();
  ASSERT_NE(closed.view, nullptr);
  closed.g->RunFrame();
  EXPECT_EQ(closed.view->LastPos(), store.LastPos());
  EXPECT_TRUE(closed.panel->LoopDetected());
  EXPECT_EQ(closed.view->LoopEnd(), open.view->LoopEnd());
  ExpectSamePictures(*closed.view, *open.view);
  // Every main-view column of the captured stretch shows audio: 0.25 per channel is 128 units.
  const auto& w = closed.view->MainWindow();
  const int lastColumn = w.GetX(store.MaxEnd()) - static_cast<int>(w.rect.L);
  for (int c = 1; c < lastColumn - 1; ++c) {
    EXPECT_EQ(w.GetColumnStats(c).height, static_cast<int>(128 * w.PxPerAmp())) << c;
  }
  EXPECT_EQ(w.GetColumnStats(lastColumn + 1).height, 0);

  // The rendered frames agree too (a fade at the edge of an incrementally drawn run may differ).
  EditorHarness empty;
  empty.g->RunFrame();
  const PixelImageRef a = closed.g->GetFramePixels();
  const PixelImageRef b = open.g->GetFramePixels();
  const int area = static_cast<int>(GRAPH_RECT.W() * GRAPH_RECT.H());
  EXPECT_LT(DifferingPixels(a, b, GRAPH_RECT), area / 100);
  EXPECT_GT(DifferingPixels(a, empty.g->GetFramePixels(), GRAPH_RECT), area / 10);
}

TEST(EditorCapture, ReopeningKeepsThePictureAndGoesOnFilling) {
  EditorHarness h;
  ASSERT_TRUE(h.Start());
  Play(h, 0, 100);
  h.g->RunFrame();
  h.CloseEditor();
  Play(h, 100, 200, 0.5);
  h.OpenEditor();
  h.g->RunFrame();
  const auto& w = h.view->MainWindow();
  const auto height = [&w](int position) { return w.GetColumnStats(w.GetX(position) - static_cast<int>(w.rect.L)).height; };
  EXPECT_EQ(height(50 * kBlock), static_cast<int>(128 * w.PxPerAmp()));
  EXPECT_EQ(height(150 * kBlock), static_cast<int>(256 * w.PxPerAmp()));
  // With the editor open again the frames pull from the same store.
  h.ProcessSquare(200.0 * kBlock / 44100.0, kBlock, 0.125);
  h.ProcessSquare(201.0 * kBlock / 44100.0, kBlock, 0.125);
  EXPECT_TRUE(h.view->IsDirty());
  h.g->RunFrame();
  EXPECT_EQ(h.view->LastPos(), 201 * kBlock);
  EXPECT_EQ(height(200 * kBlock + 300), static_cast<int>(64 * w.PxPerAmp()));
}

TEST(EditorCapture, TheResetClearsTheInstancesStore) {
  EditorHarness h;
  ASSERT_TRUE(h.Start());
  Play(h, 0, 50);
  h.g->RunFrame();
  ASSERT_TRUE(h.kelvor->GetCaptureStore().HasAudio());
  h.view->ClearData();
  EXPECT_FALSE(h.kelvor->GetCaptureStore().HasAudio());
  h.OpenEditor();
  h.g->RunFrame();
  EXPECT_EQ(h.view->MainWindow().GetColumnStats(10).height, 0);
}

// Frames during playback repaint only the columns that changed and the play position lines (a few
// percent of the editor), yet the retained picture always equals the editor drawn whole: while
// following, across follow jumps and a host loop, with mods over the picture and the beat grid, and
// not following.
TEST(EditorCapture, PlaybackFramesRepaintWhatChangedAndEqualAWholeRedraw) {
  for (const float scale : {1.f, 1.5f, 2.f}) {
    EditorHarness h;
    ASSERT_TRUE(h.Start());
    h.OpenEditor(scale);
    // With the beat grid drawn once (it follows the host's tempo and bars).
    const bool snap = scale == 1.5f;
    h.view->SetSnap(snap);
    h.g->RunFrame();
    std::vector<double> plainAreas;
    bool stillBefore = false;
    const auto play = [&](int from, int to) {
      for (int i = from; i < to; ++i) {
        const double level = 0.05 + 0.04 * ((i * 37) % 11);
        h.ProcessFilled(static_cast<double>(i * kBlock) / 44100.0, kBlock, [level, i](uint32_t, uint32_t f) {
          return (f % 2 ? -level : level) * (1.0 + 0.5 * std::sin(0.01 * (i * kBlock + static_cast<int>(f))));
        });
        if (i % 2 == 1) h.host.RunTimers();
        if (i % 4 == 3) {
          const int viewStart = h.view->MainWindow().viewStart;
          const IRECT box = h.view->LocatorBox();
          const bool loop = h.panel->LoopDetected();
          h.g->RunFrame();
          // Frames of plain playback: past the first of a stretch, with the view and the overview's
          // marks staying put in this frame and the one before (whose overview may come a frame late).
          const bool still = viewStart == h.view->MainWindow().viewStart && box == h.view->LocatorBox() &&
                             loop == h.panel->LoopDetected();
          if (i - from > 8 && still && stillBefore) {
            double area = 0.0;
            for (const IRECT& r : h.g->DrawnRegions()) area += static_cast<double>(r.W()) * r.H();
            plainAreas.push_back(area);
          }
          stillBefore = still;
        }
      }
    };
    const auto expectWholeRedraw = [&](const char* when) {
      // What the last blocks brought, and an overview that took its turn after the main view.
      for (int i = 0; i < 4 && h.g->RunFrame(); ++i) {
      }
      const PixelImageRef px = h.g->GetFramePixels();
      const std::vector<uint32_t> kept(px.data, px.data + static_cast<size_t>(px.stride / 4) * px.height);
      h.g->SetAllControlsDirty();
      h.g->RunFrame();
      const PixelImageRef whole = h.g->GetFramePixels();
      int differ = 0;
      for (size_t i = 0; i < kept.size(); ++i) differ += kept[i] != whole.data[i];
      EXPECT_EQ(differ, 0) << when << " at scale " << scale;
    };

    play(0, 120);
    // Mods over the picture, then the pointer away.
    for (const float x : {120.f, 260.f, 400.f}) {
      h.Over(x, 120.f);
      h.Down(x, 120.f);
      h.Up(x, 120.f);
      h.g->RunFrame();
    }
    h.Over(620.f, 520.f);
    h.view->FollowHost(true);
    play(120, 480);
    expectWholeRedraw("following, past a follow jump");
    play(300, 470);
    EXPECT_TRUE(h.panel->LoopDetected());
    expectWholeRedraw("after a host loop");
    h.view->FollowHost(false);
    play(520, 600);
    expectWholeRedraw("not following");
    // Most repaint a sliver; those over a mod take in the chunks of its gain line they change.
    ASSERT_GT(plainAreas.size(), 50u);
    std::sort(plainAreas.begin(), plainAreas.end());
    EXPECT_LT(plainAreas[plainAreas.size() / 2], 640.0 * 540.0 * 0.02) << "scale " << scale;
    EXPECT_LT(plainAreas.back(), 640.0 * 540.0 * 0.1) << "scale " << scale;
    h.view->SetSnap(false);  // kept in the preferences
  }
}

// Hundreds of mods over the picture: a whole repaint is spread over frames, a strip of rows each, and
// once they have caught up the picture equals the editor drawn whole.
TEST(EditorCapture, ManyModsRepaintAStripPerFrameAndCatchUp) {
  for (const float scale : {1.f, 1.5f, 2.f}) {
    EditorHarness h;
    ASSERT_TRUE(h.Start());
    h.OpenEditor(scale);
    for (int i = 0; i < 200; ++i) {
      h.ProcessSquare(static_cast<double>(i * kBlock) / 44100.0, kBlock, 0.05 + 0.02 * (i % 9));
      if (i % 2 == 1) h.host.RunTimers();
    }
    h.host.RunTimers();
    h.g->RunFrame();
    KelvorMods source;
    std::vector<ModPoints> list;
    for (int i = 0; i < 400; ++i) {
      ModPoints m;
      m.start.pos = i * 480;
      m.control.pos = i * 480 + 160;
      m.end.pos = i * 480 + 472;
      m.start.gain = 0.3 + 0.1 * (i % 5);
      m.control.gain = 0.2;
      m.end.gain = 0.5;
      list.push_back(m);
    }
    source.Replace(list);
    h.view->SyncMods(&source);
    int frames = 0;
    double largest = 0.0;
    for (; frames < 40 && h.g->RunFrame(); ++frames) {
      double area = 0.0;
      for (const IRECT& r : h.g->DrawnRegions()) area += static_cast<double>(r.W()) * r.H();
      largest = std::max(largest, area);
    }
    EXPECT_GT(frames, 8) << scale;
    EXPECT_LT(frames, 40) << scale;
    EXPECT_LT(largest, 640.0 * 540.0 / 8.0) << scale;
    const PixelImageRef px = h.g->GetFramePixels();
    const std::vector<uint32_t> kept(px.data, px.data + static_cast<size_t>(px.stride / 4) * px.height);
    h.g->SetAllControlsDirty();
    for (int i = 0; i < 40 && h.g->RunFrame(); ++i) {
    }
    const PixelImageRef whole = h.g->GetFramePixels();
    int differ = 0;
    for (size_t i = 0; i < kept.size(); ++i) differ += kept[i] != whole.data[i];
    EXPECT_EQ(differ, 0) << "scale " << scale;
  }
}

}  // namespace
}  // namespace editortest
