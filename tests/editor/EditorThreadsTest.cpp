// The editor against a running audio thread: host automation of "bright", "colormap" and "reset"
// arrives with the audio and reaches the view and the panel only on the main thread, while the view
// pulls captured audio and pushes mod edits. Meant to be run under ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "EditorFixture.h"
#include "editor/ControlPanelConstants.h"

namespace editortest {
namespace {

TEST(EditorThreads, AutomationAndCaptureMeetTheEditorOnlyOnTheMainThread) {
  EditorHarness h;
  ASSERT_TRUE(h.initialized);
  ASSERT_TRUE(h.Start(44100.0, 512));
  ASSERT_FALSE(h.host.Timers().empty());

  std::atomic<bool> done{false};
  std::atomic<int> frames{0};
  std::thread audio([&] {
    h.host.SetAudioThread(std::this_thread::get_id());
    constexpr int kBlocks = 3000;
    for (int i = 0; i < kBlocks; ++i) {
      testhost::InputEvents events;
      if (i % 7 == 0) events.Add(testhost::ParamValueEvent(1, (i % 100) / 100.0));
      if (i % 11 == 0) events.Add(testhost::ParamValueEvent(2, static_cast<double>(i % 4)));
      if (i % 13 == 0) events.Add(testhost::ParamValueEvent(0, static_cast<double>((i / 13) % 2)));
      // A loop of 200 blocks, so the view detects it again and again.
      const double seconds = static_cast<double>((i % 200) * 512) / 44100.0;
      h.Process(seconds, 512, 0.25, &events);
      // Let the editor see every few blocks (a test's pacing, not the plug-in's).
      if (i % 40 == 0) {
        const int seen = frames.load();
        while (frames.load() < seen + 2 && !done.load()) std::this_thread::yield();
      }
    }
    testhost::InputEvents last;
    last.Add(testhost::ParamValueEvent(1, 0.5));
    last.Add(testhost::ParamValueEvent(2, 1.0));
    last.Add(testhost::ParamValueEvent(0, 0.0));
    h.Process(static_cast<double>(kBlocks % 200 * 512) / 44100.0, 512, 0.25, &last);
    h.Process(static_cast<double>((kBlocks % 200 + 1) * 512) / 44100.0, 512, 0.25);
    done = true;
  });

  // The main thread: timers, frames, and edits that travel to the plug-in's list.
  while (!done.load()) {
    h.host.RunTimers();
    h.host.RunMainThreadCallback();
    h.g->RunFrame();
    if (frames.fetch_add(1) % 20 == 0) {
      h.Click(dovemarch::COLORMAP_R);
      h.view->CopyLoopMods();
    }
    std::this_thread::yield();
  }
  audio.join();
  h.host.RunTimers();
  h.host.RunMainThreadCallback();
  h.g->RunFrame();

  EXPECT_DOUBLE_EQ(h.view->Brightness(), h.kelvor->GetBright());
  EXPECT_EQ(h.view->ColorMap(), h.kelvor->GetColorMap());
  EXPECT_FALSE(h.panel->ResetPending());
  EXPECT_GT(h.view->SampleStore().NClusters(), 0) ;
}

}  // namespace
}  // namespace editortest
