/*
 * Encodes one channel of samples as FLAC and passes the encoded bytes to a CoalescedOutput. The
 * constructor sets the stream up, Write feeds samples, and Finish flushes what the encoder still
 * holds; libFLAC calls WriteBytes along the way. The output is held by reference and must outlive
 * the stream.
 */
#include "cli/flac_stream.h"

#include <FLAC/stream_encoder.h>

#include "cli/tool_error.h"
#include "params/machine_rate.h"

namespace tobrin::cli {
namespace {

FLAC__StreamEncoderWriteStatus WriteBytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                          uint32_t, uint32_t, void* client) {
  auto* out = static_cast<CoalescedOutput*>(client);
  // An empty string from Write means success. Anything else stops the encoder, which shows up as
  // false from FlacStream::Write or Finish.
  return out->Write(buffer, bytes).empty() ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                           : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

}  // namespace

FlacStream::FlacStream(SampleFormat format, CoalescedOutput& out) : encoder_(FLAC__stream_encoder_new()), out_(out) {
  if (encoder_ == nullptr) throw ToolError("cannot start the FLAC encoder: out of memory", kExitFailure);
  FLAC__stream_encoder_set_channels(encoder_, 1);
  FLAC__stream_encoder_set_bits_per_sample(encoder_, format == SampleFormat::Pcm16 ? 16 : 24);
  FLAC__stream_encoder_set_sample_rate(encoder_, tobrin::kMachineRate);
  FLAC__stream_encoder_set_compression_level(encoder_, 5);
  const FLAC__StreamEncoderInitStatus status =
      FLAC__stream_encoder_init_stream(encoder_, WriteBytes, nullptr, nullptr, nullptr, &out_);
  if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    // The destructor does not run when a constructor throws, so the encoder has to be freed here.
    FLAC__stream_encoder_delete(encoder_);
    throw ToolError(std::string("cannot start the FLAC encoder: ") + FLAC__StreamEncoderInitStatusString[status],
                    kExitFailure);
  }
}

FlacStream::~FlacStream() {
  // Finishing can still call WriteBytes, so out_ must be alive even when the stream is abandoned.
  if (!finished_) FLAC__stream_encoder_finish(encoder_);
  FLAC__stream_encoder_delete(encoder_);
}

bool FlacStream::Write(const int32_t* values, uint32_t count) {
  return FLAC__stream_encoder_process_interleaved(encoder_, values, count) != 0;
}

bool FlacStream::Finish() {
  // Set before the call, so a failed finish is not tried again by the destructor.
  finished_ = true;
  return FLAC__stream_encoder_finish(encoder_) != 0;
}

}  // namespace tobrin::cli
