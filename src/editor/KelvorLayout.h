#pragma once

// The editor's construction: the graphics factory and the layout function the plug-in installs into
// its editor delegate, and the arrangement of the 640 x 540 editor. Main thread.

#include <memory>

namespace dovemarch {

class IGContext;
class IGEditorDelegate;
class Kelvor;

// The vendor's product page, opened by the link area.
inline constexpr const char* kKelvorProductURL = "https://brenk.audio/plimvex";

// Creates the windowed graphics context at the remembered display scale (1 when none is stored,
// clamped to 0.5 .. 4).
std::unique_ptr<IGContext> MakeKelvorGraphics(IGEditorDelegate& delegate);

// Loads the editor's resources and creates, attaches and connects every control, in drawing order.
void LayoutKelvorEditor(IGContext& g, Kelvor& plugin);

// Creates the main view and the control panel, attaches them (view first), links them with each
// other and with the plug-in, and gives the view the plug-in's mods and display settings.
void AttachKelvorViews(IGContext& g, Kelvor& plugin);

// Installs the factory and the layout function into the plug-in's editor delegate.
void InstallKelvorEditor(Kelvor& plugin);

}  // namespace dovemarch
