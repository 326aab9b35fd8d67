/*
 * Draws a sound as a PNG with its waveform above its spectrogram and writes it to an open
 * descriptor. DrawPlot lays out the two boxes, draws each panel and then its time axis, and
 * encodes the finished picture at the end. The helpers share one cairo context, so a colour, line
 * width or font size set by one stays in force for the next. Errors come back as text, with an
 * empty string for success.
 */
#include "cli/plot_drawing.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "cli/sound_plot.h"
#include "cli/spectrogram.h"
#include "cli/temporary_file.h"
#include "params/machine_rate.h"

namespace tobrin::cli {
namespace {

constexpr double kSampleRateHz = tobrin::kMachineRate;
// Margins in pixels; the left one holds the right-aligned level and frequency labels, the bottom
// one the time labels and their caption.
constexpr double kLeft = 80, kRight = 20, kTop = 34, kGap = 46, kBottom = 44;
constexpr double kWaveHeight = 190;
constexpr double kFloorDb = -100.0;  // darkest colour of the spectrogram

// A panel's area in pixels from its top left corner, with y growing downwards.
struct Box {
  double x, y, width, height;
};

// A step of 1, 2 or 5 times a power of ten that cuts `span` into at most
// `most` parts.
double NiceStep(double span, int most) {
  const double raw = span / most;
  // The power of ten at or below the raw step. A span of 250 in at most 12 parts gives raw 20.8
  // and power 10; 10 and 20 are too small, so the step is 50. The span must be above zero for the
  // logarithm.
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) return m * power;
  return 10.0 * power;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// `alignX` places the text's left edge (0), centre (0.5) or right edge (1) at x, and y is the
// baseline. Taking off x_bearing aligns the visible ink and not the pen's starting point.
void Text(cairo_t* cr, double x, double y, const std::string& text, double alignX) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_move_to(cr, x - extents.width * alignX - extents.x_bearing, y);
  cairo_show_text(cr, text.c_str());
}

// Dark blue through red and yellow to white for levels 0..1.
void Colour(double level, double& r, double& g, double& b) {
  level = std::clamp(level, 0.0, 1.0);
  // Red rises from level 0.2 to full at about 0.53, where green starts; green is full at about
  // 0.87.
  r = std::clamp(level * 3.0 - 0.6, 0.0, 1.0);
  g = std::clamp(level * 3.0 - 1.6, 0.0, 1.0);
  // Blue climbs from 0.15 to 0.75 at level 0.4, then falls to 0 at 0.775. The next line lifts it
  // again from about 0.73, up to 0.8 at level 1.
  b = std::clamp(level < 0.4 ? 0.15 + level * 1.5 : 0.75 - (level - 0.4) * 2.0, 0.0, 1.0);
  b = std::max(b, std::clamp(level * 3.0 - 2.2, 0.0, 1.0));
}

void TimeAxis(cairo_t* cr, const Box& box, double milliseconds, bool labels) {
  // The lower bounds keep an empty sound from causing a logarithm of zero here or a division by
  // zero below; it gets a single tick at 0.
  const double step = NiceStep(std::max(milliseconds, 1e-3), 12);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  // The small tolerance keeps the last tick when the summed steps land just above the end.
  for (double t = 0; t <= milliseconds + 1e-9; t += step) {
    const double x = box.x + box.width * t / std::max(milliseconds, 1e-9);
    cairo_move_to(cr, x, box.y + box.height);
    cairo_line_to(cr, x, box.y + box.height + 5);
    cairo_stroke(cr);
    if (labels) Text(cr, x, box.y + box.height + 18, Number(t), 0.5);
  }
}

void Waveform(cairo_t* cr, const Box& box, const std::vector<float>& samples) {
  double peak = 1.0;
  for (float s : samples) peak = std::max(peak, std::fabs(static_cast<double>(s)));
  // At least full 16-bit scale, so quiet sounds look quiet; louder ones shrink to fit. With a peak
  // of 65536 the full-scale lines sit halfway between the middle and the edges.
  const double range = std::max(peak, 32768.0);
  cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
  cairo_rectangle(cr, box.x, box.y, box.width, box.height);
  cairo_fill(cr);
  const double middle = box.y + box.height / 2;
  cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
  cairo_set_line_width(cr, 1);
  for (double level : {-32768.0, 0.0, 32767.0}) {
    const double y = middle - level / range * box.height / 2;
    cairo_move_to(cr, box.x, y);
    cairo_line_to(cr, box.x + box.width, y);
    cairo_stroke(cr);
  }
  cairo_set_source_rgb(cr, 0.1, 0.3, 0.7);
  const auto columns = static_cast<std::size_t>(box.width);
  for (std::size_t c = 0; c < columns && !samples.empty(); ++c) {
    const std::size_t from = c * samples.size() / columns;
    // Each column takes at least one sample, so a short sound is stretched: 50 samples on 100
    // columns show each sample twice.
    const std::size_t to = std::max(from + 1, (c + 1) * samples.size() / columns);
    if (from >= samples.size()) continue;
    const auto [low, high] = std::minmax_element(samples.begin() + static_cast<std::ptrdiff_t>(from),
                                                 samples.begin() + static_cast<std::ptrdiff_t>(std::min(to, samples.size())));
    // The half pixel centres the one-pixel line on its column; on the boundary it would blur over
    // two.
    const double x = box.x + static_cast<double>(c) + 0.5;
    // Half a pixel is added at each end, so that a column whose lowest and highest samples are
    // equal still draws a visible dot.
    cairo_move_to(cr, x, middle - *high / range * box.height / 2 - 0.5);
    cairo_line_to(cr, x, middle - *low / range * box.height / 2 + 0.5);
    cairo_stroke(cr);
  }
  cairo_set_source_rgb(cr, 0, 0, 0);
  Text(cr, box.x - 6, middle - 32767.0 / range * box.height / 2 + 4, "32767", 1.0);
  Text(cr, box.x - 6, middle + 4, "0", 1.0);
  Text(cr, box.x - 6, middle + 32768.0 / range * box.height / 2 + 4, "-32768", 1.0);
  Text(cr, box.x, box.y - 6, "waveform (16-bit scale, peak " + Number(std::round(peak)) + ")", 0.0);
}

void SpectrogramPanel(cairo_t* cr, const Box& box, const std::vector<float>& samples) {
  const auto columns = static_cast<std::size_t>(box.width);
  const auto rows = static_cast<int>(box.height);
  // One spectrum per pixel column, so the image is painted without scaling.
  const std::vector<std::vector<float>> spectra = Spectrogram(samples, columns);
  const double binHz = kSampleRateHz / static_cast<double>(kSpectrumSize);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(columns), rows);
  unsigned char* pixels = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < rows; ++y) {
    // Each pixel row shows the loudest bin of its frequency band.
    const double topHz = kPlotTopFrequency * (rows - y) / rows;
    const double bottomHz = kPlotTopFrequency * (rows - y - 1) / rows;
    // Both edges are rounded to the nearest bin and both bins are included. With bins 10 Hz apart,
    // a band of 95 to 125 Hz covers bins 10 to 13. Where rows are finer than bins, neighbouring
    // rows show the same bin.
    const auto firstBin = static_cast<std::size_t>(std::floor(bottomHz / binHz + 0.5));
    const auto lastBin = std::max(firstBin, static_cast<std::size_t>(std::floor(topHz / binHz + 0.5)));
    for (std::size_t c = 0; c < columns; ++c) {
      // Far below the floor, so a row with no bin in the spectrum gets the darkest colour.
      float db = -1000.0f;
      for (std::size_t b = firstBin; b <= lastBin && b < spectra[c].size(); ++b) db = std::max(db, spectra[c][b]);
      double r, g, bl;
      // Maps the floor to 0 and 0 dB to 1, so -50 dB gives 0.5; Colour clamps what lies outside.
      Colour((db - kFloorDb) / -kFloorDb, r, g, bl);
      // The stride counts bytes, so the row is found before the cast to 32-bit pixels.
      auto* pixel = reinterpret_cast<uint32_t*>(pixels + y * stride) + c;
      *pixel = (static_cast<uint32_t>(r * 255) << 16) | (static_cast<uint32_t>(g * 255) << 8) | static_cast<uint32_t>(bl * 255);
    }
  }
  // Cairo has to be told that the pixels were changed directly, or it may paint stale content.
  cairo_surface_mark_dirty(image);
  cairo_set_source_surface(cr, image, box.x, box.y);
  cairo_paint(cr);
  // Drops only this function's reference; the context keeps the image as long as it is its source.
  cairo_surface_destroy(image);

  cairo_set_source_rgb(cr, 0, 0, 0);
  const double step = NiceStep(kPlotTopFrequency, 12);
  for (double hz = 0; hz <= kPlotTopFrequency + 1e-9; hz += step) {
    const double y = box.y + box.height - box.height * hz / kPlotTopFrequency;
    cairo_move_to(cr, box.x - 5, y);
    cairo_line_to(cr, box.x, y);
    cairo_stroke(cr);
    Text(cr, box.x - 8, y + 4, Number(hz), 1.0);
  }
  Text(cr, box.x, box.y - 6, "spectrogram (Hz; 0 dB = full-scale sine, black below " + Number(kFloorDb) + " dB)", 0.0);
}

}  // namespace

