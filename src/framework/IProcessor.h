#pragma once

// Audio-side base of the plug-in: the supported I/O configurations, one channel record per possible
// input and output channel with a scratch buffer each, sample rate, block size, latency, tail and the
// host transport snapshot. Written on the main thread during activation and on the audio thread during
// processing, never both at once. Nothing here allocates during processing: pointer arrays are sized at
// construction and scratch buffers by SetBlockSize at activation.

#include <memory>
#include <string>
#include <vector>

#include "framework/Config.h"
#include "framework/IMidiMsg.h"

namespace dovemarch {

enum ERoute : int { kInput = 0, kOutput = 1 };

// Channel count standing for a wildcard bus ("*").
inline constexpr int kWildcardChannels = -64;

struct IBusInfo {
  ERoute direction = kInput;
  int nChannels = 0;
};

struct IOConfig {
  std::vector<IBusInfo> inputs;
  std::vector<IBusInfo> outputs;

  const std::vector<IBusInfo>& Buses(ERoute direction) const { return direction == kInput ? inputs : outputs; }
  int NBuses(ERoute direction) const { return static_cast<int>(Buses(direction).size()); }
  // Channels of bus busIdx, 0 when there is no such bus.
  int NChansOnBusSAFE(ERoute direction, int busIdx) const;
  int GetTotalNChannels(ERoute direction) const;
};

struct IChannelData {
  bool mConnected = false;
  double** mData = nullptr;   // this channel's slot in the processor's pointer array
  float* mIncoming = nullptr; // 32-bit host input, for float hosts
  float* mOutgoing = nullptr; // 32-bit host output, for float hosts
  std::vector<double> mScratchBuf;
  std::string mLabel;
};

struct TransportInfo {
  double mTempo = 120.0;
  double mSamplePos = -1.0;
  double mPPQPos = -1.0;
  double mLastBar = -1.0;
  double mCycleStart = -1.0;
  double mCycleEnd = -1.0;
  int mNumerator = 4;
  int mDenominator = 4;
  bool mTransportIsRunning = false;
  bool mTransportLoopEnabled = false;
  bool mHasTempo = false;  // mTempo came from the host (otherwise it is the 120 stand-in)
};

class IProcessor {
 public:
  IProcessor(const Config& config, EAPI plugAPI);
  IProcessor(const IProcessor&) = delete;
  IProcessor& operator=(const IProcessor&) = delete;
  virtual ~IProcessor();

  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);
  virtual void ProcessWhileBypassed(double**, double**, int) {}
  virtual void ProcessMidiMsg(const IMidiMsg& msg) { SendMidiMsg(msg); }
  virtual void ProcessSysEx(const ISysEx&) {}
  virtual void OnReset() {}
  virtual void OnActivate(bool) {}
  // Towards the host; implemented by the binding.
  virtual bool SendMidiMsg(const IMidiMsg&) { return false; }
  virtual bool SendMidiMsgs(const IMidiMsg* msgs, int count);
  virtual bool SendSysEx(const ISysEx&) { return false; }
  virtual void GetBusName(ERoute direction, int busIdx, int nBuses, std::string& out) const;
  virtual void SetLatency(int samples) { mLatency = samples; }
  virtual void SetTailSize(int samples) { mTailSize = samples; }

  // Parses a channel I/O string such as "1-1 2-2"; returns the number of configurations.
  static int ParseChannelIOStr(const char* str, std::vector<IOConfig>& configs, int& maxNIn, int& maxNOut,
                               int& maxNInBuses, int& maxNOutBuses);

  // Main thread, at activation. Resizes and zeroes the scratch buffers when the size changes.
  void SetBlockSize(int blockSize);
  void SetSampleRate(double sampleRate) { mSampleRate = sampleRate; }
  void SetRenderingOffline(bool offline) { mRenderingOffline = offline; }

  // Audio thread, at the start of each call.
  void SetChannelConnections(ERoute direction, int first, int n, bool connected);
  void AttachBuffers(ERoute direction, int first, int n, double** ptrs, int nFrames);
  void AttachBuffers(ERoute direction, int first, int n, float** ptrs, int nFrames);
  // Calls ProcessBlock once. Returns false, processing nothing, when nFrames is negative or larger than
  // the block size of the last activation (the scratch buffers hold that many frames).
  bool ProcessBuffers(double, int nFrames);
  bool ProcessBuffers(float, int nFrames);

  int MaxNBuses(ERoute direction, int* configIdx = nullptr) const;
  int MaxNChannels(ERoute direction) const { return static_cast<int>(Channels(direction).size()); }
  int NChannelsConnected(ERoute direction) const;
  bool IsChannelConnected(ERoute direction, int chIdx) const;
  int NIOConfigs() const { return static_cast<int>(mIOConfigs.size()); }
  const IOConfig* GetIOConfig(int idx) const;
  double GetSamplesPerBeat() const;

  TransportInfo& GetTimeInfo() { return mTimeInfo; }
  const TransportInfo& GetTimeInfo() const { return mTimeInfo; }
  double GetTempo() const { return mTimeInfo.mTempo; }
  double GetSamplePos() const { return mTimeInfo.mSamplePos; }
  double GetPPQPos() const { return mTimeInfo.mPPQPos; }
  bool GetTransportIsRunning() const { return mTimeInfo.mTransportIsRunning; }
  double GetSampleRate() const { return mSampleRate; }
  int GetBlockSize() const { return mBlockSize; }
  int GetLatency() const { return mLatency; }
  int GetTailSize() const { return mTailSize; }
  bool GetRenderingOffline() const { return mRenderingOffline; }
  int GetPlugType() const { return mPlugType; }
  bool DoesMIDIIn() const { return mDoesMIDIIn; }
  bool DoesMIDIOut() const { return mDoesMIDIOut; }
  bool DoesMPE() const { return mDoesMPE; }

 protected:
  const std::vector<std::unique_ptr<IChannelData>>& Channels(ERoute direction) const {
    return direction == kInput ? mInChannels : mOutChannels;
  }

 private:
  void SilenceUnconnectedInputs(int nFrames);

  int mPlugType = 0;
  bool mDoesMIDIIn = false;
  bool mDoesMIDIOut = false;
  bool mDoesMPE = false;
  int mLatency = 0;
  double mSampleRate = 48000.0;
  int mBlockSize = 0;
  int mTailSize = 0;
  bool mRenderingOffline = false;
  std::vector<IOConfig> mIOConfigs;
  std::vector<double*> mInData;
  std::vector<double*> mOutData;
  std::vector<std::unique_ptr<IChannelData>> mInChannels;
  std::vector<std::unique_ptr<IChannelData>> mOutChannels;
  TransportInfo mTimeInfo;
};

}  // namespace dovemarch
