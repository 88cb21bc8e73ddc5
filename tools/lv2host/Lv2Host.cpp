/*
 * Hosts LV2 plug-ins through lilv. Lv2Host owns the lilv world, loads one bundle, every installed
 * bundle or none, and serves the URID map, unmap and log features from its own tables under one
 * mutex. Lv2Instance sorts the plug-in's ports, connects controls, audio and the first atom input
 * and output to buffers it owns, and instantiates with map, unmap, log, options and
 * worker-schedule features. Run copies the caller's audio in, forges queued transport positions
 * into the atom input, runs the plug-in and copies audio out. State travels as one raw chunk
 * through the plug-in's state interface, or as lilv state strings, files and preset bundles.
 */
#include "Lv2Host.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <cstring>

namespace lv2host {

// Writes a sequence atom into buffer with one time:Position object per event, stamped at its frame
// offset. An empty list leaves a sequence holding only its header.
void ForgePositions(LV2_URID_Map* map, void* buffer, uint32_t size,
                    const std::vector<std::pair<uint32_t, Position>>& events) {
  // Keys are mapped through the same map feature the plug-in receives, so the URIDs in the objects
  // match the ones the plug-in maps itself.
  const auto m = [&](const char* uri) { return map->map(map->handle, uri); };
  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, map);
  lv2_atom_forge_set_buffer(&forge, static_cast<uint8_t*>(buffer), size);
  LV2_Atom_Forge_Frame seq;
  // Unit 0 leaves the event time stamps in audio frames.
  lv2_atom_forge_sequence_head(&forge, &seq, 0);
  for (const auto& [offset, p] : events) {
    lv2_atom_forge_frame_time(&forge, offset);
    LV2_Atom_Forge_Frame obj;
    lv2_atom_forge_object(&forge, &obj, 0, m(LV2_TIME__Position));
    lv2_atom_forge_key(&forge, m(LV2_TIME__frame));
    lv2_atom_forge_long(&forge, p.frame);
    lv2_atom_forge_key(&forge, m(LV2_TIME__speed));
    lv2_atom_forge_float(&forge, p.speed);
    lv2_atom_forge_key(&forge, m(LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float(&forge, p.bpm);
    lv2_atom_forge_key(&forge, m(LV2_TIME__bar));
    lv2_atom_forge_long(&forge, p.bar);
    lv2_atom_forge_key(&forge, m(LV2_TIME__barBeat));
    lv2_atom_forge_float(&forge, p.barBeat);
    lv2_atom_forge_key(&forge, m(LV2_TIME__beatsPerBar));
    lv2_atom_forge_float(&forge, p.beatsPerBar);
    lv2_atom_forge_key(&forge, m(LV2_TIME__beatUnit));
    lv2_atom_forge_int(&forge, p.beatUnit);
    // Pops run in reverse order of pushes: the object closes first, then the sequence, and each
    // pop completes its atom's size.
    lv2_atom_forge_pop(&forge, &obj);
  }
  lv2_atom_forge_pop(&forge, &seq);
}

// ---- host -------------------------------------------------------------------------------------------

Lv2Host::Lv2Host(const std::string& bundle) {
  // The feature handles point at this object, so the Lv2Host must stay at one address while any
  // instance uses its features.
  world_ = lilv_world_new();
  map_ = {this, MapUri};
  unmap_ = {this, UnmapUri};
  logFeature_ = {this, LogPrintf, LogVprintf};
  // kNoPlugins leaves the world empty, so Find returns nullptr for every URI.
  if (bundle == kNoPlugins) return;
  // An empty bundle path loads every installed bundle, specifications included.
  if (bundle.empty()) {
    lilv_world_load_all(world_);
    return;
  }
  // LV2's own vocabulary bundles (core, atom, ui ...), so the plug-in's .ttl is read against them.
  lilv_world_load_specifications(world_);
  lilv_world_load_plugin_classes(world_);
  std::string dir = bundle;
  // The file URI must end in '/' to name a bundle directory; bundle is non-empty here, so back()
  // is valid.
  if (dir.back() != '/') dir += '/';
  LilvNode* uri = lilv_new_file_uri(world_, nullptr, dir.c_str());
  lilv_world_load_bundle(world_, uri);
  lilv_node_free(uri);
}

// Frees the world and every plug-in found in it, so instances must be destroyed first.
Lv2Host::~Lv2Host() { lilv_world_free(world_); }

// Returns nullptr for a URI the loaded world does not hold; the temporary node is freed in both
// cases.
const LilvPlugin* Lv2Host::Find(const std::string& uri) const {
  LilvNode* node = lilv_new_uri(world_, uri.c_str());
  const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
  lilv_node_free(node);
  return plugin;
}

std::unique_ptr<Lv2Instance> Lv2Host::Instantiate(const std::string& uri, double rate, uint32_t blockSize,
                                                  std::string& error) {
  const LilvPlugin* plugin = Find(uri);
  if (!plugin) {
    error = "no plug-in " + uri;
    return nullptr;
  }
  // The constructor reports failure through error and Ok(), so a failed instance is discarded here
  // with error already set.
  auto instance = std::make_unique<Lv2Instance>(*this, plugin, rate, blockSize, error);
  if (!instance->Ok()) return nullptr;
  return instance;
}

LV2_URID Lv2Host::Map(const char* uri) { return MapUri(this, uri); }
const char* Lv2Host::Unmap(LV2_URID urid) { return UnmapUri(this, urid); }

// Ids are positions in uris_ plus one, so 0 is never handed out: the first new URI gets 1, the
// next 2, and a repeated URI returns its earlier id.
LV2_URID Lv2Host::MapUri(LV2_URID_Map_Handle h, const char* uri) {
  auto* self = static_cast<Lv2Host*>(h);
  std::lock_guard lock(self->mutex_);
  auto it = self->ids_.find(uri);
  if (it != self->ids_.end()) return it->second;
  self->uris_.emplace_back(uri);
  const auto id = static_cast<LV2_URID>(self->uris_.size());
  self->ids_.emplace(uri, id);
  return id;
}

// Inverse of MapUri: id 1 reads uris_[0]; 0 and ids past the end give nullptr.
const char* Lv2Host::UnmapUri(LV2_URID_Unmap_Handle h, LV2_URID urid) {
  auto* self = static_cast<Lv2Host*>(h);
  std::lock_guard lock(self->mutex_);
  return urid >= 1 && urid <= self->uris_.size() ? self->uris_[urid - 1].c_str() : nullptr;
}

// The variadic entry point only packs its arguments for LogVprintf.
int Lv2Host::LogPrintf(LV2_Log_Handle h, LV2_URID type, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = LogVprintf(h, type, fmt, ap);
  va_end(ap);
  return n;
}

// Messages are cut to 1023 characters, yet n is vsnprintf's result, the untruncated length. The
// kind is the text after the type URI's last '#', so a Warning URI gives "Warning: ...", and "?"
// covers unmapped ids or URIs without '#'.
int Lv2Host::LogVprintf(LV2_Log_Handle h, LV2_URID type, const char* fmt, va_list ap) {
  auto* self = static_cast<Lv2Host*>(h);
  char text[1024];
  const int n = std::vsnprintf(text, sizeof(text), fmt, ap);
  // Unmap locks mutex_ itself, so it has to run before the lock below is taken.
  const char* typeUri = self->Unmap(type);
  const char* kind = typeUri && std::strrchr(typeUri, '#') ? std::strrchr(typeUri, '#') + 1 : "?";
  std::lock_guard lock(self->mutex_);
  self->log_.push_back(std::string(kind) + ": " + text);
  return n;
}

// Returns a copy, so the caller can read it while the plug-in keeps logging.
std::vector<std::string> Lv2Host::Log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void Lv2Host::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

// ---- instance ---------------------------------------------------------------------------------------

Lv2Instance::Lv2Instance(Lv2Host& host, const LilvPlugin* plugin, double rate, uint32_t blockSize, std::string& error)
    : host_(host), plugin_(plugin), blockSize_(blockSize), rate_(rate) {
  LilvWorld* world = host.World();
  // lilv reports NaN for a missing default, which the loop below turns into 0.
  const uint32_t nPorts = lilv_plugin_get_num_ports(plugin);
  controls_.assign(nPorts, 0.0f);
  std::vector<float> mins(nPorts), maxs(nPorts), defaults(nPorts);
  lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
  LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
  LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
  LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
  LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
  // 8192 bytes counted in 8-byte elements; every byte size passed elsewhere multiplies by 8.
  atomBuf_.assign(8192 / 8, 0);
  atomOutBuf_.assign(8192 / 8, 0);
  std::vector<uint32_t> atomPorts, atomOutPorts;
  // Any control port, input or output, is indexed by its symbol. Ports of other kinds are left out
  // of every list.
  for (uint32_t i = 0; i < nPorts; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    const char* symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
    if (lilv_port_is_a(plugin, port, control)) {
      controlIndex_[symbol] = i;
      controls_[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
    } else if (lilv_port_is_a(plugin, port, audio)) {
      (lilv_port_is_a(plugin, port, input) ? audioIn_ : audioOut_).push_back(i);
    } else if (lilv_port_is_a(plugin, port, atom)) {
      (lilv_port_is_a(plugin, port, input) ? atomPorts : atomOutPorts).push_back(i);
    }
  }
  lilv_node_free(audio);
  lilv_node_free(control);
  lilv_node_free(input);
  lilv_node_free(atom);

  // Only the first atom input and the first atom output are used; any others stay connected to
  // nullptr.
  if (!atomPorts.empty()) atomPort_ = atomPorts.front();
  if (!atomOutPorts.empty()) atomOutPort_ = atomOutPorts.front();

  // blockOption_ is a member so the option pointers stay valid while the plug-in holds them; both
  // maximum and nominal length read the same value, and the zero entry ends the list.
  blockOption_ = static_cast<int32_t>(blockSize);
  const LV2_URID atomInt = host.Map(LV2_ATOM__Int);
  options_ = {
      {LV2_OPTIONS_INSTANCE, 0, host.Map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atomInt, &blockOption_},
      {LV2_OPTIONS_INSTANCE, 0, host.Map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), atomInt, &blockOption_},
      {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
  mapF_ = {LV2_URID__map, host.MapFeature()};
  unmapF_ = {LV2_URID__unmap, host.UnmapFeature()};
  logF_ = {LV2_LOG__log, host.LogFeature()};
  optF_ = {LV2_OPTIONS__options, options_.data()};
  schedule_ = {this, ScheduleWork};
  workF_ = {LV2_WORKER__schedule, &schedule_};
  // A null-terminated list, reused for the state save and restore calls below.
  features_[0] = &mapF_;
  features_[1] = &unmapF_;
  features_[2] = &logF_;
  features_[3] = &optF_;
  features_[4] = &workF_;
  features_[5] = nullptr;
  // When this fails the constructor returns at once, leaving instance_ null and no port connected.
  instance_ = lilv_plugin_instantiate(plugin, rate, features_);
  if (!instance_) {
    error = "the plug-in refused to instantiate";
    return;
  }
  // Each audio buffer holds blockSize frames, which is why Run clamps n to blockSize_.
  inBuf_.assign(audioIn_.size(), std::vector<float>(blockSize, 0.0f));
  outBuf_.assign(audioOut_.size(), std::vector<float>(blockSize, 0.0f));
  // Every port starts connected to nullptr, and the known ports are then connected to their
  // buffers.
  for (uint32_t i = 0; i < nPorts; ++i) lilv_instance_connect_port(instance_, i, nullptr);
  // controls_ is never resized after the assign above, so these pointers stay valid for the
  // instance's life.
  for (const auto& [symbol, index] : controlIndex_) lilv_instance_connect_port(instance_, index, &controls_[index]);
  for (size_t c = 0; c < audioIn_.size(); ++c) lilv_instance_connect_port(instance_, audioIn_[c], inBuf_[c].data());
  for (size_t c = 0; c < audioOut_.size(); ++c) lilv_instance_connect_port(instance_, audioOut_[c], outBuf_[c].data());
  if (atomPort_ != UINT32_MAX) lilv_instance_connect_port(instance_, atomPort_, atomBuf_.data());
  if (atomOutPort_ != UINT32_MAX) lilv_instance_connect_port(instance_, atomOutPort_, atomOutBuf_.data());
}

// Deactivation has to come before freeing when the instance is still active.
Lv2Instance::~Lv2Instance() {
  if (!instance_) return;
  if (active_) lilv_instance_deactivate(instance_);
  lilv_instance_free(instance_);
}

// Calling Activate twice is harmless, as active_ guards the call; Deactivate below works the same
// way.
void Lv2Instance::Activate() {
  if (active_) return;
  lilv_instance_activate(instance_);
  active_ = true;
}

void Lv2Instance::Deactivate() {
  if (!active_) return;
  lilv_instance_deactivate(instance_);
  active_ = false;
}

// Unknown symbols return false. A new value reaches the plug-in at the next Run, because the port
// reads controls_ directly.
bool Lv2Instance::SetControl(const std::string& symbol, float value) {
  auto it = controlIndex_.find(symbol);
  if (it == controlIndex_.end()) return false;
  controls_[it->second] = value;
  return true;
}

// Unknown symbols read as 0.
float Lv2Instance::Control(const std::string& symbol) const {
  auto it = controlIndex_.find(symbol);
  return it == controlIndex_.end() ? 0.0f : controls_[it->second];
}

// Lists the object type of each object event the plug-in wrote during the last Run. It is empty
// when there is no atom output or when the buffer holds no sequence, as before the first Run,
// because both buffers start zeroed and Run resets the type to 0.
std::vector<LV2_URID> Lv2Instance::OutputEvents() const {
  std::vector<LV2_URID> types;
  const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(atomOutBuf_.data());
  if (atomOutPort_ == UINT32_MAX || seq->atom.type != host_.Map(LV2_ATOM__Sequence)) return types;
  LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
    if (ev->body.type == host_.Map(LV2_ATOM__Object))
      types.push_back(reinterpret_cast<const LV2_Atom_Object*>(&ev->body)->body.otype);
  }
  return types;
}

// Positions wait in pending_ until the next Run forges them into the atom input at their offsets.
void Lv2Instance::QueuePosition(uint32_t offset, const Position& position) { pending_.emplace_back(offset, position); }

// Frames past blockSize_ are dropped: with n = 1000 and blockSize_ 512, only 512 frames are
// processed and written, and the rest of out stays as it was. in and out need at least as many
// channels as the plug-in has audio inputs and outputs.
void Lv2Instance::Run(const float* const* in, float* const* out, uint32_t n) {
  if (n > blockSize_) n = blockSize_;
  if (atomPort_ != UINT32_MAX) {
    // The atom input: a sequence of the queued positions, in the frame units the plug-in expects.
    ForgePositions(host_.MapFeature(), atomBuf_.data(), static_cast<uint32_t>(atomBuf_.size() * 8), pending_);
    // Clearing after forging keeps each position to a single block.
    pending_.clear();
  }
  // The atom output's capacity, as hosts announce it before each run.
  auto* outAtom = reinterpret_cast<LV2_Atom*>(atomOutBuf_.data());
  // Type 0 means OutputEvents finds no sequence unless the plug-in writes one during this run.
  outAtom->size = static_cast<uint32_t>(atomOutBuf_.size() * 8);
  outAtom->type = 0;
  for (size_t c = 0; c < inBuf_.size(); ++c) std::memcpy(inBuf_[c].data(), in[c], n * sizeof(float));
  lilv_instance_run(instance_, n);
  for (size_t c = 0; c < outBuf_.size(); ++c) std::memcpy(out[c], outBuf_[c].data(), n * sizeof(float));
}

namespace {

// Collects the single value that the plug-in's save callback stores.
struct ChunkCapture {
  std::vector<uint8_t>* bytes;
  uint32_t type;
  LV2_URID key;
  bool stored;
};

// Each call overwrites the previous one, so a plug-in that stores several keys leaves only its
// last value; the flags are ignored.
LV2_State_Status StoreOne(LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) {
  auto* c = static_cast<ChunkCapture*>(h);
  const auto* p = static_cast<const uint8_t*>(value);
  c->bytes->assign(p, p + size);
  c->type = type;
  c->key = key;
  c->stored = true;
  return LV2_STATE_SUCCESS;
}

// Holds the single value that RetrieveOne gives back for every key.
struct ChunkSource {
  const std::vector<uint8_t>* bytes;
  uint32_t type;
};

// Answers every key with the same bytes and type, marked as plain and portable.
const void* RetrieveOne(LV2_State_Handle h, uint32_t, size_t* size, uint32_t* type, uint32_t* flags) {
  auto* s = static_cast<ChunkSource*>(h);
  *size = s->bytes->size();
  *type = s->type;
  *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  // An empty value is still a stored value, not a missing one.
  static const uint8_t kNothing = 0;
  // kNothing is static, so the pointer stays valid after the function returns.
  return s->bytes->empty() ? &kNothing : s->bytes->data();
}

}  // namespace

// Returns false when the plug-in has no state interface, when save fails, or when nothing was
// stored; type receives the stored type, or 0 if nothing was stored.
bool Lv2Instance::SaveChunk(std::vector<uint8_t>& chunk, uint32_t* type) {
  const auto* state =
      static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
  if (!state) return false;
  ChunkCapture capture{&chunk, 0, 0, false};
  const LV2_State_Status status = state->save(lilv_instance_get_handle(instance_), StoreOne, &capture,
                                              LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_);
  if (type) *type = capture.type;
  return status == LV2_STATE_SUCCESS && capture.stored;
}

// Returns -1 without a state interface, and the plug-in's restore status otherwise; a type of 0 is
// sent as atom:Chunk.
int Lv2Instance::RestoreChunk(const std::vector<uint8_t>& chunk, LV2_URID type) {
  const auto* state =
      static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
  if (!state) return -1;
  ChunkSource source{&chunk, type ? type : host_.Map(LV2_ATOM__Chunk)};
  return state->restore(lilv_instance_get_handle(instance_), RetrieveOne, &source, 0, features_);
}

// The work runs at once on the calling thread, and its response runs from inside it through
// Respond; without a worker interface the result is LV2_WORKER_ERR_UNKNOWN.
LV2_Worker_Status Lv2Instance::ScheduleWork(LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) {
  auto* self = static_cast<Lv2Instance*>(h);
  const auto* worker =
      static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(self->instance_, LV2_WORKER__interface));
  if (!worker || !worker->work) return LV2_WORKER_ERR_UNKNOWN;
  return worker->work(lilv_instance_get_handle(self->instance_), Respond, self, size, data);
}

// Delivers the response straight to work_response, so the plug-in sees it before work returns.
LV2_Worker_Status Lv2Instance::Respond(LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
  auto* self = static_cast<Lv2Instance*>(h);
  const auto* worker =
      static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(self->instance_, LV2_WORKER__interface));
  if (!worker || !worker->work_response) return LV2_WORKER_ERR_UNKNOWN;
  return worker->work_response(lilv_instance_get_handle(self->instance_), size, data);
}

// Restores with every property reported missing, returning -1 without a state interface or the
// plug-in's status.
int Lv2Instance::RestoreNoProperties() {
  const auto* state =
      static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
  if (!state) return -1;
  const LV2_State_Retrieve_Function nothing = [](LV2_State_Handle, uint32_t, size_t*, uint32_t*,
                                                 uint32_t*) -> const void* { return nullptr; };
  return state->restore(lilv_instance_get_handle(instance_), nothing, nullptr, 0, features_);
}

// Serves control port values to lilv as single floats; symbols that are not control ports give
// nullptr.
const void* Lv2Instance::GetPortValue(const char* symbol, void* user, uint32_t* size, uint32_t* type) {
  auto* self = static_cast<Lv2Instance*>(user);
  auto it = self->controlIndex_.find(symbol);
  if (it == self->controlIndex_.end()) return nullptr;
  *size = sizeof(float);
  *type = self->host_.Map(LV2_ATOM__Float);
  return &self->controls_[it->second];
}

// Only float-sized atom:Float values are applied; any other value is ignored.
void Lv2Instance::SetPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
  auto* self = static_cast<Lv2Instance*>(user);
  if (size == sizeof(float) && type == self->host_.Map(LV2_ATOM__Float))
    self->SetControl(symbol, *static_cast<const float*>(value));
}

