/*
 * Receives MIDI from other programs through an ALSA sequencer port and passes it on as raw bytes
 * in a queue. Open sets up the client, the port and a wake-up pipe, and only then starts the
 * thread that runs Read. Read sleeps in poll, turns each event into bytes with ToMidi and pushes
 * them to the queue, counting those that do not fit. The destructor stops the thread through stop_
 * and the pipe before it closes what the thread uses.
 */
#include "cli/alsa_midi_input.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tobrin::cli {
namespace {

// The MIDI bytes of a sequencer event the instrument may act on; false for
// any other event.
bool ToMidi(const snd_seq_event_t& event, QueuedMidi& message) {
  switch (event.type) {
    case SND_SEQ_EVENT_NOTEON:
      // The status byte holds the kind in its high half and the channel in its low half: channel
      // 9, note 36, velocity 100 become 0x99, 36, 100.
      message.bytes[0] = static_cast<uint8_t>(0x90 | (event.data.note.channel & 0x0F));
      message.bytes[1] = static_cast<uint8_t>(event.data.note.note & 0x7F);
      message.bytes[2] = static_cast<uint8_t>(event.data.note.velocity & 0x7F);
      message.size = 3;
      return true;
    case SND_SEQ_EVENT_CONTROLLER:
      // Data bytes have seven bits, so a larger value is refused rather than masked into a
      // different one.
      if (event.data.control.param > 127 || event.data.control.value < 0 || event.data.control.value > 127) return false;
      message.bytes[0] = static_cast<uint8_t>(0xB0 | (event.data.control.channel & 0x0F));
      message.bytes[1] = static_cast<uint8_t>(event.data.control.param);
      message.bytes[2] = static_cast<uint8_t>(event.data.control.value);
      message.size = 3;
      return true;
    case SND_SEQ_EVENT_PGMCHANGE:
      if (event.data.control.value < 0 || event.data.control.value > 127) return false;
      message.bytes[0] = static_cast<uint8_t>(0xC0 | (event.data.control.channel & 0x0F));
      message.bytes[1] = static_cast<uint8_t>(event.data.control.value);
      message.size = 2;
      return true;
    default:
      return false;
  }
}

}  // namespace

std::unique_ptr<AlsaMidiInput> AlsaMidiInput::Open(const std::string& name, MidiQueue& queue, std::string& error) {
  std::unique_ptr<AlsaMidiInput> input(new AlsaMidiInput(queue));
  int result = snd_seq_open(&input->seq_, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
  if (result < 0) {
    // Tells the destructor, which runs on this return, that there is no sequencer to close.
    input->seq_ = nullptr;
    error = std::string("cannot open the ALSA sequencer: ") + snd_strerror(result) +
            " (is the kernel module snd-seq loaded? /dev/snd/seq)";
    return nullptr;
  }
  snd_seq_set_client_name(input->seq_, name.c_str());
  input->client_ = snd_seq_client_id(input->seq_);
  input->port_ = snd_seq_create_simple_port(input->seq_, "midi_in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (input->port_ < 0) {
    error = std::string("cannot create the ALSA sequencer port: ") + snd_strerror(input->port_);
    return nullptr;
  }
  // Non-blocking, so that the destructor's write can never hang.
  if (::pipe2(input->wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "cannot create a pipe for the ALSA sequencer thread";
    return nullptr;
  }
  // Started last: Read uses the sequencer and the pipe without checking them. It keeps a raw
  // pointer, which stays valid because the object lives on the heap and its destructor joins the
  // thread.
  input->thread_ = std::thread([raw = input.get()] { raw->Read(); });
  return input;
}

AlsaMidiInput::~AlsaMidiInput() {
  // Set before the pipe is written, so that the woken thread sees it when it tests its loop
  // condition.
  stop_.store(true);
  if (wake_[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
  }
  // After a failed Open there is no thread to join. The descriptors are closed only after the
  // join, since poll may still be using them.
  if (thread_.joinable()) thread_.join();
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
  if (seq_ != nullptr) snd_seq_close(seq_);
}

std::string AlsaMidiInput::Address() const { return std::to_string(client_) + ":" + std::to_string(port_); }

void AlsaMidiInput::Read() {
  const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
  std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
  snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(count), POLLIN);
  // The last slot watches the pipe. Its byte is never read, as it only has to end the wait without
  // a timeout.
  fds[static_cast<std::size_t>(count)] = pollfd{wake_[0], POLLIN, 0};
  while (!stop_.load()) {
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    snd_seq_event_t* event = nullptr;
    // Empties the input before polling again. The sequencer is non-blocking, so a negative result
    // ends this loop when nothing is waiting. The event belongs to alsa-lib and is not freed here.
    while (!stop_.load() && snd_seq_event_input(seq_, &event) >= 0 && event != nullptr) {
      QueuedMidi message;
      // Only messages the instrument may act on count as dropped; other events are passed over
      // silently.
      if (ToMidi(*event, message) && !queue_.Push(message)) dropped_.fetch_add(1);
    }
  }
}

}  // namespace tobrin::cli
