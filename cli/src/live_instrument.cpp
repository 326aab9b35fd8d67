/*
 * Turns MIDI messages into changes of a kit player and renders its audio in pieces, so that a
 * change lands on its own frame. A cycle runs BeginCycle, then Message per event, then
 * FinishCycle; position_ is the first frame of the cycle not yet rendered. At the machine rate the
 * feed writes straight to the ports and a change applies at once. At another rate a converter made
 * over the feed does the rendering, and changes are scheduled on its time line, where hostFrame_
 * is the cycle's first frame.
 */
#include "cli/live_instrument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <numeric>

#include "instrument/midi_message.h"
#include "params/machine_rate.h"

namespace tobrin::cli {

using tobrin::instrument::KitChange;
using tobrin::instrument::KitFeed;
using tobrin::instrument::kKitPads;

namespace {

// Whether a message on `channel` (0..15) reaches something listening on
// `listening` (0: any, 1..16).
bool Hears(uint8_t listening, uint8_t channel) { return listening == 0 || listening == channel + 1; }

}  // namespace

// Returns null with `error` set when the converter does not reach the rate; a player that cannot
// be made throws bad_alloc instead.
std::unique_ptr<LiveInstrument> LiveInstrument::Create(double sampleRate, std::string& error) {
  std::unique_ptr<LiveInstrument> instrument(new LiveInstrument(sampleRate));
  instrument->player_ = tobrin::instrument::KitPlayer::Create();
  if (!instrument->player_) throw std::bad_alloc();
  instrument->feed_ = std::make_unique<KitFeed>(*instrument->player_, true);
  if (sampleRate != tobrin::kMachineRate) {
    instrument->converter_ =
        tobrin::resample::ScheduledRateConverter<KitFeed>::Create(*instrument->feed_, sampleRate);
    if (!instrument->converter_) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "cannot run at a sample rate of %.17g Hz: the rate converter from %u Hz does not reach it", sampleRate,
                    tobrin::kMachineRate);
      error = text;
      return nullptr;
    }
    // Whole rates repeat the converter's phase after rate / gcd(rate, 44100)
    // frames; a period longer than kMaxPhasePeriod is not kept.
    constexpr uint32_t kMaxPhasePeriod = 4096;
    // The bound keeps the cast within uint32_t.
    if (sampleRate == std::floor(sampleRate) && sampleRate < 1e7) {
      const auto rate = static_cast<uint32_t>(sampleRate);
      const uint32_t period = rate / std::gcd(rate, tobrin::kMachineRate);
      // 48000 Hz: gcd 300, period 160, kept. 48001 Hz: gcd 1, period 48001, too long, so
      // BeginCycle makes no lead for it.
      if (period <= kMaxPhasePeriod) instrument->phasePeriod_ = period;
    }
  }
  instrument->feed_->Activate();
  return instrument;
}

LiveInstrument::~LiveInstrument() = default;

uint32_t LiveInstrument::LatencyFrames() const { return converter_ ? converter_->LatencyFrames() : 0; }

// `frame` counts from the cycle's start. Without a converter the change acts on whatever is
// rendered next, so the caller must have rendered up to `frame` first.
void LiveInstrument::Submit(uint32_t frame, const KitChange& change) {
  if (converter_) {
    converter_->Schedule(hostFrame_ + frame, change);
  } else {
    feed_->Apply(change);
  }
}

// An equal kit is left playing, so a reloaded set whose kit did not change sends nothing to the
// player.
void LiveInstrument::Install(const LiveKit& kit) {
  if (hasKit_ && kit == current_) return;
  current_ = kit;
  hasKit_ = true;
  KitChange change;
  change.kind = KitChange::Kind::kInstall;
  change.kitSlot = feed_->KeepKit(kit.data);
  Submit(position_, change);
}

// Keeps a pointer to the set, which must therefore outlive its use here. An empty set leaves the
// current kit sounding, but Message then ignores program changes.
void LiveInstrument::UseKits(const LiveKitSet& kits) {
  kits_ = &kits;
  if (kits.kits.empty()) return;
  if (program_ >= kits.kits.size()) program_ = 0;  // its kit is gone from the folder
  Install(kits.kits[program_]);
}