// Captures the port values and the plug-in's state and writes them as Turtle under a fixed subject
// URI; an empty string means the capture or the writing failed.
std::string Lv2Instance::SaveStateString() {
  LilvState* state = lilv_state_new_from_instance(plugin_, instance_, host_.MapFeature(), nullptr, nullptr, nullptr,
                                                  nullptr, GetPortValue, this,
                                                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_);
  if (!state) return "";
  char* text = lilv_state_to_string(host_.World(), host_.MapFeature(), host_.UnmapFeature(), state,
                                    "urn:plimvex:test-state", nullptr);
  std::string out = text ? text : "";
  lilv_free(text);
  lilv_state_free(state);
  return out;
}

// Writes the state, labelled, as preset.ttl into dir under uri. It returns true only when
// lilv_state_save returns 0, and sets error on failure.
bool Lv2Instance::SavePreset(const std::string& dir, const std::string& uri, const std::string& label,
                             std::string& error) {
  LilvState* state = lilv_state_new_from_instance(plugin_, instance_, host_.MapFeature(), nullptr, nullptr, nullptr,
                                                  nullptr, GetPortValue, this,
                                                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_);
  if (!state) {
    error = "the plug-in's state cannot be read";
    return false;
  }
  lilv_state_set_label(state, label.c_str());
  const int failed = lilv_state_save(host_.World(), host_.MapFeature(), host_.UnmapFeature(), state, uri.c_str(),
                                     dir.c_str(), "preset.ttl");
  lilv_state_free(state);
  if (failed) error = "cannot write the preset bundle " + dir;
  return failed == 0;
}

// Parsing failure returns false through Restore's null check.
bool Lv2Instance::RestoreStateString(const std::string& ttl) {
  return Restore(lilv_state_new_from_string(host_.World(), host_.MapFeature(), ttl.c_str()));
}

bool Lv2Instance::RestoreStateFile(const std::string& path) {
  return Restore(lilv_state_new_from_file(host_.World(), host_.MapFeature(), nullptr, path.c_str()));
}

// Owns state and frees it. It returns true once a state was parsed, because lilv_state_restore
// reports no result; port values arrive through SetPortValue.
bool Lv2Instance::Restore(LilvState* state) {
  if (!state) return false;
  lilv_state_restore(state, instance_, SetPortValue, this, 0, features_);
  lilv_state_free(state);
  return true;
}

}  // namespace lv2host
