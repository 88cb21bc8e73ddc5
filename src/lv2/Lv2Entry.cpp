// The bundle's exported descriptors: lv2_descriptor for the stereo and the mono plug-in, and
// lv2ui_descriptor for their editor. Only the LV2 module links this file.

#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstring>
#include <new>

#include "lv2/Lv2Plugin.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Ui.h"

namespace {

using dovemarch::lv2::Lv2Plugin;
using dovemarch::lv2::Lv2Ui;

// Walks the host's null-terminated feature array and returns the data of the first feature whose
// URI matches; a null array or no match gives null.
const void* FindFeature(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features && features[i]; ++i)
    if (features[i]->URI && !std::strcmp(features[i]->URI, uri)) return features[i]->data;
  return nullptr;
}

// The host's block length, when it tells; the binding splits longer runs anyway.
int BlockSizeOption(const LV2_Options_Option* options, const LV2_URID_Map& map) {
  // Without an options feature the binding falls back to its default block length.
  if (!options) return Lv2Plugin::kDefaultBlock;
  const LV2_URID maxLength = map.map(map.handle, LV2_BUF_SIZE__maxBlockLength);
  const LV2_URID nominal = map.map(map.handle, LV2_BUF_SIZE__nominalBlockLength);
  const LV2_URID atomInt = map.map(map.handle, LV2_ATOM__Int);
  int found = 0;
  // The options array ends with an entry whose key is 0 and value is null. Only 32-bit Int values
  // for the maximum or nominal block length count, and a maximum beats a nominal whatever their
  // order: nominal 256 then maximum 1024 gives 1024, and maximum 1024 then nominal 256 also gives
  // 1024. Zero or negative values are skipped.
  for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
    if ((o->key != maxLength && o->key != nominal) || o->type != atomInt || o->size != sizeof(int32_t) || !o->value) continue;
    const int v = *static_cast<const int32_t*>(o->value);
    if (v > 0 && (o->key == maxLength || found == 0)) found = v;
  }
  return found > 0 ? found : Lv2Plugin::kDefaultBlock;
}

// Channels selects the stereo or mono descriptor. A URID map is required, and a rate that is not
// positive, is NaN or is above 1e7 refuses the instance. Log, options and worker are optional.
template <int Channels>
LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
  const auto* map = static_cast<const LV2_URID_Map*>(FindFeature(features, LV2_URID__map));
  if (!map || !map->map || !(rate > 0.0) || rate > 1e7) return nullptr;
  auto* log = static_cast<LV2_Log_Log*>(const_cast<void*>(FindFeature(features, LV2_LOG__log)));
  const auto* options = static_cast<const LV2_Options_Option*>(FindFeature(features, LV2_OPTIONS__options));
  const auto* worker = static_cast<const LV2_Worker_Schedule*>(FindFeature(features, LV2_WORKER__schedule));
  // Nothing may unwind into the host's C code.
  try {
    // If the factory yields no plug-in, instantiation fails and the host gets null.
    std::unique_ptr<dovemarch::IPlugin> plug = dovemarch::MakePlug(dovemarch::kAPILV2);
    if (!plug) return nullptr;
    return new Lv2Plugin(std::move(plug), Channels, rate, *map, log, BlockSizeOption(options, *map), worker);
  } catch (...) {
    return nullptr;
  }
}

// Valid only for handles that Instantiate returned.
Lv2Plugin* P(LV2_Handle h) { return static_cast<Lv2Plugin*>(h); }

void ConnectPort(LV2_Handle h, uint32_t port, void* data) { P(h)->ConnectPort(port, data); }
void Activate(LV2_Handle h) { P(h)->Activate(); }
void Run(LV2_Handle h, uint32_t n) { P(h)->Run(n); }
void Deactivate(LV2_Handle h) { P(h)->Deactivate(); }
// The destructor takes the instance off the live list and detaches any UI that is still open.
void Cleanup(LV2_Handle h) { delete P(h); }

// The flags and features the host passes are ignored; the plug-in stores a single chunk.
LV2_State_Status Save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                      const LV2_Feature* const*) {
  return P(h)->Save(store, handle);
}

LV2_State_Status Restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                         const LV2_Feature* const*) {
  return P(h)->Restore(retrieve, handle);
}

