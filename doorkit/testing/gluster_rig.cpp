/*
 * Brings up a GlusterFS rig with two client mounts by running an external script, and lets a test
 * disturb it. Start() turns the script's KEY=value output into the object's fields; later calls
 * pass the same directory back to the script or signal the client processes directly. A killed
 * client's pid stays stored until Remount() replaces it. Destroying the object takes the rig down.
 */
#include "doorkit/testing/gluster_rig.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace doorkit::testing {
namespace {

/// Runs the rig script; its stdout in `*out`, its exit code returned.
int RunScript(const std::string& args, std::string* out) {
  // popen hands this to a shell, which is why callers can put redirections into `args`.
  const std::string command = "RIG_OWNER=" + std::to_string(::getpid()) + " " + VEMO_RIG_SCRIPT + " " + args;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  std::size_t n = 0;
  // Reads to the end even when `out` is null, so the script never blocks on a full pipe.
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    if (out != nullptr) out->append(buffer, n);
  const int status = ::pclose(pipe);
  // -1 lies outside the range of exit codes, so a script ended by a signal is not taken for one
  // that exited.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::unique_ptr<GlusterRig> GlusterRig::Start(std::string* why_not) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vemo-gl-XXXXXX").string();
  // mkdtemp replaces the X's in place; `pattern` is the real, unique path from here on.
  if (::mkdtemp(pattern.data()) == nullptr) {
    *why_not = "cannot make a temporary directory";
    return nullptr;
  }
  // The script makes the directory itself (and refuses one that exists).
  std::filesystem::remove(pattern);
  const auto began = std::chrono::steady_clock::now();
  std::string out;
  const int code = RunScript("up " + pattern, &out);
  // Kept apart from other failures, so that `why_not` tells a machine without a rig from a rig
  // that broke while starting.
  if (code == 77) {
    *why_not = "no GlusterFS rig on this machine: " + out.substr(out.find(':') + 2);
    while (!why_not->empty() && why_not->back() == '\n') why_not->pop_back();
    return nullptr;
  }
  std::map<std::string, std::string> values;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (const auto eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  // A missing key reads as "", so an exit code of 0 without a first mount counts as failure too.
  // "down" then clears what was half built.
  if (code != 0 || values["RIG_MOUNT_A"].empty()) {
    RunScript("down " + pattern + " >/dev/null 2>&1", nullptr);
    *why_not = "the GlusterFS rig failed to start (exit " + std::to_string(code) + ")";
    return nullptr;
  }
  std::unique_ptr<GlusterRig> rig(new GlusterRig);
  rig->dir_ = pattern;
  rig->mount_a_ = values["RIG_MOUNT_A"];
  rig->mount_b_ = values["RIG_MOUNT_B"];
  // atoi gives 0 for a missing pid, which the methods below treat as no client.
  rig->client_a_ = std::atoi(values["RIG_CLIENT_A"].c_str());
  rig->client_b_ = std::atoi(values["RIG_CLIENT_B"].c_str());
  rig->server_calls_ = values["RIG_SERVER_CALLS"];
  rig->start_seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("GlusterFS rig up in %.1f s: %s, %s\n", rig->start_seconds_, rig->mount_a_.c_str(), rig->mount_b_.c_str());
  return rig;
}

GlusterRig::~GlusterRig() {
  std::string out;
  if (RunScript("down " + dir_ + " 2>&1", &out) != 0) std::fprintf(stderr, "GlusterFS rig teardown: %s\n", out.c_str());
}

void GlusterRig::KillClient(char which) {
  const pid_t pid = which == 'a' ? client_a_ : client_b_;
  // The check matters: kill with pid 0 would hit the test's own process group.
  if (pid > 0) ::kill(pid, SIGKILL);
}

bool GlusterRig::Remount(char which) {
  std::string out;
  if (RunScript("remount " + dir_ + " " + std::string(1, which), &out) != 0) return false;
  // "KEY=4711" gives 4711; without a '=', npos + 1 wraps to 0 and the whole output is parsed.
  const pid_t pid = std::atoi(out.substr(out.find('=') + 1).c_str());
  (which == 'a' ? client_a_ : client_b_) = pid;
  return pid > 0;
}

long long GlusterRig::ServerCalls() const {
  if (server_calls_.empty()) return -1;
  std::ifstream in(server_calls_);
  // Stays -1 if the file cannot be opened or is empty.
  long long calls = -1;
  in >> calls;
  return calls;
}

bool GlusterRig::SetDelay(int ms, int jitter_ms) {
  return RunScript("delay " + dir_ + " " + std::to_string(ms) + " " + std::to_string(jitter_ms), nullptr) == 0;
}

bool GlusterRig::ClientRuns(char which) const {
  const pid_t pid = which == 'a' ? client_a_ : client_b_;
  // Signal 0 delivers nothing; it only checks that the process exists and may be signalled.
  return pid > 0 && ::kill(pid, 0) == 0;
}

}  // namespace doorkit::testing
