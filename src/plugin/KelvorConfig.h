/*
 * Gathers the plug-in's build-time constants (parameter indices, brightness range, names and
 * identifiers, editor size and scaling) and MakeKelvorConfig, which copies them into the
 * framework's Config.
 */
#pragma once

// Kelvor's construction-time configuration and parameter table.

#include "framework/Config.h"
#include "framework/PlimvexVersion.h"
#include "plugin/EColorMap.h"

namespace dovemarch {

// The values are the indices that GetParam takes; kNumKelvorParams stays last because it becomes
// config.nParams.
enum EKelvorParams : int { kParamReset = 0, kParamBright = 1, kParamColorMap = 2, kNumKelvorParams = 3 };

inline constexpr int kKelvorStateTag = 1001;
inline constexpr int kDefaultColorMap = 3;
inline constexpr double kBrightDefault = 1.0;
inline constexpr double kBrightMin = 0.1;
inline constexpr double kBrightMax = 10.0;
inline constexpr double kBrightStep = 0.1;
inline constexpr double kBrightCurvePower = 2.0;

inline constexpr const char* kKelvorProductName = "Plimvex";
inline constexpr const char* kKelvorBundleID = "com.Brenk.clap.Plimvex";
inline constexpr const char* kKelvorAppGroupID = "group.com.Brenk.Plimvex";
inline constexpr const char* kKelvorSharedResources = "plimvex";

inline constexpr int kKelvorEditorWidth = 640;
inline constexpr int kKelvorEditorHeight = 540;
inline constexpr int kKelvorEditorFPS = 18;
inline constexpr float kKelvorMinScale = 0.5f;
inline constexpr float kKelvorMaxScale = 4.0f;

// Builds a new Config on each call; changing the editor-size constants moves the default size but
// not the fixed resize limits below.
inline Config MakeKelvorConfig() {
  Config config;
  config.nParams = kNumKelvorParams;
  config.nPresets = 1;
  config.channelIOStr = "1-1 2-2";
  config.pluginName = kKelvorProductName;
  config.productName = kKelvorProductName;
  config.mfrName = "Brenk";
  config.vendorVersion = kPlimvexVersion;
  config.uniqueID = FourCharCode("Plvx");
  config.mfrID = FourCharCode("Brnk");
  config.latency = 0;
  config.plugDoesMidiIn = false;
  config.plugDoesMidiOut = false;
  config.plugDoesMPE = false;
  // With chunks on, the state goes through Kelvor's SerializeState and UnserializeState.
  config.plugDoesChunks = true;
  config.plugType = 0;
  config.plugHasUI = true;
  config.plugWidth = kKelvorEditorWidth;
  config.plugHeight = kKelvorEditorHeight;
  // The limits are about a third and three times the default: 640/3 ≈ 213 and 540/3 = 180, while
  // 640·3 = 1920 and 540·3 = 1620.
  config.plugMinWidth = 213;
  config.plugMaxWidth = 1920;
  config.plugMinHeight = 180;
  config.plugMaxHeight = 1620;
  config.plugHostResize = true;
  config.bundleID = kKelvorBundleID;
  config.appGroupID = kKelvorAppGroupID;
  return config;
}

}  // namespace dovemarch
