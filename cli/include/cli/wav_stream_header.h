// The header of a WAV stream whose length is not known when it starts (a
// pipe to another program): the sizes say "as long as it goes", the largest
// whole number of samples below 2 GiB, which players read until the end of
// the stream.
#pragma once

#include <vector>

#include "cli/sample_encoding.h"

namespace tobrin::cli {

// RIFF/WAVE, mono 44100 Hz, IEEE float (format 3, with its fact chunk) or
// PCM (format 1), then the data chunk's header.
std::vector<unsigned char> WavStreamHeader(SampleFormat format);

}  // namespace tobrin::cli
