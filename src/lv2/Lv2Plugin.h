#pragma once
// The LV2 binding: one plug-in instance as an LV2 host sees it. Holds the format-neutral plug-in
// object, feeds it the control ports, the transport from the atom input and the audio ports, saves
// and restores its state chunk, and is the object's way back to the host (IPluginHost): parameter
// changes and gestures go out through the open UI's port writes, since an LV2 plug-in cannot write
// its own control inputs.
//
// Threads: Run on the audio thread; instantiation, activation, state and everything the UI calls on
// the host's main thread. Run touches only what instantiation prepared (no allocation, no lock).
// The captured audio is filed into the instance's store by the open editor's idle calls, and, while
// no editor is open, by the host's worker (work:schedule), which Run asks for every 20 ms of audio:
// the store mutex hands the job from one to the other, so the store is never filed from two threads.
// A host without a worker files nothing while the editor is closed; the newest samples wait in the
// capture ring.

#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/IPlugin.h"
#include "framework/IPluginHost.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Transport.h"

namespace dovemarch::lv2 {

class Lv2Ui;

class Lv2Plugin final : public IPluginHost {
 public:
  // Largest block the processor's buffers are sized for; longer runs are processed in pieces.
  static constexpr int kMaxBlock = 8192;
  static constexpr int kDefaultBlock = 4096;

  Lv2Plugin(std::unique_ptr<IPlugin> plug, int nChannels, double sampleRate, const LV2_URID_Map& map,
            LV2_Log_Log* log, int blockSize, const LV2_Worker_Schedule* worker = nullptr);
  ~Lv2Plugin() override;
  Lv2Plugin(const Lv2Plugin&) = delete;
  Lv2Plugin& operator=(const Lv2Plugin&) = delete;

  // Recovers the binding from a handle that instance access gave a UI; null for anything that is not
  // a live instance of this module (the pointer is looked up, never read).
  static Lv2Plugin* FromHandle(void* handle) noexcept;

  void ConnectPort(uint32_t port, void* data) noexcept;
  void Activate() noexcept;
  void Deactivate() noexcept;
  void Run(uint32_t nFrames) noexcept;

  LV2_State_Status Save(LV2_State_Store_Function store, LV2_State_Handle handle) noexcept;
  // All or nothing: a chunk the plug-in refuses changes nothing and is logged.
  LV2_State_Status Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) noexcept;

  // The host's worker thread (or, offline, inside Run): files the captured audio unless an editor is open.
  LV2_Worker_Status Work() noexcept;

  IPlugin& Plug() noexcept { return *plug_; }
  const PortLayout& Layout() const noexcept { return layout_; }

  // The UI showing this instance, or null. Main thread; waits for a filing the worker is doing.
  void AttachUi(Lv2Ui* ui) noexcept;
  Lv2Ui* AttachedUi() const noexcept { return ui_; }

  // IPluginHost
  void BeginParamGesture(int idx) override;
  void ParamValueToHost(int idx, double normalizedValue) override;
  void EndParamGesture(int idx) override;
  bool ResizeEditor(int width, int height) override;
  void RequestMainThreadCallback() override {}
  void LatencyChanged(int samples) override;
  // Any thread: the next run tells the host through the notify port (state:StateChanged), so it
  // counts the project as modified.
  void StateChanged() override { stateChanged_.store(true, std::memory_order_release); }

 private:
  static constexpr int kMaxParams = 16;
  static constexpr int kMaxChannels = 2;

  void ApplyControlPorts() noexcept;
  void ProcessSegment(uint32_t offset, uint32_t nFrames) noexcept;
  void ScheduleFiling(uint32_t nFrames) noexcept;
  void WriteNotifications() noexcept;

  std::unique_ptr<IPlugin> plug_;
  PortLayout layout_;
  double sampleRate_ = 48000.0;
  int blockSize_ = kDefaultBlock;
  bool active_ = false;

  LV2_Log_Logger logger_{};
  Lv2Transport transport_;
  LV2_URID atomChunk_ = 0;
  LV2_URID stateKey_ = 0;
  LV2_URID atomSequence_ = 0;

  std::array<const float*, kMaxParams> controlIn_{};
  std::array<float, kMaxParams> lastControl_{};
  float* latencyOut_ = nullptr;
  const LV2_Atom_Sequence* controlAtoms_ = nullptr;
  LV2_Atom_Sequence* notify_ = nullptr;
  LV2_Atom_Forge forge_{};
  LV2_URID stateChangedUrid_ = 0;
  std::atomic<bool> stateChanged_{false};
  std::array<const float*, kMaxChannels> audioIn_{};
  std::array<float*, kMaxChannels> audioOut_{};
  // Pointer arrays handed to the processor, offset per segment.
  std::array<float*, kMaxChannels> segmentIn_{};
  std::array<float*, kMaxChannels> segmentOut_{};

  Lv2Ui* ui_ = nullptr;

  const LV2_Worker_Schedule* worker_ = nullptr;
  uint32_t filingPeriod_ = 0;  // frames between filings
  uint32_t framesSinceFiling_ = 0;
  std::atomic<bool> filingPending_{false};
  std::atomic<bool> uiAttached_{false};
  // Held by the worker while it files and by the main thread while an editor comes or goes.
  std::mutex storeMutex_;
};

}  // namespace dovemarch::lv2
