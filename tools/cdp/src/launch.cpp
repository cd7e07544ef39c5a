// Starting the browser: its own process group (so every helper process it forks
// dies with it), a private profile, output to a log, and the debugging port it
// chose read from the profile.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "connection.hpp"
#include "process.hpp"

extern char **environ;

namespace cdp {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

Browser::Process::~Process() {
  if (pid > 0) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  // A helper process of the group may still be closing files in the folder: try
  // a few times.
  for (int attempt = 0; attempt < 20 && !work.empty(); ++attempt) {
    std::error_code ec;
    fs::remove_all(work, ec);
    if (!ec && !fs::exists(work, ec))
      break;
    std::this_thread::sleep_for(Millis{50});
  }
}

namespace {

std::string read_text(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Result<pid_t> spawn(const std::vector<std::string> &arguments,
                    const fs::path &log) {
  std::vector<char *> argv;
  for (const auto &a : arguments)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&files);
  ::posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&files, 1, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::posix_spawn_file_actions_adddup2(&files, 1, 2);
  ::posix_spawnattr_init(&attributes);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int error =
      ::posix_spawnp(&pid, argv[0], &files, &attributes, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&files);
  ::posix_spawnattr_destroy(&attributes);
  if (error != 0)
    return std::unexpected("cannot start " + arguments[0] + ": " +
                           std::strerror(error));
  return pid;
}

} // namespace

Result<Browser> Browser::launch(LaunchOptions options) {
  auto process = std::make_unique<Process>();
  std::string pattern =
      (fs::temp_directory_path() / "cdp-browser-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return std::unexpected(std::string("cannot make a temporary folder: ") +
                           std::strerror(errno));
  process->work = pattern;
  process->log = process->work / "browser.log";
  process->profile = options.user_data_dir.empty() ? process->work / "profile"
                                                   : options.user_data_dir;
  std::error_code ec;
  fs::create_directories(process->profile, ec);
  // A kept profile holds the port file of the browser before; only a fresh one
  // counts.
  const fs::path port_file = process->profile / "DevToolsActivePort";
  fs::remove(port_file, ec);

  std::vector<std::string> arguments{
      options.program, "--headless=new", "--no-sandbox",
      "--remote-debugging-port=0",
      "--user-data-dir=" + process->profile.string(), "--no-first-run",
      "--no-default-browser-check", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--mute-audio",
      // No crash handler: it leaves the process group and outlives the browser.
      "--disable-breakpad", "--disable-crash-reporter"};
  arguments.insert(arguments.end(), options.extra_arguments.begin(),
                   options.extra_arguments.end());
  arguments.push_back("about:blank");
  auto pid = spawn(arguments, process->log);
  if (!pid)
    return std::unexpected(pid.error());
  process->pid = *pid;

  // The port file: the port on its first line, the browser's WebSocket path on
  // its second.
  const auto deadline = Clock::now() + options.start_timeout;
  unsigned short port = 0;
  std::string path;
  while (true) {
    std::istringstream lines(read_text(port_file));
    std::string first;
    if (std::getline(lines, first) && std::getline(lines, path) &&
        !path.empty()) {
      port = static_cast<unsigned short>(std::stoi(first));
      break;
    }
    int status = 0;
    if (::waitpid(process->pid, &status, WNOHANG) == process->pid) {
      process->pid = 0;
      return std::unexpected("the browser ended while starting:\n" +
                             read_text(process->log));
    }
    if (Clock::now() >= deadline)
      return std::unexpected("the browser named no debugging port in time:\n" +
                             read_text(process->log));
    std::this_thread::sleep_for(Millis{20});
  }

  const auto remaining = [&] {
    return std::max(
        Millis{1}, std::chrono::duration_cast<Millis>(deadline - Clock::now()));
  };
  auto connection = Connection::open(port, path, remaining());
  if (!connection)
    return std::unexpected(connection.error());
  auto target = (*connection)
                    ->call("Target.createTarget", {{"url", "about:blank"}}, {},
                           remaining());
  if (!target)
    return std::unexpected(target.error());
  auto attached =
      (*connection)
          ->call("Target.attachToTarget",
                 {{"targetId", (*target)["targetId"]}, {"flatten", true}}, {},
                 remaining());
  if (!attached)
    return std::unexpected(attached.error());
  Browser browser(std::move(process), std::move(*connection),
                  (*attached)["sessionId"].get<std::string>(),
                  options.command_timeout);
  for (const char *domain : {"Page.enable", "Runtime.enable"})
    if (auto enabled = browser.call(domain); !enabled)
      return std::unexpected(enabled.error());
  return browser;
}

} // namespace cdp
