/*
 * Turns the channel I/O string into IOConfigs and sizes one input and one output pointer array to
 * the largest channel totals among them. Each channel records the address of its slot, so a
 * binding sets the block size, connects channels, attaches the host's buffers for a block and then
 * calls ProcessBuffers, which hands the arrays to ProcessBlock. Disconnected channels and every
 * channel on the float path use per-channel double scratch buffers sized by SetBlockSize; the
 * float path copies inputs in when attaching and outputs out after processing.
 */
#include "framework/IProcessor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace dovemarch {

namespace {

// getline keeps empty fields between separators but yields none after a trailing one: a..b gives
// a, an empty part, and b.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) parts.push_back(part);
  return parts;
}

}  // namespace

int IOConfig::NChansOnBusSAFE(ERoute direction, int busIdx) const {
  const auto& buses = Buses(direction);
  if (busIdx < 0 || busIdx >= static_cast<int>(buses.size())) return 0;
  return buses[static_cast<size_t>(busIdx)].nChannels;
}

int IOConfig::GetTotalNChannels(ERoute direction) const {
  int total = 0;
  for (const IBusInfo& bus : Buses(direction)) total += bus.nChannels;
  return total;
}

IProcessor::IProcessor(const Config& config, EAPI)
    : mPlugType(config.plugType),
      mDoesMIDIIn(config.plugDoesMidiIn),
      mDoesMIDIOut(config.plugDoesMidiOut),
      mDoesMPE(config.plugDoesMPE),
      mLatency(config.latency) {
  int maxNIn = 0, maxNOut = 0, maxNInBuses = 0, maxNOutBuses = 0;
  ParseChannelIOStr(config.channelIOStr, mIOConfigs, maxNIn, maxNOut, maxNInBuses, maxNOutBuses);

  // The pointer arrays never grow after this, so each channel may keep the address of its slot.
  mInData.assign(static_cast<size_t>(std::max(maxNIn, 0)), nullptr);
  mOutData.assign(static_cast<size_t>(std::max(maxNOut, 0)), nullptr);
  for (double*& slot : mInData) {
    auto channel = std::make_unique<IChannelData>();
    // mData points into mInData, the array ProcessBlock receives, so writing through it reroutes
    // the channel.
    channel->mData = &slot;
    mInChannels.push_back(std::move(channel));
  }
  for (double*& slot : mOutData) {
    auto channel = std::make_unique<IChannelData>();
    channel->mData = &slot;
    mOutChannels.push_back(std::move(channel));
  }
}

IProcessor::~IProcessor() = default;

int IProcessor::ParseChannelIOStr(const char* str, std::vector<IOConfig>& configs, int& maxNIn, int& maxNOut,
                                  int& maxNInBuses, int& maxNOutBuses) {
  maxNIn = maxNOut = maxNInBuses = maxNOutBuses = 0;
  if (!str) return 0;

  int nConfigs = 0;
  // Tokens are separated by spaces; in each, a dash separates inputs from outputs and dots
  // separate buses. 2.2-2 gives two input buses of two channels and one output bus of two, so
  // maxNIn becomes 4.
  for (const std::string& token : Split(str, ' ')) {
    if (token.empty()) continue;
    IOConfig config;
    const size_t dash = token.find('-');
    // Without a dash the whole token describes inputs and the config has no outputs.
    const std::string parts[2] = {token.substr(0, dash), dash == std::string::npos ? "" : token.substr(dash + 1)};
    for (int dir = kInput; dir <= kOutput; ++dir) {
      auto& buses = dir == kInput ? config.inputs : config.outputs;
      for (const std::string& piece : Split(parts[dir], '.')) {
        // An asterisk gives the wildcard count; text atoi cannot read gives 0, and a bus of 0
        // channels is dropped.
        const int count = piece == "*" ? kWildcardChannels : std::atoi(piece.c_str());
        if (count != 0) buses.push_back({static_cast<ERoute>(dir), count});
      }
    }
    maxNIn = std::max(maxNIn, config.GetTotalNChannels(kInput));
    maxNOut = std::max(maxNOut, config.GetTotalNChannels(kOutput));
    maxNInBuses = std::max(maxNInBuses, config.NBuses(kInput));
    maxNOutBuses = std::max(maxNOutBuses, config.NBuses(kOutput));
    configs.push_back(std::move(config));
    ++nConfigs;
  }
  return nConfigs;
}

