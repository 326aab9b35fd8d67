// The resampler's quality on the machine's own sustained tones, from 1 kHz
// to 18 kHz: resampled to 48000 and 96000 Hz, every image and alias of the
// tone lies at least 90 dB below it, and the tone keeps its level within
// 0.1 dB. Oscillator 1 plays the sines up to its highest start frequency,
// 16 kHz; 18 kHz is the ring product of oscillators 2 and 3, both sines at
// 9 kHz (a tone at 18 kHz and a constant).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tests/lv2/plugin_host.h"
#include "tests/lv2/reference_render.h"
#include "tests/lv2/spectrum.h"

namespace tobrin::lv2_test {
namespace {

constexpr double kMachineRate = 44100.0;
constexpr double kMachineNyquist = kMachineRate / 2.0;
// The stretch measured: from 10 ms after the note on, 0.16 s long (6.25 Hz
// per bin at every rate), early enough that the oscillators' growing phase
// has not yet coarsened the machine's own tone.
constexpr double kFrom = 0.01;
constexpr double kLength = 0.16;

struct Tone {
  double hz;
  std::vector<std::pair<std::size_t, float>> settings;
};

// A held fade (from the middle of the curve to its end over 78 s) and the
// flattest sweep, so the tone stays at one level and one frequency.
void HoldTone(std::vector<std::pair<std::size_t, float>>& settings, int oscillator, float hz) {
  const char* frequency = oscillator == 1 ? "F1" : oscillator == 2 ? "F2" : "F3";
  const std::string sweep = std::string(frequency) + "Sweep";
  const std::string sweepMul = std::string(frequency) + "SweepMul";
  settings.insert(settings.end(), {{ControlOf(frequency, oscillator), hz},
                                   {ControlOf(sweep.c_str(), oscillator), 1.0f},
                                   {ControlOf(sweepMul.c_str(), oscillator), 65535.0f},
                                   {ControlOf("Amp1", oscillator), 254.0f},
                                   {ControlOf("AmpWSt1", oscillator), 127.0f},
                                   {ControlOf("AmpWEnd1", oscillator), 254.0f},
                                   {ControlOf("AmpLen1", oscillator), 254.0f}});
}

Tone Sine(float hz) {
  Tone tone{hz, {}};
  HoldTone(tone.settings, 1, hz);
  return tone;
}

Tone RingProduct(float hzEach) {
  Tone tone{2.0 * hzEach, {{ControlOf("Amp1", 1), 0.0f}, {ControlOf("F3mode", 3), 3.0f}, {ControlOf("F2wave", 2), 0.0f}}};
  HoldTone(tone.settings, 2, hzEach);
  HoldTone(tone.settings, 3, hzEach);
  return tone;
}

class ResamplerQuality : public ::testing::TestWithParam<double> {};

TEST_P(ResamplerQuality, ImagesAndAliasesStay90dBDownAndThePassbandIsFlat) {
  const double rate = GetParam();
  for (const Tone& tone : {Sine(1000.0f), Sine(5000.0f), Sine(10000.0f), Sine(14000.0f), Sine(16000.0f), RingProduct(9000.0f)}) {
    SCOPED_TRACE("tone at " + std::to_string(tone.hz) + " Hz");
    auto controls = DefaultControls();
    PluginRunner runner(rate);
    ASSERT_TRUE(runner.Valid());
    for (const auto& [control, value] : tone.settings) {
      controls[control] = static_cast<int32_t>(value);
      runner.Controls()[control] = value;
    }
    const auto reference =
        ReferenceRender(static_cast<int64_t>((kFrom + kLength + 0.01) * kMachineRate), controls, {NoteOn(0, 64)});
    const auto output = runner.Run(static_cast<int64_t>((kFrom + kLength + 0.01) * rate), 256, {NoteOn(0, 64)});
    const Spectrum machine(reference, static_cast<std::size_t>(kFrom * kMachineRate),
                           static_cast<std::size_t>(kLength * kMachineRate), kMachineRate);
    const Spectrum resampled(output, static_cast<std::size_t>(kFrom * rate + runner.Latency()),
                             static_cast<std::size_t>(kLength * rate), rate);

    const double machineTone = machine.LobePower(tone.hz);
    const double tonePower = resampled.LobePower(tone.hz);
    ASSERT_GT(machineTone, 0.01);  // about -6 dBFS or louder
    const double gainDb = 10.0 * std::log10(tonePower / machineTone);
    EXPECT_LT(std::fabs(gainDb), 0.1) << "passband gain " << gainDb << " dB";

    // The images of the tone around every multiple of the machine's rate,
    // folded into the host's band. Below the machine's Nyquist frequency
    // the machine's own spectrum has components too, which pass as they
    // are; only what the output holds beyond them is image.
    double worstDb = -400.0;
    for (int multiple = 1; multiple <= 4; ++multiple) {
      for (const double side : {-1.0, 1.0}) {
        const double image = FoldedFrequency(multiple * kMachineRate + side * tone.hz, rate);
        if (std::fabs(image - tone.hz) < 40.0 * resampled.BinWidth()) continue;  // lands on the tone itself
        const double own = image < kMachineNyquist ? machine.LobePower(image) : 0.0;
        const double excess = std::fmax(resampled.LobePower(image) - own, 1e-40);
        const double levelDb = 10.0 * std::log10(excess / tonePower);
        worstDb = std::fmax(worstDb, levelDb);
        EXPECT_LT(levelDb, -90.0) << "image at " << image << " Hz";
      }
    }
    std::printf("  %6.0f Hz at %6.0f Hz: passband %+.4f dB, worst image %7.1f dB\n", tone.hz, rate, gainDb, worstDb);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, ResamplerQuality, ::testing::Values(48000.0, 96000.0),
                         [](const auto& rateInfo) { return std::to_string(static_cast<int>(rateInfo.param)); });

}  // namespace
}  // namespace tobrin::lv2_test
