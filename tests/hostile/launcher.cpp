// Starts a program in a process made the way a careless or hostile launcher makes one, then
// becomes it (exec), so that the caller's process is the program's.
//
//   hostile_launch [--close FD]... [--ignore SIGNAL]... [--nofile N] [--address-space BYTES]
//                  [--argv0 TEXT | --no-arguments] -- PROGRAM
//
// --close leaves a standard descriptor closed; --ignore hands a signal (TERM, INT, HUP) down
// as ignored, as nohup and a shell's background jobs do; --nofile and --address-space set
// the soft and hard limits; --argv0 gives the program another argv[0], and --no-arguments
// none at all. Exit code 2 for a wrong command line, 127 when the program cannot be run.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "hostile_launch: %s\n", why);
  std::exit(2);
}

int signalNamed(const std::string& name) {
  if (name == "TERM") return SIGTERM;
  if (name == "INT") return SIGINT;
  if (name == "HUP") return SIGHUP;
  usage("unknown signal");
}

void limit(int resource, const char* value) {
  const rlim_t n = std::strtoull(value, nullptr, 0);
  const rlimit both{n, n};
  if (setrlimit(resource, &both) != 0) usage("the limit was refused");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> closed;
  std::vector<int> ignored;
  const char* nofile = nullptr;
  const char* addressSpace = nullptr;
  std::string argv0;
  bool argv0Given = false;
  bool noArguments = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc && option != "--no-arguments") usage("an option without its value");
    if (option == "--close") {
      closed.push_back(std::atoi(argv[++i]));
    } else if (option == "--ignore") {
      ignored.push_back(signalNamed(argv[++i]));
    } else if (option == "--nofile") {
      nofile = argv[++i];
    } else if (option == "--address-space") {
      addressSpace = argv[++i];
    } else if (option == "--argv0") {
      argv0 = argv[++i];
      argv0Given = true;
    } else if (option == "--no-arguments") {
      noArguments = true;
    } else {
      usage("unknown option");
    }
  }
  if (i >= argc) usage("no program");
  const char* program = argv[i];

  for (int s : ignored) std::signal(s, SIG_IGN);
  // Limits last but the descriptors: they may leave too little for anything else.
  if (nofile != nullptr) limit(RLIMIT_NOFILE, nofile);
  if (addressSpace != nullptr) limit(RLIMIT_AS, addressSpace);
  for (int fd : closed) close(fd);

  std::string name = argv0Given ? argv0 : std::string(program);
  char* arguments[] = {name.data(), nullptr};
  char* none[] = {nullptr};
  execve(program, noArguments ? none : arguments, environ);
  // Standard error may be closed; the exit code says it all.
  return 127;
}