void IProcessor::SetBlockSize(int blockSize) {
  blockSize = std::max(blockSize, 0);
  // An unchanged size returns early, so the scratch buffers and the addresses channels point at
  // are kept.
  if (blockSize == mBlockSize) return;
  for (auto* list : {&mInChannels, &mOutChannels})
    for (auto& channel : *list) channel->mScratchBuf.assign(static_cast<size_t>(blockSize), 0.0);
  mBlockSize = blockSize;
}

void IProcessor::SetChannelConnections(ERoute direction, int first, int n, bool connected) {
  const auto& channels = Channels(direction);
  const int end = std::min(first + n, static_cast<int>(channels.size()));
  for (int i = std::max(first, 0); i < end; ++i) {
    IChannelData& channel = *channels[static_cast<size_t>(i)];
    channel.mConnected = connected;
    // A disconnected channel points at its scratch buffer, or at null while the block size is 0,
    // so ProcessBlock still reads or writes memory of block size.
    if (!connected) *channel.mData = channel.mScratchBuf.empty() ? nullptr : channel.mScratchBuf.data();
  }
}

void IProcessor::AttachBuffers(ERoute direction, int first, int n, double** ptrs, int) {
  const auto& channels = Channels(direction);
  const int end = std::min(first + n, static_cast<int>(channels.size()));
  // Host pointers go only to connected channels, in order: with channel 1 disconnected, ptrs[0]
  // goes to channel 0 and ptrs[1] to channel 2. The double path uses the host's memory directly.
  for (int i = std::max(first, 0); i < end && ptrs; ++i) {
    IChannelData& channel = *channels[static_cast<size_t>(i)];
    if (channel.mConnected) *channel.mData = *ptrs++;
  }
}

void IProcessor::AttachBuffers(ERoute direction, int first, int n, float** ptrs, int nFrames) {
  const auto& channels = Channels(direction);
  const int end = std::min(first + n, static_cast<int>(channels.size()));
  for (int i = std::max(first, 0); i < end && ptrs; ++i) {
    IChannelData& channel = *channels[static_cast<size_t>(i)];
    if (!channel.mConnected) continue;
    // On the float path the processor always works in the double scratch buffer: inputs are
    // converted here, and outputs are kept in mOutgoing and converted back after ProcessBlock.
    double* scratch = channel.mScratchBuf.empty() ? nullptr : channel.mScratchBuf.data();
    float* host = *ptrs++;
    *channel.mData = scratch;
    if (direction == kInput) {
      channel.mIncoming = host;
      // Never write past the scratch buffer, whatever frame count the host claims.
      const int frames = std::min(nFrames, static_cast<int>(channel.mScratchBuf.size()));
      if (host)
        for (int s = 0; s < frames; ++s) scratch[s] = host[s];
    } else {
      channel.mOutgoing = host;
    }
  }
}

// An unconnected input reads its scratch buffer, which a 32-bit block may have filled while the channel
// was still connected: it is cleared for every block so it reads silence, never an earlier block.
void IProcessor::SilenceUnconnectedInputs(int nFrames) {
  for (auto& channel : mInChannels) {
    if (channel->mConnected || channel->mScratchBuf.empty()) continue;
    std::fill_n(channel->mScratchBuf.data(), std::min(nFrames, static_cast<int>(channel->mScratchBuf.size())), 0.0);
  }
}

bool IProcessor::ProcessBuffers(double, int nFrames) {
  // Unconnected channels point at scratch buffers of the activated block size.
  if (nFrames < 0 || nFrames > mBlockSize) return false;
  SilenceUnconnectedInputs(nFrames);
  ProcessBlock(mInData.data(), mOutData.data(), nFrames);
  return true;
}

