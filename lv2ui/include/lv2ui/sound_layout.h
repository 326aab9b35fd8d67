// Where everything of the single-sound window lies for a window size and a
// scale factor: the top bar, the picture, three oscillator panels and the
// mix panel with the audition pad. Units are the window's pixels.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace tobrin::ui {

struct Box {
  double x = 0, y = 0, w = 0, h = 0;
  bool Contains(double px, double py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  double CenterX() const { return x + w / 2; }
  double CenterY() const { return y + h / 2; }
};

// The window's size at a scale factor of 1; it grows with the factor.
inline constexpr int kBaseWidth = 920;
inline constexpr int kBaseHeight = 600;
inline constexpr int kMinimumBaseWidth = 640;
inline constexpr int kMinimumBaseHeight = 440;

struct SoundLayout {
  double scale = 1.0;
  double width = 0, height = 0;
  Box presetButton, saveButton, status;
  Box picture, waveform, pitch;
  std::array<Box, 4> panels;     // oscillators 1..3, then the mix
  std::vector<Box> controls;     // by index in Controls()
  Box audition;
  double itemHeight = 0;         // of a preset menu entry
};

// The layout of a window of `width` x `height` pixels at `scale` (>= 1).
SoundLayout LayOut(double width, double height, double scale);

// Entry `entry` (0 first) of a menu of `count` that opens below `button`
// in a window of `width` x `height`: in columns where one does not fit.
Box MenuItemBelow(const Box& button, double width, double height, double itemHeight, double scale, std::size_t entry,
                  std::size_t count);

// The preset menu's entry `entry` (0 first) of `count` when it is open.
Box MenuItem(const SoundLayout& layout, std::size_t entry, std::size_t count);

// The control at (x, y), or -1.
int ControlAt(const SoundLayout& layout, double x, double y);

}  // namespace tobrin::ui
