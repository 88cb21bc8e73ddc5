#pragma once
// A small LV2 host on lilv for tests and CI: finds a plug-in (in one bundle, or on the usual search
// path), instantiates it with urid:map, log:log, the block-length options and a worker (which does
// the work at once, inside the run that asks for it, as an offline host may), runs it on float
// buffers with control values and time:Position events, and drives its state interface, both
// directly (any chunk, any type) and through lilv's own state functions.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lv2host {

// A transport position as a host sends it.
struct Position {
  int64_t frame = 0;
  float speed = 1.0f;
  float bpm = 120.0f;
  int64_t bar = 0;
  float barBeat = 0.0f;
  float beatsPerBar = 4.0f;
  int32_t beatUnit = 4;
};

class Lv2Instance;

// Writes an atom:Sequence of time:Position events (frame offset, position) into buffer, as a host
// fills a plug-in's atom input before a run.
void ForgePositions(LV2_URID_Map* map, void* buffer, uint32_t size,
                    const std::vector<std::pair<uint32_t, Position>>& events);

class Lv2Host {
 public:
  // Loads no plug-in: only the features, for tests that instantiate a binding in-process.
  static constexpr const char* kNoPlugins = "-";

  // bundle: a bundle directory to load (its path ends in '/' or not); empty loads the search path.
  explicit Lv2Host(const std::string& bundle = "");
  ~Lv2Host();
  Lv2Host(const Lv2Host&) = delete;
  Lv2Host& operator=(const Lv2Host&) = delete;

  const LilvPlugin* Find(const std::string& uri) const;
  // Null with error set when the plug-in is missing or refuses to instantiate.
  std::unique_ptr<Lv2Instance> Instantiate(const std::string& uri, double rate, uint32_t blockSize,
                                           std::string& error);

  LV2_URID Map(const char* uri);
  const char* Unmap(LV2_URID urid);
  LV2_URID_Map* MapFeature() { return &map_; }
  LV2_URID_Unmap* UnmapFeature() { return &unmap_; }
  LV2_Log_Log* LogFeature() { return &logFeature_; }
  LilvWorld* World() { return world_; }

  // Everything the plug-ins logged, one entry per message, with its type ("Error: ...").
  std::vector<std::string> Log() const;
  void ClearLog();

 private:
  static LV2_URID MapUri(LV2_URID_Map_Handle h, const char* uri);
  static const char* UnmapUri(LV2_URID_Unmap_Handle h, LV2_URID urid);
  static int LogPrintf(LV2_Log_Handle h, LV2_URID type, const char* fmt, ...);
  static int LogVprintf(LV2_Log_Handle h, LV2_URID type, const char* fmt, va_list ap);

  LilvWorld* world_ = nullptr;
  mutable std::mutex mutex_;
  std::map<std::string, LV2_URID> ids_;
  std::vector<std::string> uris_;
  std::vector<std::string> log_;
  LV2_URID_Map map_{};
  LV2_URID_Unmap unmap_{};
  LV2_Log_Log logFeature_{};
};

class Lv2Instance {
 public:
  Lv2Instance(Lv2Host& host, const LilvPlugin* plugin, double rate, uint32_t blockSize, std::string& error);
  ~Lv2Instance();
  Lv2Instance(const Lv2Instance&) = delete;
  Lv2Instance& operator=(const Lv2Instance&) = delete;

  bool Ok() const { return instance_ != nullptr; }
  LilvInstance* Instance() { return instance_; }
  const LilvPlugin* Plugin() const { return plugin_; }
  int Channels() const { return static_cast<int>(audioIn_.size()); }
  uint32_t BlockSize() const { return blockSize_; }

  void Activate();
  void Deactivate();

  // Control ports by symbol; false for an unknown symbol.
  bool SetControl(const std::string& symbol, float value);
  float Control(const std::string& symbol) const;
  // Sent on the atom input at frame offset in the next Run.
  void QueuePosition(uint32_t offset, const Position& position);
  // The object types of the events the plug-in wrote to its atom output in the last Run.
  std::vector<LV2_URID> OutputEvents() const;
  // Runs n (at most the block size) frames: in/out hold one pointer per channel.
  void Run(const float* const* in, float* const* out, uint32_t n);

  // The state interface, called directly.
  bool SaveChunk(std::vector<uint8_t>& chunk, uint32_t* type = nullptr);
  // The status the plug-in answered, for any bytes and type (0 uses atom:Chunk).
  int RestoreChunk(const std::vector<uint8_t>& chunk, LV2_URID type = 0);
  // A state holding no property of the plug-in's, as a host's default state.
  int RestoreNoProperties();
  // Through lilv: the whole state as Turtle, and back.
  std::string SaveStateString();
  bool RestoreStateString(const std::string& ttl);
  // A state a host saved as a file (a state.ttl of a session, a preset's file).
  bool RestoreStateFile(const std::string& path);
  // Through lilv: the state as a preset bundle in dir (created), labelled label; false with error set.
  bool SavePreset(const std::string& dir, const std::string& uri, const std::string& label, std::string& error);

 private:
  static const void* GetPortValue(const char* symbol, void* user, uint32_t* size, uint32_t* type);
  static LV2_Worker_Status ScheduleWork(LV2_Worker_Schedule_Handle h, uint32_t size, const void* data);
  static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle h, uint32_t size, const void* data);
  static void SetPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type);
  // Restores and frees state; false for null.
  bool Restore(LilvState* state);

  Lv2Host& host_;
  const LilvPlugin* plugin_ = nullptr;
  LilvInstance* instance_ = nullptr;
  uint32_t blockSize_ = 0;
  double rate_ = 0.0;
  bool active_ = false;
  std::map<std::string, uint32_t> controlIndex_;
  std::vector<float> controls_;  // by port index; audio and atom ports unused
  std::vector<uint32_t> audioIn_, audioOut_;
  std::vector<std::vector<float>> inBuf_, outBuf_;
  std::vector<uint64_t> atomBuf_;  // the atom input's sequence, 8-byte aligned
  std::vector<uint64_t> atomOutBuf_;
  std::vector<std::pair<uint32_t, Position>> pending_;
  uint32_t atomPort_ = UINT32_MAX;
  uint32_t atomOutPort_ = UINT32_MAX;
  int32_t blockOption_ = 0;
  std::vector<LV2_Options_Option> options_;
  LV2_Worker_Schedule schedule_{};
  LV2_Feature mapF_{}, unmapF_{}, logF_{}, optF_{}, workF_{};
  const LV2_Feature* features_[6] = {};
};

}  // namespace lv2host
