// A FLAC stream for a pipe, through libFLAC without seeking: the stream
// information block keeps its "unknown" sizes and length, which decoders
// accept. (libsndfile, asked to write FLAC to a pipe, appends the header
// update it cannot seek to, which decoders then take for a lost frame.)
#pragma once

#include <cstdint>
#include <string>

#include "cli/output_coalescer.h"
#include "cli/sample_encoding.h"

#include <FLAC/stream_encoder.h>

namespace tobrin::cli {

class FlacStream {
 public:
  // Mono 44100 Hz, pcm16 or pcm24, into `out`. Throws ToolError (failure).
  FlacStream(SampleFormat format, CoalescedOutput& out);
  ~FlacStream();
  FlacStream(const FlacStream&) = delete;
  FlacStream& operator=(const FlacStream&) = delete;

  // `count` PCM values (ToPcm's); false when the stream failed.
  bool Write(const int32_t* values, uint32_t count);
  // Ends the stream; false when it failed.
  bool Finish();

 private:
  FLAC__StreamEncoder* encoder_ = nullptr;
  CoalescedOutput& out_;
  bool finished_ = false;
};

}  // namespace tobrin::cli
