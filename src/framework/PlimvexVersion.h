#pragma once

// The product's identity, shared by the descriptor, the plug-in configuration and the editor label.
namespace dovemarch {
inline constexpr const char* kPlimvexVersionString = "4.1.0";
inline constexpr int kPlimvexVersion = 0x00040100;
}  // namespace dovemarch