void LiveInstrument::BeginCycle(const LiveOutputs& outputs, uint64_t serverFrame) {
  outputs_ = outputs;
  position_ = 0;
  if (started_) return;
  started_ = true;
  if (!converter_ || phasePeriod_ == 0) return;
  // Silence up to the phase of the server's frame, converted and dropped.
  auto lead = static_cast<uint32_t>(serverFrame % phasePeriod_);
  // Server frame 1000 with period 160 gives a lead of 40. hostFrame_ moves by the same 40 frames
  // that are rendered, or later changes would be scheduled behind the converter.
  hostFrame_ += lead;
  while (lead > 0) {
    const uint32_t count = std::min(kConvertChunk, lead);
    converter_->Render(converted_.data(), count);
    lead -= count;
  }
}

// Renders up to `end`, exclusive. An `end` already reached does nothing, so several messages can
// share one frame.
void LiveInstrument::RenderFrames(uint32_t end) {
  if (end <= position_) return;
  const uint32_t begin = position_;
  position_ = end;
  if (!converter_) {
    tobrin::instrument::KitOutputs out;
    out.left = outputs_.left;
    out.right = outputs_.right;
    out.pads = outputs_.pads;
    feed_->RenderTo(out, begin, end - begin);
    return;
  }
  const auto zeros = [&](float* port) {
    if (port != nullptr) std::fill(port + begin, port + end, 0.0f);
  };
  // The ports still need zeros here, since a skipped converter writes no samples.
  if (converter_->SkipIfDrained(end - begin)) {
    zeros(outputs_.left);
    zeros(outputs_.right);
    for (float* port : outputs_.pads) zeros(port);
    return;
  }
  constexpr unsigned channels = KitFeed::kChannels;
  for (uint32_t at = begin; at < end;) {
    const uint32_t count = std::min(kConvertChunk, end - at);
    converter_->Render(converted_.data(), count);
    // converted_ is interleaved: left, right, then the pads, so pad p of frame i is at i *
    // channels + 2 + p.
    const auto copy = [&](float* port, unsigned channel) {
      if (port == nullptr) return;
      for (uint32_t i = 0; i < count; ++i) port[at + i] = converted_[i * channels + channel];
    };
    copy(outputs_.left, 0);
    copy(outputs_.right, 1);
    for (std::size_t p = 0; p < kKitPads; ++p) copy(outputs_.pads[p], static_cast<unsigned>(2 + p));
    at += count;
  }
}

void LiveInstrument::Message(uint32_t frame, const uint8_t* bytes, uint32_t size) {
  if (size == 0 || !hasKit_) return;
  // Rendered audio cannot be changed: with 64 frames done, a message for frame 10 acts at 64.
  frame = std::max(frame, position_);
  // A program change: status 0xCn and one data byte.
  if ((bytes[0] & 0xF0) == 0xC0) {
    if (size < 2 || (bytes[1] & 0x80) != 0 || !Hears(current_.kitChannel, bytes[0] & 0x0F)) return;
    if (kits_ == nullptr || bytes[1] >= kits_->kits.size()) return;
    program_ = bytes[1];
    // The old kit plays up to the program change's frame; only then is the new one installed.
    RenderFrames(frame);
    Install(kits_->kits[program_]);
    return;
  }
  const tobrin::instrument::MidiCommand command = tobrin::instrument::DecodeMidi(bytes, size);
  KitChange change;
  if (command.kind == tobrin::instrument::MidiCommand::Kind::kSilence) {
    if (!Hears(current_.kitChannel, command.channel)) return;
    change.kind = KitChange::Kind::kSilence;
  } else if (command.kind == tobrin::instrument::MidiCommand::Kind::kNoteOn) {
    uint8_t note = command.note;
    if (current_.everyNoteAs >= 0) note = static_cast<uint8_t>(current_.everyNoteAs);
    const auto& pads = current_.data.pads;
    // Searches the padCount pads in use; where two share a note, the first one plays.
    const auto* pad = std::find_if(pads.begin(), pads.begin() + current_.data.padCount,
                                   [note](const tobrin::instrument::KitPadData& p) { return p.note == note; });
    if (pad == pads.begin() + current_.data.padCount) return;
    if (!Hears(current_.padChannel[static_cast<std::size_t>(pad - pads.begin())], command.channel)) return;
    change.kind = KitChange::Kind::kNoteOn;
    change.note = note;
    change.velocity = command.velocity;
    ++notesPlayed_;
  } else {
    return;
  }
  RenderFrames(frame);
  Submit(frame, change);
}

void LiveInstrument::FinishCycle(uint32_t frames) {
  RenderFrames(frames);
  // Advanced only after the last render, because Submit adds its frame to the start of the running
  // cycle.
  hostFrame_ += frames;
  position_ = 0;
}

}  // namespace tobrin::cli
