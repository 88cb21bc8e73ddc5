#pragma once

// Framework base that keeps the plug-in's identity and versions and the default state functions,
// which save and restore parameter values only. Main thread.

#include <string>

#include "framework/Config.h"
#include "framework/IByteChunk.h"
#include "graphics/IGEditorDelegate.h"

namespace dovemarch {

class IPluginBase : public IGEditorDelegate {
 public:
  IPluginBase(const Config& config, EAPI plugAPI);
  ~IPluginBase() override;

  bool SerializeParams(IByteChunk& chunk) const;
  // Returns the position after the last value read, -1 when a read failed, or startPos when nothing was read.
  int UnserializeParams(const IByteChunk& chunk, int startPos);

  virtual bool SerializeState(IByteChunk& chunk) const { return SerializeParams(chunk); }
  virtual int UnserializeState(const IByteChunk& chunk, int startPos) { return UnserializeParams(chunk, startPos); }

  int GetPluginVersion(bool decimal) const;
  void GetPluginVersionStr(std::string& out) const;
  int GetHostVersion(bool decimal) const;
  void GetHostVersionStr(std::string& out) const;
  EAPI GetAPI() const { return mAPI; }
  const char* GetAPIStr() const;
  const char* GetArchStr() const;
  void GetBuildInfoStr(std::string& out, const char* date, const char* time) const;
  int GetHost() const { return mHost; }

 protected:
  int mVersion = 0;
  int mHostVersion = 0;
  int mHost = 0;
  EAPI mAPI = kAPICLAP;
};

}  // namespace dovemarch