namespace {

// cairo's PNG writer into a temporary file, keeping the system's reason.
struct PngStream {
  int descriptor;
  std::string error;
};

cairo_status_t WritePngBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* stream = static_cast<PngStream*>(closure);
  // Cairo passes on only a status code, so the text of the failure is kept in the stream for
  // DrawPlot to return.
  stream->error = WriteAll(stream->descriptor, data, length);
  return stream->error.empty() ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

// The descriptor is neither opened nor closed here; it stays the caller's. When the write fails,
// some of the PNG may already be in the file.
std::string DrawPlot(int descriptor, const std::vector<float>& samples, const std::string& title) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPlotWidth, kPlotHeight), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = context.get();
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12);
  cairo_set_line_width(cr, 1);

  const double milliseconds = static_cast<double>(samples.size()) * 1000.0 / kSampleRateHz;
  const double width = kPlotWidth - kLeft - kRight;
  const Box wave{kLeft, kTop, width, kWaveHeight};
  // The spectrogram gets the height left over by the waveform, the gap and the margins.
  const Box spectrum{kLeft, kTop + kWaveHeight + kGap, width, kPlotHeight - kTop - kWaveHeight - kGap - kBottom};

  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_font_size(cr, 13);
  Text(cr, kLeft, 16, title, 0.0);
  cairo_set_font_size(cr, 11);
  Waveform(cr, wave, samples);
  // No labels here: both panels have the same left edge and width, so the labels under the
  // spectrogram serve for both.
  TimeAxis(cr, wave, milliseconds, false);
  SpectrogramPanel(cr, spectrum, samples);
  TimeAxis(cr, spectrum, milliseconds, true);
  cairo_set_source_rgb(cr, 0, 0, 0);
  Text(cr, kLeft + width / 2, kPlotHeight - 8, "time (ms)", 0.5);

  cairo_surface_flush(surface.get());
  PngStream stream{descriptor, ""};
  if (cairo_surface_write_to_png_stream(surface.get(), WritePngBytes, &stream) != CAIRO_STATUS_SUCCESS)
    return stream.error.empty() ? "cairo could not make the PNG" : stream.error;
  return "";
}

}  // namespace tobrin::cli
