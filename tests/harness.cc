#include "tests/harness.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "calldb/call_record.h"
#include "tests/fake_time_share.h"
#include "tests/fixtures.h"
#include "textio/text.h"

namespace trovex::testing {

namespace {

std::string NoSystemLog() {
  static const TempDir nowhere;
  return nowhere.File("no-system-log");
}

std::vector<std::string> HostArgv(const HostRun& run, const std::string& rc_file) {
  std::vector<std::string> argv = {FakeHostBinary()};
  // A run that fails tells the system's log: a test's runs tell a socket of the test's own
  // where it listens (child_set), and where it does not, one that is not there, never the
  // machine's log.
  argv.insert(argv.end(), {"--set", "TROVEX_SYSLOG_SOCKET=" + NoSystemLog()});
  for (const std::string& e : run.child_unset) argv.insert(argv.end(), {"--unset", e});
  for (const std::string& e : run.child_set) argv.insert(argv.end(), {"--set", e});
  if (run.fake_time) {
    for (const std::string& e : FakeTimeEntries(*run.fake_time)) {
      argv.insert(argv.end(), {"--set", e});
    }
    // libfaketime comes ahead of a sanitizer build's runtime.
    if (std::none_of(run.parent_env.begin(), run.parent_env.end(),
                     [](const std::string& e) { return e.starts_with("ASAN_OPTIONS="); })) {
      argv.insert(argv.end(), {"--set", "ASAN_OPTIONS=verify_asan_link_order=0"});
    }
  }
  if (!rc_file.empty()) argv.insert(argv.end(), {"--rc", rc_file, "--hold"});
  argv.push_back("--");
  argv.push_back(run.program.empty() ? TrovexBinary() : run.program);
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  return argv;
}

std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Command(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, got);
  pclose(pipe);
  return output;
}

// Decodes one captured pane row: its UTF-8 text and the foreground of each cell. The capture
// gives a colour only where it changes, so *fg carries over from row to row.
void ParseRow(const std::string& line, std::string* text, std::vector<int>* colours,
              int* fg_state) {
  int& fg = *fg_state;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      size_t end = line.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
      if (end == std::string::npos) break;
      if (line[end] == 'm') {
        std::vector<int> params;
        std::string field;
        for (size_t k = i + 2; k <= end; ++k) {
          if (line[k] == ';' || k == end) {
            params.push_back(field.empty() ? 0 : std::stoi(field));
            field.clear();
          } else {
            field += line[k];
          }
        }
        for (size_t k = 0; k < params.size(); ++k) {
          int p = params[k];
          if (p == 0 || p == 39) fg = 0;
          if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) fg = p;
          if ((p == 38 || p == 48) && k + 1 < params.size()) k += params[k + 1] == 5 ? 2 : 4;
        }
      }
      i = end + 1;
      continue;
    }
    size_t length = 1;
    auto byte = static_cast<unsigned char>(line[i]);
    if (byte >= 0xF0)
      length = 4;
    else if (byte >= 0xE0)
      length = 3;
    else if (byte >= 0xC0)
      length = 2;
    text->append(line, i, length);
    colours->push_back(fg);
    i += length;
  }
  while (!text->empty() && text->back() == ' ') {
    text->pop_back();
    colours->pop_back();
  }
}

}  // namespace

std::vector<std::string> FakeTimeEntries(const std::string& when) {
  static const FakeTimeShare share(TROVEX_SUITE_NAME);
  return FakeTimeEntries(when, share);
}

std::vector<std::string> NodeEnvironment(const std::string& node) {
  // verify_asan_link_order: libfaketime is preloaded ahead of a sanitizer build's runtime.
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                  "ASAN_OPTIONS=verify_asan_link_order=0"};
  if (!node.empty()) env.push_back("PCBNODE=" + node);
  return env;
}

std::vector<std::string> TracedNodeEnvironment(const std::string& node) {
  std::vector<std::string> env = NodeEnvironment(node);
  for (std::string& e : env) {
    if (e.rfind("ASAN_OPTIONS=", 0) == 0) e += ":detect_leaks=0";
  }
  return env;
}

PlainRun RunPlain(const HostRun& run) {
  Child child(HostArgv(run, ""), run.parent_env, run.dir, run.discard_stderr);
  std::string output = child.ReadAll();
  return {child.Wait(), output};
}

