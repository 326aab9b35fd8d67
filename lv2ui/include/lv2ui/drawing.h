// The windows' common drawing: colours, boxes, text and buttons with cairo.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <string>
#include <vector>

#include "lv2ui/sound_layout.h"

namespace tobrin::ui {

struct Colour {
  double r, g, b;
};

inline constexpr Colour kBackground{0.12, 0.13, 0.15};
inline constexpr Colour kPanel{0.17, 0.18, 0.21};
inline constexpr Colour kText{0.88, 0.89, 0.91};
inline constexpr Colour kDim{0.55, 0.57, 0.62};
inline constexpr Colour kGrid{0.26, 0.28, 0.32};
inline constexpr Colour kAccent{0.95, 0.62, 0.22};
inline constexpr Colour kWave{0.80, 0.84, 0.90};
inline constexpr Colour kWarning{0.95, 0.40, 0.35};

void SetColour(cairo_t* cr, Colour c, double alpha = 1.0);
void FillBox(cairo_t* cr, const Box& box, Colour c);
// The sans-serif face at `size` points times `scale`.
void Font(cairo_t* cr, double scale, double size, bool bold = false);
double TextWidth(cairo_t* cr, const std::string& text);
// Draws `text` with its left end at x (align 0), its middle (0.5) or its
// right end (1), on the baseline y.
void Text(cairo_t* cr, const std::string& text, double x, double y, double align = 0.0);
// `text` in lines no wider than `width`, broken between words; at most `lines`.
std::vector<std::string> Wrap(cairo_t* cr, const std::string& text, double width, std::size_t lines);
// A flat button with its label, lighter when `on`.
void Button(cairo_t* cr, const Box& box, const std::string& text, double scale, bool on);

}  // namespace tobrin::ui
