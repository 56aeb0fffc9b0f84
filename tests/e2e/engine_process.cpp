/*
 * Starts a program as a child process with pipes on its standard input and output, writes commands
 * to it and reads its output line by line against deadlines. read_line keeps the raw bytes it has
 * read in buffer_ and hands out one complete line per call; read_until, read_until_prefix, drain
 * and sync are built on it, and each works out the time left from a single deadline on every pass.
 * eof_ marks the end of output so that later reads stop at once. exited_, set by wait_exit, tells
 * the destructor whether the child has already been reaped; if it has not, the destructor kills
 * it.
 */
#include "e2e/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

using Clock = std::chrono::steady_clock;

EngineProcess::EngineProcess(const std::string& path, const std::vector<std::string>& arguments) {
  // The argument list is built before the fork: the child only calls exec.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // Child side: the pipe ends become its standard input and output.
  if (pid_ == 0) {
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    // Closing the original descriptors matters: a child that kept the write end of its own input
    // pipe would never see end of input after close_input.
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    execv(path.c_str(), argv.data());
    // Reached only if execv fails; _exit leaves the parent's copied stdio buffers and exit
    // handlers alone, and 127 becomes the exit status that wait_exit reports.
    _exit(127);
  }
  // The parent drops the child's ends, so a read returns end of output once the child exits and no
  // writer is left.
  close(in_pipe[0]);
  close(out_pipe[1]);
  to_engine_ = in_pipe[1];
  from_engine_ = out_pipe[0];
  // A write to an engine that has died must fail the test, not kill it.
  signal(SIGPIPE, SIG_IGN);
}

EngineProcess::~EngineProcess() {
  if (to_engine_ >= 0) close(to_engine_);
  if (from_engine_ >= 0) close(from_engine_);
  // kill and waitpid reap a child that is still running, so the destructor returns only after it
  // is gone.
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void EngineProcess::send(const std::string& line) { send_raw(line + "\n"); }

// Loops over partial writes and retries on EINTR; any other failure, such as a closed pipe with
// SIGPIPE ignored, ends the write without notice.
void EngineProcess::send_raw(const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(to_engine_, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += std::size_t(n);
  }
}

void EngineProcess::close_input() {
  if (to_engine_ >= 0) close(to_engine_);
  // -1 makes the destructor skip this descriptor, and later sends fail at once.
  to_engine_ = -1;
}

std::optional<std::string> EngineProcess::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Buffered complete lines are served before any check of end of output or time, so lines
    // already read still arrive after the child exits.
    const std::size_t newline = buffer_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return line;
    }
    // After end of output, bytes left without a line feed are never returned.
    if (eof_) return std::nullopt;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The time left is worked out again on every pass, so several partial chunks share one
    // timeout.
    if (left <= 0) return std::nullopt;
    pollfd pfd{from_engine_, POLLIN, 0};
    const int ready = poll(&pfd, 1, int(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t n = read(from_engine_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means every writer has closed; a read error is treated the same way.
    if (n <= 0) {
      eof_ = true;
      continue;
    }
    buffer_.append(chunk, std::size_t(n));
  }
}

std::vector<std::string> EngineProcess::read_until(const std::string& last,
                                                   std::chrono::milliseconds timeout) {
  return read_until_match([&last](const std::string& line) { return line == last; }, timeout);
}

std::vector<std::string> EngineProcess::read_until_prefix(const std::string& prefix,
                                                          std::chrono::milliseconds timeout) {
  // rfind(prefix, 0) == 0 is a starts-with test.
  return read_until_match([&prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; },
                          timeout);
}

std::vector<std::string> EngineProcess::read_until_match(
    const std::function<bool(const std::string&)>& is_last, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::vector<std::string> lines;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The time left is clamped to zero, so once the deadline has passed, lines already buffered
    // are still returned without waiting.
    auto line = read_line(left.count() > 0 ? left : std::chrono::milliseconds(0));
    if (!line) return lines;
    lines.push_back(*line);
    if (is_last(*line)) return lines;
  }
}

std::vector<std::string> EngineProcess::drain(std::chrono::milliseconds window) {
  const auto deadline = Clock::now() + window;
  std::vector<std::string> lines;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Unlike read_until_match, this stops as soon as the window ends, even with lines still
    // buffered.
    if (left.count() <= 0) return lines;
    auto line = read_line(left);
    if (!line) return lines;
    lines.push_back(*line);
  }
}

std::vector<std::string> EngineProcess::sync(std::chrono::milliseconds timeout) {
  send("isready");
  auto lines = read_until("readyok", timeout);
  // On a timeout readyok is absent and every line read so far is returned as it is.
  if (!lines.empty() && lines.back() == "readyok") lines.pop_back();
  return lines;
}

std::optional<int> EngineProcess::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    // WNOHANG lets the loop check the deadline; it polls every 5 ms.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exited_ = true;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // Death by a signal still marks the child as reaped, but gives no status.
      return std::nullopt;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
