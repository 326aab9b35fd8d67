// A JACK server of a test's own: jackd with the dummy driver (no sound card
// needed) under a name of its own, stopped when the object goes away.
#pragma once

#include <sys/types.h>

#include <string>

namespace tobrin_test {

class DummyJackServer {
 public:
  DummyJackServer(const std::string& name, int rate, int period = 256);
  ~DummyJackServer();
  DummyJackServer(const DummyJackServer&) = delete;
  DummyJackServer& operator=(const DummyJackServer&) = delete;
  bool Started() const { return pid_ > 0; }
  const std::string& Name() const { return name_; }
  // Ends the server at once (SIGKILL), as a crash would. The server's
  // entry in JACK's registry of servers (eight at most on a machine) stays
  // behind; the destructor frees it by starting and stopping a server of
  // the same name, which takes the entry over.
  void Kill();

 private:
  void Spawn(int rate, int period);
  std::string name_;
  pid_t pid_ = -1;
  bool killed_ = false;
};

}  // namespace tobrin_test
