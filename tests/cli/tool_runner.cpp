/*
 * Starts a program as a child process with its standard streams bound to files, waits for it, and
 * gathers exit status, peak memory and output into a ToolRun. Input is written before the spawn
 * and output is read after the child is reaped, so neither side can block on a full pipe.
 * ScratchFolder gives a test its own folder, and ReadSoundFile loads audio through libsndfile. A
 * child that cannot start or a sound file that cannot be opened is recorded as a non-fatal
 * GoogleTest failure, so the caller still gets a default-valued result.
 */
#include "tool_runner.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <signal.h>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace tobrin_test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tobrin-cli-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the buffer must be writable and holds the real name only
  // after the call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // With an error_code, filesystem errors do not throw; an exception leaving a destructor would
  // end the process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::Write(const std::string& name, const std::string& content) const {
  std::ofstream out(File(name), std::ios::binary);
  out << content;
}

std::vector<std::string> ScratchFolder::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ToolRun RunTool(const std::vector<std::string>& arguments) { return RunTool(arguments, RunOptions{}); }

ToolRun RunTool(const std::vector<std::string>& arguments, const RunOptions& options) {
  static int runNumber = 0;
  // The process id separates test programs running at once, the counter separates runs within one:
  // the third run of process 812 gets "tobrin-cli-run-812-3".
  const std::string base =
      (std::filesystem::temp_directory_path() / ("tobrin-cli-run-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(++runNumber)))
          .string();
  const std::string outPath = options.stdoutPath.empty() ? base + ".out" : options.stdoutPath;
  const std::string errPath = base + ".err", inPath = base + ".in";
  {
    // The inner scope closes the stream, flushing the input before the child opens the file.
    std::ofstream in(inPath, std::ios::binary);
    in << options.input;
  }

  std::vector<std::string> argv{options.program.empty() ? std::string(TOBRIN_TOOL_PATH) : options.program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  // These pointers refer into argv's strings, so argv must stay unchanged until the spawn.
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ToolRun run;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << TOBRIN_TOOL_PATH;
    return run;
  }
  int status = 0;
  struct rusage usage {};
  if (options.timeoutSeconds > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    // WNOHANG makes wait4 return 0 while the child still runs.
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid, SIGKILL);
        ::wait4(pid, &status, 0, &usage);
        run.timedOut = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else {
    ::wait4(pid, &status, 0, &usage);
  }
  run.maxResidentKilobytes = usage.ru_maxrss;
  // As in a shell, death by signal gives 128 plus its number: SIGKILL (9) gives 137.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // A caller's own stdout file is neither read nor removed; reading /dev/full would never end.
  if (options.stdoutPath.empty()) {
    run.out = ReadAll(outPath);
    std::filesystem::remove(outPath);
  }
  run.err = ReadAll(errPath);
  std::filesystem::remove(errPath);
  std::filesystem::remove(inPath);
  return run;
}

SoundFileContent ReadSoundFile(const std::string& path) {
  SoundFileContent content;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
    return content;
  }
  content.sampleRate = info.samplerate;
  content.channels = info.channels;
  content.format = info.format;
  // Read to the end: a stream (FLAC from a pipe) does not say its length.
  float chunk[4096];
  for (sf_count_t got; (got = sf_read_float(file, chunk, 4096)) > 0;) content.samples.insert(content.samples.end(), chunk, chunk + got);
  // A stream of unknown length reports a huge frame count, which cannot be compared.
  if (info.frames < SF_COUNT_MAX / 2) {
    EXPECT_EQ(static_cast<sf_count_t>(content.samples.size()), info.frames * info.channels) << path;
  }
  // libsndfile owns these strings, so they are copied before sf_close.
  if (const char* comment = sf_get_string(file, SF_STR_COMMENT)) content.comment = comment;
  if (const char* software = sf_get_string(file, SF_STR_SOFTWARE)) content.software = software;
  sf_close(file);
  return content;
}

}  // namespace tobrin_test
