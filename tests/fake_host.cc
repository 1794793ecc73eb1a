// The host's command interpreter, for end-to-end tests: the parent process whose environment
// block TROVEX reads its node number from.
//
// Usage: fake_host [--set NAME=VALUE]... [--unset NAME]... [--rc FILE] [--hold] -- PROGRAM ARGS
// Its own environment is what the test started it with. The program gets that environment
// with the --set (replacing an entry of the same name) and --unset changes, so a test can give the
// parent and the child different ones. --rc writes the program's exit code to FILE; --hold then
// waits until killed, so a terminal keeps showing what the program left on it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  std::string rc_file;
  bool hold = false;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    std::string option = argv[i];
    if (option == "--set" && i + 1 < argc) {
      std::string entry = argv[++i];
      std::string prefix = entry.substr(0, entry.find('=') + 1);
      std::erase_if(env, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
      env.push_back(entry);
    } else if (option == "--unset" && i + 1 < argc) {
      std::string prefix = std::string(argv[++i]) + "=";
      std::erase_if(env, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    } else if (option == "--rc" && i + 1 < argc) {
      rc_file = argv[++i];
    } else if (option == "--hold") {
      hold = true;
    } else {
      return 2;
    }
  }
  if (i + 1 >= argc) return 2;
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    execve(argv[i + 1], argv + i + 1, envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!rc_file.empty()) {
    std::string tmp = rc_file + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      std::fprintf(f, "%d\n", code);
      std::fclose(f);
      std::rename(tmp.c_str(), rc_file.c_str());
    }
  }
  if (hold) {
    for (;;) pause();
  }
  return code;
}
