/*
 * Small cairo helpers for boxes, text and buttons. Text, TextWidth and Wrap use whatever font was
 * set last, so Font must be called before them; Button sets its own.
 */
#include "lv2ui/drawing.h"

namespace tobrin::ui {

void SetColour(cairo_t* cr, Colour c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void FillBox(cairo_t* cr, const Box& box, Colour c) {
  // Drops any path left over from earlier drawing, which the fill would otherwise paint too.
  cairo_new_path(cr);
  SetColour(cr, c);
  cairo_rectangle(cr, box.x, box.y, box.w, box.h);
  cairo_fill(cr);
}

void Font(cairo_t* cr, double scale, double size, bool bold) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size * scale);
}

double TextWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

// An `align` of 0 starts the text at x, 0.5 centres it there and 1 ends it there; y is the
// baseline.
void Text(cairo_t* cr, const std::string& text, double x, double y, double align) {
  cairo_move_to(cr, x - align * TextWidth(cr, text), y);
  cairo_show_text(cr, text.c_str());
}

std::vector<std::string> Wrap(cairo_t* cr, const std::string& text, double width, std::size_t lines) {
  std::vector<std::string> out(1);
  std::size_t start = 0;
  // Fills each line word by word. The last permitted line takes all the remaining words, even
  // beyond the width, and a word that is too wide is never split.
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    const std::string joined = out.back().empty() ? word : out.back() + " " + word;
    if (!out.back().empty() && TextWidth(cr, joined) > width && out.size() < lines)
      out.push_back(word);
    else
      out.back() = joined;
    start = end + 1;
  }
  return out;
}

void Button(cairo_t* cr, const Box& box, const std::string& text, double scale, bool on) {
  FillBox(cr, box, on ? Colour{0.30, 0.32, 0.37} : Colour{0.22, 0.23, 0.27});
  SetColour(cr, kText);
  Font(cr, scale, 12);
  Text(cr, text, box.x + 8 * scale, box.y + box.h / 2 + 4 * scale);
}

}  // namespace tobrin::ui
