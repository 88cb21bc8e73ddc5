/*
 * Implements the default state functions, which write each parameter's current value as one double
 * in index order and read them back the same way, plus version and build strings decoded from
 * versions packed with major above bit 16, minor in the next byte and patch in the lowest.
 */
#include "framework/IPluginBase.h"

#include <cstdio>

namespace dovemarch {

namespace {

// 0x010203 gives 10203: major times 10000, minor times 100, plus patch.
int Decimal(int version) { return (version >> 16) * 10000 + ((version >> 8) & 0xff) * 100 + (version & 0xff); }

void VersionStr(int version, std::string& out) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "v%d.%d.%d", version >> 16, (version >> 8) & 0xff, version & 0xff);
  out = buf;
}

}  // namespace

IPluginBase::IPluginBase(const Config& config, EAPI plugAPI)
    : IGEditorDelegate(config.nParams), mVersion(config.vendorVersion), mAPI(plugAPI) {}

IPluginBase::~IPluginBase() = default;

bool IPluginBase::SerializeParams(IByteChunk& chunk) const {
  for (int i = 0; i < NParams(); ++i) {
    const double value = GetParam(i)->CurrentValue();
    // Stops at the first failed append, leaving the values already written in the chunk.
    if (chunk.Append(&value) <= 0) return false;
  }
  return true;
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos) {
  int pos = startPos;
  if (NParams() > 0 && startPos >= 0) {
    for (int i = 0; i < NParams() && pos >= 0; ++i) {
      double value = 0.0;
      pos = chunk.ReadAt(&value, pos);
      // A failed read sets pos to -1 and ends the loop; parameters read before it keep their new
      // values.
      if (pos >= 0) GetParam(i)->SetValue(value);
    }
  }
  // Runs even when nothing was read.
  OnParamReset(kPresetRecall);
  return pos;
}

int IPluginBase::GetPluginVersion(bool decimal) const { return decimal ? Decimal(mVersion) : mVersion; }

void IPluginBase::GetPluginVersionStr(std::string& out) const { VersionStr(mVersion, out); }

int IPluginBase::GetHostVersion(bool decimal) const { return decimal ? Decimal(mHostVersion) : mHostVersion; }

void IPluginBase::GetHostVersionStr(std::string& out) const { VersionStr(mHostVersion, out); }

const char* IPluginBase::GetAPIStr() const {
  static constexpr const char* kNames[] = {"VST2", "VST3", "AU", "AUv3", "AAX", "APP", "WAM", "WEB", "CLAP", "LV2"};
  // kNames is indexed by mAPI, so its order must follow EAPI's.
  if (mAPI < 0 || mAPI > kAPILV2) return "";
  return kNames[mAPI];
}

const char* IPluginBase::GetArchStr() const {
#if defined(__x86_64__)
  return "x86-64";
#elif defined(__aarch64__)
  return "arm64";
#else
  return "";
#endif
}

void IPluginBase::GetBuildInfoStr(std::string& out, const char* date, const char* time) const {
  std::string version;
  GetPluginVersionStr(version);
  char buf[256];
  // %.5s keeps the hours and minutes of a time such as 14:32:07.
  std::snprintf(buf, sizeof(buf), "%s %s (%s), built on %s at %.5s ", version.c_str(), GetAPIStr(), GetArchStr(),
                date ? date : "", time ? time : "");
  out = buf;
}

}  // namespace dovemarch
