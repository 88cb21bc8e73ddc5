// The editor's display scale, remembered per product name between openings of the editor in a
// one-line text file under the user's XDG config folder. Main thread only.
#pragma once

#include <string>

namespace dovemarch::prefs {

// "$XDG_CONFIG_HOME/Dovemarch Audio/Preferences/" (XDG_CONFIG_HOME defaulting to $HOME/.config, HOME
// to the user database); empty when no home directory can be found.
std::string GetPreferencesDirectory();

// The file that holds the scale for a product name; empty when name or the directory is empty.
std::string GetDisplayScalePath(const char* name);

// True and scale set only for a file whose first line is one positive finite number.
bool LoadDisplayScale(const char* name, float& scale);

// Writes "%.4f\n" of a positive finite scale, creating the folders as needed. The text goes to a
// temporary file renamed into place, so a failed save never leaves a truncated file.
bool SaveDisplayScale(const char* name, float scale);

// An editor switch (setting "snap-to-beats", "gain-line"), in "<name>-<setting>.txt" beside the scale:
// "on" or "off" on the first line. Load is false (on unchanged) when there is no readable setting.
inline constexpr const char* kSnapToBeats = "snap-to-beats";
inline constexpr const char* kGainLine = "gain-line";
bool LoadSwitch(const char* name, const char* setting, bool& on);
bool SaveSwitch(const char* name, const char* setting, bool on);

} // namespace dovemarch::prefs
