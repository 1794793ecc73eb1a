/*
 * Builds a small throwaway board for a test and starts the programs that run on it. A TempDir owns
 * the folder; into it go a log of 64-column lines without line ends, a configuration whose values
 * stand on fixed lines, and a database of fixed-size records. InstallationFiles writes the log and
 * configuration, and its RecordedNames reads back what a run stored. A Child owns one process and
 * its output pipe, and HeldFile uses one to keep a file held.
 */
#include "tests/fixtures.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "textio/record_file.h"
#include "textio/text.h"

namespace trovex::testing {

TempDir::TempDir() {
#ifdef _WIN32
  // The Windows build's unit tests run under Wine: the system's folder for temporary files.
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  do {
    path_ = (base / ("trovex-test-" + std::to_string(random()))).string();
  } while (!std::filesystem::create_directory(path_));
#else
  // The test command gives the suite a folder of its own (TMPDIR), and the leftover check
  // watches just that folder.
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp overwrites the six X's in this string, so path_ is
  // taken from it only afterwards.
  std::string name =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/trovex-test-XXXXXX";
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + name);
  path_ = name;
#endif
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken rights off the folder, and without them its entries could not be
  // removed. The error_code forms keep these calls from throwing out of the destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  {
    // The stream closes at the end of this block, before the time is set; a flush after that would
    // make the file new again.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  namespace fs = std::filesystem;
  // An hour back, so a later write shows as a change of time even where file times are coarse.
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be read is never taken for an empty one.
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool PathExists(const std::string& path) { return std::filesystem::exists(path); }

int TestWorkers() {
  const char* jobs = std::getenv("TROVEX_TEST_JOBS");
  // atoi gives 0 for text that is no number, so unset, "many", 0 and -3 all give 2 workers.
  const int n = jobs == nullptr ? 0 : std::atoi(jobs);
  return n > 0 ? n : 2;
}

std::string LogLine(std::string_view text) {
  std::string line(text.substr(0, 64));
  line.resize(64, ' ');
  return line;
}

std::string SeparatorLine() { return LogLine(std::string(62, '*')); }

std::string FirstLine(std::string_view date, std::string_view time, int node, std::string_view name,
                      std::string_view speed, std::string_view extra) {
  // With 12-22-26, 14:05 and node 3 the name starts at column 21; node 0 leaves its field out and
  // the name moves to 17, while a two-digit node pushes it to 22.
  std::string line = std::string(date) + "  " + std::string(time) + " ";  // columns 1 to 16
  if (node != 0) line += "[" + std::to_string(node) + "] ";               // columns 17 to 20
  line += std::string(name) + " (" + std::string(speed) + ")" + std::string(extra);
  return LogLine(line);
}

std::string EventLine(std::string_view text, std::string_view time) {
  return LogLine(std::string(time) + " " + std::string(text));
}

std::string LineWith(std::initializer_list<std::pair<int, std::string_view>> pieces) {
  std::string line(64, ' ');
  // Columns count from 1, and a later piece covers an earlier one. Five characters at column 63
  // stretch the line to 67, hence the cut to 64 at the end.
  for (const auto& [column, text] : pieces) line.replace(column - 1, text.size(), text);
  return line.substr(0, 64);
}

std::string LoggedCall(std::string_view date, std::string_view time, int node,
                       std::string_view name, std::vector<std::string> events,
                       std::string_view speed, bool off_normally) {
  std::string log = SeparatorLine() + FirstLine(date, time, node, name, speed);
  // An event of exactly 64 characters is taken as a finished line with its own time; other lengths
  // go through EventLine with its default time.
  for (const std::string& event : events) log += event.size() == 64 ? event : EventLine(event);
  if (off_normally) log += EventLine("Off Normally", time);
  return log;
}

std::string LogPreamble() { return LogLine("Caller log of this node"); }

CallRecord MakeRecord(std::string_view name, int32_t login_time, int16_t calls, int16_t call_day) {
  CallRecord r;
  r.CallerName.Put(name);
  r.CallDay = call_day;
  r.LoginTime = login_time;
  r.Calls = calls;
  r.Baud.Put("14400");
  r.Security.Put("20");
  r.Flags.Put("...");
  return r;
}

std::string RecordsFile(const std::vector<CallRecord>& records) {
  std::string bytes;
  for (const CallRecord& r : records) {
    RecordBytes encoded = EncodeCallRecord(r);
    bytes.append(encoded.data(), encoded.size());
  }
  return bytes;
}

std::vector<CallRecord> ReadRecords(const std::string& path) {
  if (!PathExists(path)) return {};  // no database: no records
  std::string bytes = ReadFile(path);
  std::vector<CallRecord> records;
  // A partial record at the end is left out: the bytes of two and a half records give two.
  for (size_t at = 0; at + kCallRecordSize <= bytes.size(); at += kCallRecordSize) {
    records.push_back(DecodeCallRecord(bytes.data() + at));
  }
  return records;
}

// Values are placed by line: log 3, bulletin 4, header 5, exclusions 6, work directory 7, callers
// to list 9. An empty value still gets its line, or those after it would move up.
void WriteConfig(const std::string& path, const ConfigLines& c) {
  WriteFile(path, "TROVEX test\r\nline two\r\n" + c.caller_log + "\r\n" + c.bulletin + "\r\n" +
                      c.header + "\r\n" + c.exclusions + "\r\n" + c.work_directory +
                      "\r\nline eight\r\n" + c.callers_to_list + "\r\n");
}

std::vector<std::string> DirectoryEntries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Settings SettingsIn(const TempDir& dir, int16_t callers_to_list) {
  Settings s;
  s.CallerLogPath = dir.File("CALLER");
  s.BulletinPath = dir.File("BULLETIN");
  s.HeaderPath = dir.File("HEADER");
  // Looked up now, so a test that wants the header present must write it before this call.
  s.HeaderPresent = PathExists(s.HeaderPath);
  s.ExclusionListPath = dir.File("TCAN");
  s.WorkDirectory = dir.path() + "\\";
  s.DatabasePath = s.WorkDirectory + "QUILMA.DB";
  s.CallersToList = callers_to_list;
  s.ListAll = callers_to_list == 0;
  return s;
}

InstallationFiles::InstallationFiles() {
  Log(LogPreamble() + LoggedCall(kFixtureDay.short_date, "14:05", 3, "JOHN SMITH",
                                 {EventLine("Minutes Used  25", "14:30")}));
  WriteConfig(dir.File("TROVEX.CFG"), {.caller_log = dir.File("CALLER"),
                                       .bulletin = dir.File("BULLETIN"),
                                       .exclusions = dir.File("TCAN"),
                                       .work_directory = dir.path()});
}

std::vector<std::string> InstallationFiles::RecordedNames() const {
  std::vector<std::string> names;
  for (const CallRecord& r : ReadRecords(dir.File("QUILMA.DB"))) {
    names.emplace_back(TrimBlanks(r.CallerName.Text()));
  }
  return names;
}

std::string InstallationFiles::RecordedName() const {
  std::vector<std::string> names = RecordedNames();
  return names.empty() ? "" : names[0];
}

std::string RecordingConsole::Row(int row) const {
  std::string text;
  // No early exit: the last text shown on a row wins, and a row never written gives an empty
  // string.
  for (const Shown& s : shown) {
    if (s.row == row) text = s.text;
  }
  return text;
}

std::vector<int> RecordingConsole::Rows() const {
  std::vector<int> rows;
  for (const Shown& s : shown) {
    if (std::find(rows.begin(), rows.end(), s.row) == rows.end()) rows.push_back(s.row);
  }
  return rows;
}

// Child processes and the programs they start are the Linux test suite's; the Windows build
// tries its processes against each other in scripts/windows.
#ifndef _WIN32
Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& cwd, bool discard_stderr, int output) {
  int pipe_fds[2] = {-1, output};
  // O_CLOEXEC keeps both ends out of other programs started meanwhile, which would hold the pipe
  // open; the dup2 below gives the child a copy without the flag. With an output passed in there
  // is no pipe, and out_ becomes -1.
  if (output < 0 && pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  if (discard_stderr) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copy by now; if this one stayed open, ReadAll would never see the end. A
  // passed output stays the caller's to close.
  if (output < 0) close(pipe_fds[1]);
  out_ = pipe_fds[0];
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
}

Child::~Child() {
  // After Wait the system may give pid_ to another process, so only a child not yet waited for is
  // killed; waiting then clears its zombie.
  if (!waited_) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (out_ >= 0) close(out_);
}

void Child::Signal(int signal) {
  if (!waited_) kill(pid_, signal);
}

// Reads one byte at a time, so nothing past the newline is taken from a later ReadAll. The end of
// output also ends the line, so it looks like an empty one.
std::string Child::ReadLine() {
  std::string line;
  char c;
  while (read(out_, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// Blocks until all write ends are closed. Read a child with much output before Wait, or it stops
// on a full pipe and Wait never returns.
std::string Child::ReadAll() {
  std::string all;
  char buf[4096];
  ssize_t got;
  while ((got = read(out_, buf, sizeof buf)) > 0) all.append(buf, got);
  return all;
}

// The status is kept, since a second waitpid for the same child would fail. Death by a signal
// gives 128 plus its number: 137 for SIGKILL.
int Child::Wait() {
  if (!waited_) {
    waitpid(pid_, &status_, 0);
    waited_ = true;
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

std::string TrovexBinary() { return TROVEX_BIN; }
std::string FakeHostBinary() { return FAKE_HOST_BIN; }
std::string LockHolderBinary() { return LOCK_HOLDER_BIN; }
std::string RewriterBinary() { return REWRITER_BIN; }
std::string TrovexShowBinary() { return TROVEX_SHOW_BIN; }

// Returns only once the helper has printed "held", so the test goes on with the hold reported. A
// helper that ends without a word gives an empty line and so throws.
HeldFile::HeldFile(const std::string& path, const std::string& mode, int hold_ms)
    : child_({LockHolderBinary(), path, mode, std::to_string(hold_ms)}, {}) {
  if (child_.ReadLine() != "held") throw std::runtime_error("lock holder could not hold " + path);
}

#endif  // _WIN32

}  // namespace trovex::testing
