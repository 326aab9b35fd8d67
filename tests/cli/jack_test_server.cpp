#include "tests/cli/jack_test_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <jack/jack.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace tobrin_test {

DummyJackServer::DummyJackServer(const std::string& name, int rate, int period) : name_(name) { Spawn(rate, period); }

void DummyJackServer::Spawn(int rate, int period) {
  std::vector<std::string> argv{"jackd", "--no-realtime", "--name", name_, "-d", "dummy",
                                "-r",    std::to_string(rate), "-p", std::to_string(period)};
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid_, "jackd", &actions, nullptr, pointers.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

DummyJackServer::~DummyJackServer() {
  if (killed_) {
    // A server of the same name takes the killed one's registry entry
    // over and gives it back when it stops normally.
    Spawn(44100, 256);
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         pid_ > 0 && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;  // it could not start: another server has the name
        break;
      }
      jack_status_t status{};
      jack_client_t* probe = jack_client_open("probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                              &status, name_.c_str());
      if (probe != nullptr) {
        jack_client_close(probe);
        break;
      }
    }
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (!killed_) return;
  // The semaphores of the killed server's clients, which nothing removes.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("jack_sem.", 0) == 0 && file.find("_" + name_ + "_") != std::string::npos)
      std::filesystem::remove(entry.path(), error);
  }
}

void DummyJackServer::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  killed_ = true;
}

}  // namespace tobrin_test
