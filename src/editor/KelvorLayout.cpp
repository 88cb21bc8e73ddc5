/*
 * Builds the editor window. MakeKelvorGraphics creates the X11 drawing context at the stored
 * display scale, LayoutKelvorEditor attaches the standard controls and the scale corner, and
 * InstallKelvorEditor registers both steps with the plug-in as callbacks, so they run only when
 * the plug-in calls them. AttachKelvorViews creates the main view and the control panel, links
 * each to the other and to the plug-in, and seeds the view from the plug-in's mods and display
 * settings before any key can reach it.
 */
#include "editor/KelvorLayout.h"

#include <algorithm>
#include <vector>

#include "editor/ControlPanel.h"
#include "editor/IRasterScaleCornerDragControl.h"
#include "editor/KelvorControl.h"
#include "framework/PlimvexVersion.h"
#include "framework/Preferences.h"
#include "graphics/IControls.h"
#include "graphics/IGContext.h"
#include "platform/IGContextX11.h"
#include "plugin/Kelvor.h"

namespace dovemarch {

namespace {

// Rectangles of the standard controls (L, T, R, B); the reset switch is placed by its top-left corner.
constexpr IRECT BRIGHT_KNOB_RECT(176.f, 467.f, 221.f, 512.f);
// Only the switch's corner is given; its size comes from the button bitmap.
constexpr float RESET_SWITCH_X = 227.f;
constexpr float RESET_SWITCH_Y = 481.f;
constexpr IRECT VERSION_RECT(120.f, 461.f, 207.f, 474.f);
constexpr IRECT LINK_RECT(20.f, 465.f, 170.f, 510.f);
constexpr float CORNER_SIZE = 20.f;

// The version label and the link.
const IText TEXT_STYLE_A(11.f, IColor(255, 81, 81, 81), "Roboto-Regular", ETextAlign::Center, ETextVAlign::Middle, 0.f);
// The scale corner's label.
const IText TEXT_STYLE_B(12.f, COLOR_WHITE, "Roboto-Regular", ETextAlign::Center, ETextVAlign::Middle, 0.f);

}  // namespace

std::unique_ptr<IGContext> MakeKelvorGraphics(IGEditorDelegate& delegate) {
  float scale = 1.f;
  float stored = 1.f;
  // Without a stored scale the editor opens at 1; a stored value outside the allowed range is
  // clamped to the nearest limit.
  if (prefs::LoadDisplayScale(kKelvorProductName, stored)) scale = std::clamp(stored, kKelvorMinScale, kKelvorMaxScale);
  auto g = std::make_unique<IGContextX11>(delegate, kKelvorEditorWidth, kKelvorEditorHeight, kKelvorEditorFPS, scale);
  g->SetBundleID(kKelvorBundleID);
  g->SetAppGroupID(kKelvorAppGroupID);
  g->SetSharedResourcesSubPath(kKelvorSharedResources);
  return g;
}

void AttachKelvorViews(IGContext& g, Kelvor& plugin) {
  auto* view = new KelvorControl(&plugin, &g);
  plugin.SetEditorView(view);
  g.AttachControl(view);
  auto* panel = new ControlPanel(&plugin, CONTROL_PANEL_RECT);
  plugin.SetControlPanel(panel);
  g.AttachControl(panel);
  // The two are linked only once both exist, since each needs a pointer to the other.
  view->SetControlPanel(panel);
  panel->SetControl(view);
  // The view starts from the plug-in's current mods, brightness and colour map rather than empty.
  view->SyncMods(&plugin.GetMods());
  view->SetDisplayParams(plugin.GetBright(), plugin.GetColorMap());
  // Keys over any control of the editor reach the view. The view is looked up at each key: the
  // context outlives the plug-in's pointer to it.
  g.SetKeyHandlerFunc([&plugin](const IKeyPress& key, bool isUp) {
    KelvorControl* v = plugin.GetEditorView();
    // Without a view the key goes unhandled and is passed on to the host.
    return v && v->HandleKey(key, isUp);
  });
}

void LayoutKelvorEditor(IGContext& g, Kelvor& plugin) {
  g.SetMouseOverEnabled(true);
  g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  g.AttachBackground("bg.png");
  // Two frames, one per state of the reset switch.
  const IBitmap button = g.LoadBitmap("sm_button.png", 2, false, 0);

  g.AttachControl(new IVKnobControl(BRIGHT_KNOB_RECT, kParamBright, "bright", DEFAULT_STYLE.WithShowValue(false),
                                    false, false, -135.f, 135.f, -135.f, EDirection::Vertical, 4.0, 2.f));
  g.AttachControl(new IBSwitchControl(RESET_SWITCH_X, RESET_SWITCH_Y, button, kParamReset));

  // The views go on after the knob and switch and before the labels and the scale corner.
  AttachKelvorViews(g, plugin);

  g.AttachControl(new ITextControl(VERSION_RECT, kPlimvexVersionString, TEXT_STYLE_A, DEFAULT_BGCOLOR, false));
  g.AttachControl(new IURLControl(LINK_RECT, "", kKelvorProductURL, TEXT_STYLE_A, DEFAULT_BGCOLOR, COLOR_WHITE,
                                  COLOR_BLUE));
  // The corner drag spans the whole editor and offers five scales from 1.0 to 2.0.
  g.AttachControl(new IRasterScaleCornerDragControl(
      IRECT(0.f, 0.f, static_cast<float>(kKelvorEditorWidth), static_cast<float>(kKelvorEditorHeight)), CORNER_SIZE,
      {1.0f, 1.25f, 1.5f, 1.75f, 2.0f}, COLOR_TRANSLUCENT, COLOR_BLACK, COLOR_BLACK, TEXT_STYLE_B));
}

void InstallKelvorEditor(Kelvor& plugin) {
  plugin.SetMakeGraphicsFunc([](IGEditorDelegate& delegate) { return MakeKelvorGraphics(delegate); });
  plugin.SetLayoutFunc([&plugin](IGContext* g) {
    // A null context is ignored, so no layout is attempted.
    if (g) LayoutKelvorEditor(*g, plugin);
  });
}

}  // namespace dovemarch
