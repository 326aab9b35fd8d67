/*
 * Runs jackd as a child process and clears up after it. The constructor removes leftover files of
 * the same name before it spawns, and does not wait for the server to accept clients. Kill signals
 * and reaps the child, then removes its files; after a SIGKILL or an earlier Crash it first runs a
 * second, short-lived server of that name.
 */
#include "tests/cli/jack_test_server.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace tobrin_test {
namespace {

// The shared-memory files a JACK server of `name` leaves in /dev/shm
// (a server killed with SIGKILL removes none of them).
void RemoveServerFiles(const std::string& name) {
  // The closing underscore keeps other names out: for "t-1" the prefix "jack_t-1_" does not match
  // "jack_t-12_0".
  const std::string segments = "jack_" + name + "_";
  const std::string semaphores = "jack_sem." + std::to_string(::getuid()) + "_" + name + "_";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind(segments, 0) == 0 || file.rfind(semaphores, 0) == 0) std::filesystem::remove(entry.path(), error);
  }
}

void Reap(pid_t pid, int signal) {
  ::kill(pid, signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace

DummyJackServer::DummyJackServer(const std::string& name, int rate, int period)
    : name_(name), rate_(rate), period_(period) {
  RemoveServerFiles(name_);
  pid_ = Spawn();
}

void DummyJackServer::Crash() {
  // Without this check, kill() with pid -1 would signal every process the user may signal.
  if (pid_ <= 0) return;
  Reap(pid_, SIGKILL);
  pid_ = -1;
  crashed_ = true;
}

void DummyJackServer::Kill(int signal) {
  // After Crash there is no pid, but the replacement run is still due.
  if (pid_ <= 0 && !crashed_) return;
  if (pid_ > 0) Reap(pid_, signal);
  pid_ = -1;
  if (signal == SIGKILL || crashed_) {
    crashed_ = false;
    RemoveServerFiles(name_);
    // Kept out of pid_, so Started() stays false.
    const pid_t again = Spawn();
    if (again > 0) {
      WaitUntilUp();
      Reap(again, SIGTERM);
    }
  }
  RemoveServerFiles(name_);
}

pid_t DummyJackServer::Spawn() const {
  std::vector<std::string> argv{"jackd", "--no-realtime", "--name", name_, "-d", "dummy",
                                "-r", std::to_string(rate_), "-p", std::to_string(period_)};
  std::vector<char*> pointers;
  // These point into argv's strings, which must stay unchanged until the spawn.
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "jackd", &actions, nullptr, pointers.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void DummyJackServer::WaitUntilUp() const {
  using namespace std::chrono_literals;
  // A timeout is not reported; Kill then ends the replacement anyway.
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(50ms)) {
    jack_status_t status{};
    jack_client_t* client = jack_client_open("probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                             &status, name_.c_str());
    if (client == nullptr) continue;
    jack_client_close(client);
    return;
  }
}

}  // namespace tobrin_test
