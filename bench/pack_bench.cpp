// Whole-process wall time of `tobrin pack`, start-up included: the shipped
// classic-electronic kit at its 4 layers, and at 16 layers on one thread
// and on eight, each into a fresh folder (the previous pack is removed
// before a run, untimed). Prints the best and the median of the runs, and
// the ratio of the medians of eight threads to one.
//
// Usage: tobrin_pack_bench [--runs=N] [--folder=DIR]
//   DIR: where the packs go (default: /dev/shm when it exists, else the
//   system's temporary folder); a folder on a disk times its syncs too.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Figures {
  double best = 0;
  double median = 0;
};

// Runs the tool with `arguments` (output to /dev/null); its wall seconds,
// or a negative number when it failed.
double TimedRun(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{TOBRIN_TOOL_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? wall.count() : -1;
}

// One warm-up, then `runs` timed packs of `arguments` into `target`.
Figures Measure(const std::string& target, std::vector<std::string> arguments, int runs) {
  arguments.insert(arguments.begin(), {"pack", "classic-electronic", "-o", target});
  std::vector<double> walls;
  for (int i = 0; i <= runs; ++i) {
    std::error_code ignored;
    std::filesystem::remove_all(target, ignored);
    const double wall = TimedRun(arguments);
    if (wall < 0) {
      std::fprintf(stderr, "tobrin_pack_bench: %s pack failed\n", TOBRIN_TOOL_PATH);
      std::exit(1);
    }
    if (i > 0) walls.push_back(wall);
  }
  std::error_code ignored;
  std::filesystem::remove_all(target, ignored);
  std::sort(walls.begin(), walls.end());
  return {walls.front(), walls[walls.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  std::string folder = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--runs=", 0) == 0) {
      runs = std::max(1, std::atoi(argument.c_str() + 7));
    } else if (argument.rfind("--folder=", 0) == 0) {
      folder = argument.substr(9);
    } else {
      std::fprintf(stderr, "usage: tobrin_pack_bench [--runs=N] [--folder=DIR]\n");
      return 2;
    }
  }
  const std::string target = folder + "/tobrin-pack-bench-" + std::to_string(::getpid());
  std::printf("tobrin pack classic-electronic into %s, wall seconds, best / median of %d\n", folder.c_str(), runs);
  const Figures plain = Measure(target, {}, runs);
  std::printf("  4 layers, default threads  %.4f / %.4f\n", plain.best, plain.median);
  const Figures one = Measure(target, {"--layers", "16", "--threads", "1"}, runs);
  std::printf("  16 layers, 1 thread        %.4f / %.4f\n", one.best, one.median);
  const Figures eight = Measure(target, {"--layers", "16", "--threads", "8"}, runs);
  std::printf("  16 layers, 8 threads       %.4f / %.4f\n", eight.best, eight.median);
  std::printf("  8 threads / 1 thread (medians)  %.2f\n", eight.median / one.median);
  return 0;
}