PlainRun RunOnPseudoTerminal(const HostRun& run) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  std::vector<std::string> env = run.parent_env;
  if (std::none_of(env.begin(), env.end(), [](auto& e) { return e.starts_with("TERM="); })) {
    env.push_back("TERM=xterm");  // a terminal names itself, unless the test names it
  }
  Child child(HostArgv(run, ""), env, run.dir, run.discard_stderr, slave);
  close(slave);
  std::string output;
  char buf[4096];
  // Once the program and its host have ended, the master reads EIO.
  for (ssize_t got; (got = read(master, buf, sizeof buf)) > 0;) output.append(buf, got);
  close(master);
  return {child.Wait(), output};
}

int Screen::Colour(int row, int column) const {
  const std::vector<int>& cells = colours.at(row - 1);
  return column - 1 < static_cast<int>(cells.size()) ? cells[column - 1] : 0;
}

std::vector<int> Screen::RowsShown() const {
  std::vector<int> shown;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (!rows[r].empty()) shown.push_back(static_cast<int>(r) + 1);
  }
  return shown;
}

Screen RunInTerminal(const HostRun& run) {
  static std::atomic<int> sequence{0};
  const std::string server = std::to_string(sequence++);
  const std::string rc_file = run.dir + "/.exit-code-" + server;
  // The server's socket lives in the test's own directory, so that it goes with it.
  const std::string socket = run.dir + "/.tmux-" + server;
  // A terminal names itself, as tmux's does for the programs it starts.
  std::string command = "exec /usr/bin/env -i TERM=screen";
  for (const std::string& e : run.parent_env) command += " " + ShellQuoted(e);
  for (const std::string& word : HostArgv(run, rc_file)) command += " " + ShellQuoted(word);
  // tmux runs the pane's command with $SHELL, or else the user's login shell, which may be one
  // that runs nothing (nologin): it gets a plain one.
  const std::string tmux = "SHELL=/bin/sh tmux -u -S " + ShellQuoted(socket) + " -f /dev/null ";
  // A detached session starts silently; anything it says is why it did not.
  const std::string refusal = Command(tmux + "new-session -d -x 80 -y 25 -c " +
                                      ShellQuoted(run.dir) + " " + ShellQuoted(command) + " 2>&1");
  if (!refusal.empty()) throw std::runtime_error("the terminal did not start: " + refusal);

  Screen screen;
  // The host writes its exit code and then holds the pane: a terminal that is gone (its one
  // pane ended) before the code came will never bring it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int polls = 1; !PathExists(rc_file) && std::chrono::steady_clock::now() < deadline;
       ++polls) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (polls % 10 == 0 && Command(tmux + "display -p '#{pane_dead}' 2>&1") != "0\n") break;
  }
  if (PathExists(rc_file)) screen.exit_code = std::stoi(ReadFile(rc_file));
  // The terminal may still be taking in the last bytes: capture until two captures agree.
  std::string capture, previous;
  do {
    previous = capture;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    capture = Command(tmux + "capture-pane -p -e") +
              Command(tmux + "display -p '#{cursor_x} #{cursor_y}'");
  } while (capture != previous);
  Command(tmux + "kill-server 2>/dev/null");
  std::remove(rc_file.c_str());
  std::remove(socket.c_str());

  size_t start = 0;
  std::vector<std::string> lines;
  while (start < capture.size()) {
    size_t end = capture.find('\n', start);
    if (end == std::string::npos) end = capture.size();
    lines.push_back(capture.substr(start, end - start));
    start = end + 1;
  }
  if (lines.empty()) throw std::runtime_error("the terminal ended before its program did");
  int x = 0, y = 0;
  std::sscanf(lines.back().c_str(), "%d %d", &x, &y);
  screen.cursor_row = y + 1;
  screen.cursor_column = x + 1;
  lines.pop_back();
  int fg = 0;
  for (const std::string& line : lines) {
    std::string text;
    std::vector<int> colours;
    ParseRow(line, &text, &colours, &fg);
    screen.rows.push_back(text);
    screen.colours.push_back(colours);
  }
  screen.rows.resize(25);
  screen.colours.resize(25);
  return screen;
}

HostRun Installation::Run(const std::string& node,
                          const std::optional<std::string>& fake_time) const {
  return {.dir = dir.path(),
          .args = {"TROVEX.CFG"},
          .parent_env = NodeEnvironment(node),
          .fake_time = fake_time};
}

}  // namespace trovex::testing
