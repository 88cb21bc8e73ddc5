// Draws the editor's two pictures: the 640 x 540 background and the two-frame round reset button.
// Usage: plimvex-artwork OUTPUT_DIR BOLD_FONT.ttf
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 540;
constexpr int kButtonSize = 32; // one frame; the switch sits at (227, 481), left of the panel at x = 273

// Traces four quarter arcs clockwise from the top-right corner; cairo_arc joins each to the
// current point with a straight edge, and new_sub_path keeps the shape from being joined to an
// earlier path. rad must not exceed half the width or height.
void RoundRect(cairo_t* cr, double l, double t, double r, double b, double rad)
{
  cairo_new_sub_path(cr);
  cairo_arc(cr, r - rad, t + rad, rad, -M_PI / 2, 0);
  cairo_arc(cr, r - rad, b - rad, rad, 0, M_PI / 2);
  cairo_arc(cr, l + rad, b - rad, rad, M_PI / 2, M_PI);
  cairo_arc(cr, l + rad, t + rad, rad, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Returns false only when the PNG cannot be written; the caller keeps and later destroys the font
// face.
bool WriteBackground(const std::string& path, cairo_font_face_t* bold)
{
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(s);

  // Dark body with a faint vertical sheen.
  cairo_pattern_t* body = cairo_pattern_create_linear(0, 0, 0, kHeight);
  cairo_pattern_add_color_stop_rgb(body, 0, 0.17, 0.18, 0.20);
  cairo_pattern_add_color_stop_rgb(body, 1, 0.10, 0.11, 0.12);
  cairo_set_source(cr, body);
  cairo_paint(cr);
  cairo_pattern_destroy(body);

  // Recessed frame around the sample view (24, 24, 616, 445).
  RoundRect(cr, 18.5, 18.5, 621.5, 450.5, 6);
  cairo_set_source_rgb(cr, 0.06, 0.06, 0.07);
  // fill_preserve keeps the path so the same outline can be stroked next.
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.30, 0.31, 0.33);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);

  // Light strip for the knob, the button, the name and the version text (dark text reads on it).
  RoundRect(cr, 12, 458, 628, 522, 8);
  cairo_pattern_t* strip = cairo_pattern_create_linear(0, 458, 0, 522);
  cairo_pattern_add_color_stop_rgb(strip, 0, 0.74, 0.75, 0.77);
  cairo_pattern_add_color_stop_rgb(strip, 1, 0.62, 0.63, 0.65);
  cairo_set_source(cr, strip);
  cairo_fill(cr);
  cairo_pattern_destroy(strip);

  // Product name inside the link area (20, 465, 170, 510), under the version text (120, 461, 207, 474).
  cairo_set_font_face(cr, bold);
  cairo_set_font_size(cr, 30);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, "PLIMVEX", &ext);
  // Shrinks the 30 pt size so the name's advance fits 140 px and never enlarges it: an advance of
  // 175 gives scale 0.8, or 24 pt.
  const double scale = std::fmin(1.0, 140.0 / ext.x_advance);
  cairo_set_font_size(cr, 30 * scale);
  cairo_text_extents(cr, "PLIMVEX", &ext);
  // Measured again at the final size; subtracting x_bearing puts the left edge of the ink, not the
  // pen origin, at x = 24.
  const double x = 24 - ext.x_bearing;
  const double y = 502;
  // A pale copy one pixel down and right goes first, so the dark text drawn over it looks pressed
  // in.
  cairo_move_to(cr, x + 1, y + 1);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.45);
  cairo_show_text(cr, "PLIMVEX");
  cairo_move_to(cr, x, y);
  cairo_set_source_rgb(cr, 0.16, 0.17, 0.19);
  cairo_show_text(cr, "PLIMVEX");

  // The context is released first; the surface lives on until it has been written.
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

void DrawButtonFrame(cairo_t* cr, double top, bool on)
{
  // The centre is 16 px into the frame; the bezel has radius 15 and the cap 11, leaving a 4 px
  // rim.
  const double c = kButtonSize / 2.0;
  const double cy = top + c;
  // Bezel.
  cairo_arc(cr, c, cy, c - 1, 0, 2 * M_PI);
  cairo_pattern_t* bezel = cairo_pattern_create_linear(0, top, 0, top + kButtonSize);
  cairo_pattern_add_color_stop_rgb(bezel, 0, 0.90, 0.90, 0.91);
  cairo_pattern_add_color_stop_rgb(bezel, 1, 0.35, 0.36, 0.38);
  cairo_set_source(cr, bezel);
  cairo_fill(cr);
  cairo_pattern_destroy(bezel);
  // Cap: grey when off, lit red when on.
  cairo_arc(cr, c, cy, c - 5, 0, 2 * M_PI);
  // The gradient's bright centre sits 3 px up and left of the cap centre, lighting its upper left.
  cairo_pattern_t* cap = cairo_pattern_create_radial(c - 3, cy - 3, 1, c, cy, c - 5);
  if (on) {
    cairo_pattern_add_color_stop_rgb(cap, 0, 1.00, 0.55, 0.50);
    cairo_pattern_add_color_stop_rgb(cap, 1, 0.78, 0.10, 0.08);
  } else {
    cairo_pattern_add_color_stop_rgb(cap, 0, 0.62, 0.63, 0.65);
    cairo_pattern_add_color_stop_rgb(cap, 1, 0.30, 0.31, 0.33);
  }
  cairo_set_source(cr, cap);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(cap);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

bool WriteButton(const std::string& path)
{
  // One column of two frames: off in the top 32 rows, on in the bottom 32.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kButtonSize, 2 * kButtonSize);
  cairo_t* cr = cairo_create(s);
  DrawButtonFrame(cr, 0, false);
  DrawButtonFrame(cr, kButtonSize, true);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR BOLD_FONT.ttf\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  // Exit code 1 here, 2 above for wrong arguments; the || stops before FT_New_Face if FreeType did
  // not start.
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, argv[2], 0, &face) != 0) {
    std::fprintf(stderr, "cannot load font %s\n", argv[2]);
    return 1;
  }
  cairo_font_face_t* bold = cairo_ft_font_face_create_for_ft_face(face, 0);
  // && skips the button when the background fails; the cairo face is destroyed before the FreeType
  // face it wraps.
  const bool ok = WriteBackground(dir + "/bg.png", bold) && WriteButton(dir + "/sm_button.png");
  cairo_font_face_destroy(bold);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  if (!ok) {
    std::fprintf(stderr, "cannot write the pictures into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
