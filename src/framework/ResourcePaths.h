// Finding the editor's resource files by name: first in the plug-in's own bundle (the resources
// compiled into the module), then in the user's shared folder ($XDG_DATA_HOME/<sub>/Resources),
// then as a literal path. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dovemarch {

// The identifier of the bundle whose resources are compiled into this module.
inline constexpr const char* kPlugBundleID = "com.Brenk.clap.Plimvex";
// Located paths of bundled resources carry this prefix; ReadResource understands them.
inline constexpr const char* kBundlePathPrefix = "bundle:/Resources/";

// The bytes of a resource compiled into the module, or an empty span.
std::span<const uint8_t> FindEmbeddedResource(const char* fileName);

// "$XDG_DATA_HOME" or "$HOME/.local/share"; empty without a home directory.
std::string GetSharedDataDirectory();

// Sets result to where fileName (of extension type) was found and returns true; a failing bundle or
// shared search leaves result empty. moduleHandle is unused on this platform.
bool LocateResource(const char* fileName, const char* type, std::string& result, const char* bundleID,
                    void* moduleHandle, const char* sharedResourcesSubPath);

// Reads a located resource (bundled or a file) into out; false when it cannot be read.
bool ReadResource(const std::string& located, std::vector<uint8_t>& out);

} // namespace dovemarch
