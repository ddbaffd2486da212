// A GlusterFS server for one test, its volume mounted twice over FUSE as
// two machines (doorkit/testing/gluster_rig.sh does the work): the server
// and both clients in a network namespace of their own, every file of it
// in one temporary directory, all of it gone when the object goes.
//
//     std::string why;
//     rig_ = GlusterRig::Start(&why);
//     if (!rig_) GTEST_SKIP() << why;
//     ... rig_->mount_a(), rig_->mount_b() ...
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace doorkit::testing {

class GlusterRig {
 public:
  /// Starts the server and mounts the volume twice. Returns nullptr with
  /// the reason in `*why_not` where this machine cannot (no root, no FUSE,
  /// no network namespaces, the packages missing) or the start failed (then
  /// the reason says "failed").
  static std::unique_ptr<GlusterRig> Start(std::string* why_not);
  ~GlusterRig();  // unmounts, stops every process of the rig, removes it all
  GlusterRig(const GlusterRig&) = delete;
  GlusterRig& operator=(const GlusterRig&) = delete;

  /// The two machines' views of the volume (empty at first).
  const std::string& mount_a() const { return mount_a_; }
  const std::string& mount_b() const { return mount_b_; }
  /// Seconds the start took.
  double start_seconds() const { return start_seconds_; }
  /// SIGKILL the FUSE client of mount 'a' or 'b', as when its machine
  /// dies: the server drops its locks once it sees the connection go.
  void KillClient(char which);
  /// Mounts 'a' or 'b' again with a new client (after KillClient).
  bool Remount(char which);
  /// Whether the FUSE client of mount 'a' or 'b' still runs.
  bool ClientRuns(char which) const;
  /// The calls both clients have sent the server so far (each a round trip
  /// on the network), where the rig was started with RIG_DELAY in the
  /// environment (a delaying hop between the clients and the server,
  /// gluster_rig.sh); -1 without it.
  long long ServerCalls() const;
  /// A new delay for that hop: `ms` one way, give or take `jitter_ms`.
  bool SetDelay(int ms, int jitter_ms);

 private:
  GlusterRig() = default;
  std::string dir_, mount_a_, mount_b_, server_calls_;
  pid_t client_a_ = -1, client_b_ = -1;
  double start_seconds_ = 0;
};

}  // namespace doorkit::testing
