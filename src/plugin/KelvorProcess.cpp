// Kelvor's audio block processing and the hand-over of captured audio to the editor.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/ScopedDenormalFlush.h"
#include "plugin/Kelvor.h"

namespace dovemarch {

namespace {

// Copies n samples; in place (the same buffer) there is nothing to do.
void CopyChannel(const double* in, double* out, int n) noexcept {
  if (in != out) std::memmove(out, in, static_cast<size_t>(n) * sizeof(double));
}

// The block's timeline position: the transport's sample position truncated, never below 0 (unknown,
// negative or NaN give 0) and saturated at the end of the 32-bit timeline. The host's seconds are
// fixed point, so a whole sample position arrives a hair below its integer; that hair is forgiven,
// or every block would start one sample early.
constexpr double kFixedPointSlack = 1e-3;  // 2^-31 s is below 1e-4 samples up to 200 kHz

int BlockPosition(double samplePos) noexcept {
  if (!(samplePos > 0.0)) return 0;
  if (samplePos >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int>(samplePos + kFixedPointSlack);
}

}  // namespace

void Kelvor::OnActivate(bool active) {
  if (!active) return;
  // Sized here so ProcessBlock never allocates: a missing right output gets this stand-in.
  mScratchRightOut.assign(static_cast<size_t>(std::max(GetBlockSize(), 0)), 0.0);
  mGainMeter.Prepare(GetBlockSize());
  // The envelope time constants follow the host's rate.
  mMods.Reset(GetSampleRate());
}

void Kelvor::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  if (nFrames <= 0 || !inputs || !outputs || !inputs[0] || !outputs[0]) return;
  ScopedDenormalFlush flush;

  const int position = BlockPosition(GetSamplePos());
  mSamplesPerBeat.store(GetSamplesPerBeat(), std::memory_order_relaxed);
  const TransportInfo& t = GetTimeInfo();
  mBeatGrid.Store(BeatGrid::FromTransport(t.mHasTempo, t.mTempo, GetSampleRate(), t.mSamplePos, t.mPPQPos, t.mLastBar,
                                         t.mNumerator, t.mDenominator));

  // A mono layout processes the left channel as both sides: the right input is the left input, and
  // the right output goes to a stand-in buffer the host never sees.
  const bool rightIn = IsChannelConnected(kInput, 1) && inputs[1];
  const bool rightOut = IsChannelConnected(kOutput, 1) && outputs[1];
  if (!rightOut && mScratchRightOut.size() < static_cast<size_t>(nFrames)) {
    // Only reachable when called outside process with a block longer than the activation's.
    mScratchRightOut.resize(static_cast<size_t>(nFrames), 0.0);
  }
  double* left = outputs[0];
  double* right = rightOut ? outputs[1] : mScratchRightOut.data();
  // Right first: in mono it reads the left input as the host gave it.
  CopyChannel(rightIn ? inputs[1] : inputs[0], right, nFrames);
  CopyChannel(inputs[0], left, nFrames);

  // The gain the mods apply is measured around them and published with the captured block.
  // Only inside mods is there a gain to show, so blocks away from them cost nothing here.
  const bool metered = mMods.Rides(position, int64_t{position} + nFrames)
                           ? mGainMeter.Input(left, right, position, nFrames)
                           : mGainMeter.Skip();
  // Also turns any non-finite input sample into silence before anything else sees it.
  mMods.Process(left, right, position, nFrames);
  const int nGains = metered ? mGainMeter.Output(left, right, position, nFrames) : 0;
  mCapture.CaptureBlock(left, right, position, nFrames, mGainMeter.Spans(), nGains);
  // A host without timers calls the main thread back only on request; the store must still fill.
  if (mCapture.HasNewAudio()) RequestDrain();
}

int Kelvor::CollectBufferSamples(int16_t* destination, int* endPosition) {
  if (!destination) {
    if (endPosition) *endPosition = 0;
    return 0;
  }
  return mCapture.Collect(destination, endPosition);
}

bool Kelvor::CollectCapture() { return mCaptureStore.Collect(mCapture, CurrentSamplesPerBeat()); }

void Kelvor::OnIdle() { CollectCapture(); }

void Kelvor::SyncMods(KelvorMods* editorMods) {
  if (!editorMods) return;
  // Runs on every drag step so the audio follows the pointer; the gesture around it (BeginModEdit)
  // records the edit and tells the host once.
  editorMods->CopyTo(mMods);
}

void Kelvor::Clear() { mMods.Clear(); }

}  // namespace dovemarch