bool IProcessor::ProcessBuffers(float, int nFrames) {
  if (nFrames < 0 || nFrames > mBlockSize) return false;
  SilenceUnconnectedInputs(nFrames);
  ProcessBlock(mInData.data(), mOutData.data(), nFrames);
  for (auto& channel : mOutChannels) {
    if (!channel->mConnected || !channel->mOutgoing) continue;
    const double* scratch = channel->mScratchBuf.data();
    // nFrames is at most mBlockSize, checked above, so the scratch buffer holds every frame read.
    for (int s = 0; s < nFrames; ++s) channel->mOutgoing[s] = static_cast<float>(scratch[s]);
  }
  return true;
}

void IProcessor::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  const int nIn = MaxNChannels(kInput);
  const int nOut = MaxNChannels(kOutput);
  // Default processing copies input n to output n and zeroes outputs without a matching input;
  // memmove tolerates overlapping buffers.
  for (int ch = 0; ch < nOut; ++ch) {
    double* out = outputs[ch];
    if (!out) continue;
    const double* in = ch < nIn ? inputs[ch] : nullptr;
    if (in) {
      if (in != out) std::memmove(out, in, sizeof(double) * static_cast<size_t>(nFrames));
    } else {
      std::fill(out, out + nFrames, 0.0);
    }
  }
}

bool IProcessor::SendMidiMsgs(const IMidiMsg* msgs, int count) {
  bool all = true;
  // SendMidiMsg is called before the &&, so every message is tried even after a failure; a null
  // array sends nothing and returns true.
  for (int i = 0; i < count && msgs; ++i) all = SendMidiMsg(msgs[i]) && all;
  return all;
}

void IProcessor::GetBusName(ERoute direction, int busIdx, int nBuses, std::string& out) const {
  char buf[64];
  if (direction == kOutput) {
    // Output names number buses from 0 when there is more than one; two input buses are named Main
    // and Aux.
    if (nBuses == 1)
      out = "Output";
    else {
      std::snprintf(buf, sizeof(buf), "Output %i", busIdx);
      out = buf;
    }
    return;
  }
  if (nBuses == 2) {
    out = busIdx == 0 ? "Main" : "Aux";
  } else if (nBuses == 1) {
    out = "Input";
  } else {
    std::snprintf(buf, sizeof(buf), "Input %i", busIdx);
    out = buf;
  }
}

int IProcessor::MaxNBuses(ERoute direction, int* configIdx) const {
  int maxBuses = 0;
  int maxIdx = -1;
  for (int i = 0; i < NIOConfigs(); ++i) {
    const int n = mIOConfigs[static_cast<size_t>(i)].NBuses(direction);
    // With >= a tie goes to the later config; with no configs the result is 0 and configIdx is -1.
    if (n >= maxBuses) {
      maxBuses = n;
      maxIdx = i;
    }
  }
  if (configIdx) *configIdx = maxIdx;
  return maxBuses;
}

int IProcessor::NChannelsConnected(ERoute direction) const {
  int n = 0;
  for (const auto& channel : Channels(direction)) n += channel->mConnected ? 1 : 0;
  return n;
}

bool IProcessor::IsChannelConnected(ERoute direction, int chIdx) const {
  const auto& channels = Channels(direction);
  if (chIdx < 0 || chIdx >= static_cast<int>(channels.size())) return false;
  return channels[static_cast<size_t>(chIdx)]->mConnected;
}

const IOConfig* IProcessor::GetIOConfig(int idx) const {
  if (idx < 0 || idx >= NIOConfigs()) return nullptr;
  return &mIOConfigs[static_cast<size_t>(idx)];
}

double IProcessor::GetSamplesPerBeat() const {
  const double tempo = mTimeInfo.mTempo;
  // At 48000 Hz and 120 BPM this gives 24000; without a positive tempo it gives 0.
  return tempo > 0.0 ? mSampleRate * 60.0 / tempo : 0.0;
}

}  // namespace dovemarch
