// The document library's vocabulary that the tool speaks throughout
// (settings, presets, patterns, kits, parsed results), each name taken into
// the tool's namespace on its own.
#pragma once

#include "document/file_error.h"
#include "document/file_reference.h"
#include "document/kit_file.h"
#include "document/loop_pass.h"
#include "document/parameter_list.h"
#include "document/pattern_file.h"
#include "document/pattern_sequencer.h"
#include "document/preset_file.h"
#include "document/setting.h"
#include "document/setting_resolver.h"
#include "document/sound_resolution.h"
#include "document/tick_clock.h"
#include "document/voice_values.h"

namespace tobrin::cli {
using document::ApplySettings;
using document::DefaultValues;
using document::DescribeValues;
using document::DocumentKind;
using document::DocumentSource;
using document::DocumentText;
using document::ExpectedSamples;
using document::FileError;
using document::IsFilePath;
using document::LoopPassStart;
using document::LoopWindow;
using document::Kit;
using document::KitPad;
using document::KitPresetCheck;
using document::NoteName;
using document::ParameterLabel;
using document::ParameterList;
using document::ParameterSpec;
using document::ParameterValues;
using document::ParseKit;
using document::ParsePattern;
using document::ParsePreset;
using document::ParseSetting;
using document::Parsed;
using document::PassesEndSample;
using document::Pattern;
using document::PatternRow;
using document::PatternVoice;
using document::Preset;
using document::ResolutionOptions;
using document::ResolveHit;
using document::ResolveKit;
using document::ResolvePattern;
using document::ResolveSetting;
using document::ResolveSettings;
using document::ResolvedHit;
using document::ResolvedKit;
using document::ResolvedPattern;
using document::ResolvedPatternDocument;
using document::ResolvedSetting;
using document::ResolverHints;
using document::SampleSink;
using document::SequenceLength;
using document::SequencedVoice;
using document::SequencerProgress;
using document::Setting;
using document::SettingSpacing;
using document::StreamPattern;
using document::StreamedSound;
using document::kNominalVolume;
using document::kSampleRate;
using document::kSequencerBlock;
}  // namespace tobrin::cli
