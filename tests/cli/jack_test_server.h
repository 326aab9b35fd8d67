// A JACK server of a test's own: jackd with the dummy driver (no sound card
// needed) under a name of its own. It goes away with the object (also when
// a test fails or throws), and its files in /dev/shm with it.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <string>

namespace tobrin_test {

class DummyJackServer {
 public:
  DummyJackServer(const std::string& name, int rate, int period = 256);
  ~DummyJackServer() { Kill(SIGTERM); }
  DummyJackServer(const DummyJackServer&) = delete;
  DummyJackServer& operator=(const DummyJackServer&) = delete;
  bool Started() const { return pid_ > 0; }
  const std::string& Name() const { return name_; }
  // Ends the server with `signal` and reaps it. After SIGKILL (as a crash
  // would end it) a server of the same name starts and stops cleanly: JACK's
  // registry, shared by every server on the machine, holds 8 of them and
  // frees a dead one's place only for a server of its name.
  void Kill(int signal);
  // SIGKILL alone, at once; the registry's place is freed when the object
  // goes away (or at the next Kill).
  void Crash();

 private:
  pid_t Spawn() const;
  // Until a client can connect, at most 10 s.
  void WaitUntilUp() const;

  std::string name_;
  int rate_, period_;
  pid_t pid_ = -1;
  bool crashed_ = false;
};

}  // namespace tobrin_test