const LV2_State_Interface kStateInterface = {Save, Restore};

// The request body and the respond function are unused: any request means "file now", and Work
// never responds.
LV2_Worker_Status Work(LV2_Handle h, LV2_Worker_Respond_Function, LV2_Worker_Respond_Handle, uint32_t, const void*) {
  return P(h)->Work();
}

// Since Work never responds, there is nothing to receive here.
LV2_Worker_Status WorkResponse(LV2_Handle, uint32_t, const void*) { return LV2_WORKER_SUCCESS; }

// The third member is null, so the host has no end-of-run call to make.
const LV2_Worker_Interface kWorkerInterface = {Work, WorkResponse, nullptr};

const void* ExtensionData(const char* uri) {
  if (uri && !std::strcmp(uri, LV2_STATE__interface)) return &kStateInterface;
  if (uri && !std::strcmp(uri, LV2_WORKER__interface)) return &kWorkerInterface;
  return nullptr;
}

// The order matters: lv2_descriptor hands out index 0 as stereo and 1 as mono.
const LV2_Descriptor kDescriptors[] = {
    {dovemarch::lv2::kStereoURI, Instantiate<2>, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData},
    {dovemarch::lv2::kMonoURI, Instantiate<1>, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData},
};

// ---- UI -------------------------------------------------------------------------------------------

LV2UI_Handle UiInstantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                           LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
  // The widget is cleared first, so every later failure leaves the host with no widget.
  if (!widget) return nullptr;
  *widget = nullptr;
  const void* parent = nullptr;
  // Unlike FindFeature, these loops keep the last matching feature rather than the first.
  for (int i = 0; features && features[i]; ++i)
    if (features[i]->URI && !std::strcmp(features[i]->URI, LV2_UI__parent)) parent = features[i]->data;
  void* instance = nullptr;
  for (int i = 0; features && features[i]; ++i)
    if (features[i]->URI && !std::strcmp(features[i]->URI, LV2_INSTANCE_ACCESS_URI)) instance = features[i]->data;
  // The instance-access pointer is checked against the live instances, so a pointer to a destroyed
  // or foreign instance yields null and the UI is refused.
  Lv2Plugin* plugin = Lv2Plugin::FromHandle(instance);
  if (!parent || !plugin) return nullptr;
  const auto* resize = static_cast<const LV2UI_Resize*>(FindFeature(features, LV2_UI__resize));
  const auto* touch = static_cast<const LV2UI_Touch*>(FindFeature(features, LV2_UI__touch));
  try {
    auto* ui = new Lv2Ui(*plugin, write, controller, resize, touch);
    // The parent feature's pointer is passed as a window id. A view id of 0 means opening failed,
    // and the UI is deleted before returning.
    const unsigned long view = ui->Open(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)));
    if (view == 0) {
      delete ui;
      return nullptr;
    }
    *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(view));
    return ui;
  } catch (...) {
    return nullptr;
  }
}

Lv2Ui* U(LV2UI_Handle h) { return static_cast<Lv2Ui*>(h); }

void UiCleanup(LV2UI_Handle h) { delete U(h); }

void UiPortEvent(LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  U(h)->PortEvent(port, size, format, buffer);
}

// Under the ui:idleInterface rule, a non-zero return tells the host that the UI has closed.
int UiIdle(LV2UI_Handle h) { return U(h)->Idle(); }

const LV2UI_Idle_Interface kIdleInterface = {UiIdle};

// Only the idle interface is offered, so the host drives the run loop through idle calls.
const void* UiExtensionData(const char* uri) {
  if (uri && !std::strcmp(uri, LV2_UI__idleInterface)) return &kIdleInterface;
  return nullptr;
}

const LV2UI_Descriptor kUiDescriptor = {dovemarch::lv2::kUiURI, UiInstantiate, UiCleanup, UiPortEvent,
                                        UiExtensionData};

}  // namespace

extern "C" {

// Any index past the two descriptors returns null, which ends the host's enumeration.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index < 2 ? &kDescriptors[index] : nullptr;
}

// A single editor serves both plug-ins.
LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? &kUiDescriptor : nullptr;
}

}  // extern "C"
