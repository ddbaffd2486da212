// Fuzz target: the readers of the files a call starts with, on files of
// every kind a host or sysop may leave under their names. The input is
// written to the file the reader opens; its first byte chooses the reader
// (the node's configuration, the bulletin maker's, the kit's drop file as
// found in the directory and as named by -D, the door's DORINFO file) and
// the kind of file (a plain file, a FIFO whose writer writes the input and
// closes, a sparse file of 32 KiB to 256 KiB holding the input at its start,
// a directory, nothing).
//
// Checks: every reader gets exactly the bytes the file holds, and what it
// makes of them is what its parser makes of those bytes; the drop-file
// search takes plain files only. The shared reader (ReadWholeFile) reads at
// offsets, so a FIFO is a read error (doorkit::RuntimeError) there.
//
// The readers take plain files only, up to their kind's size: a FIFO (with
// or without a writer, or one that never stops) is refused unopened, a file
// over the size refused unread. VEMO_FUZZ_ALL_FILE_KINDS=0 leaves out the
// FIFO without a writer and the endless one.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "config/config.h"
#include "doorkit/kit/dropfile.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/fuzz_dir.h"
#include "frontend/call.h"
#include "frontend/door_startup.h"

using doorkit::testing::WriteBytes;

namespace {

enum class Kind { kPlain, kFifo, kSparse, kDirectory, kMissing, kFifoWithoutWriter, kEndless };

/// The writer of a FIFO: opens it once a reader has (never blocking on its
/// own), writes `bytes` (forever, when `endless`) and closes it.
class FifoWriter {
 public:
  FifoWriter(const std::string& path, std::string bytes, bool endless)
      : thread_([this, path, bytes = std::move(bytes), endless] { Run(path, bytes, endless); }) {}
  ~FifoWriter() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run(const std::string& path, const std::string& bytes, bool endless) {
    int fd = -1;
    while (!stop_ && (fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      if (errno != ENXIO) return;  // no reader yet: ENXIO
      std::this_thread::yield();
    }
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, 0);
    const std::string chunk = endless ? bytes + std::string(4096, 'x') : bytes;
    do {
      for (size_t done = 0; done < chunk.size();) {
        const ssize_t n = ::write(fd, chunk.data() + done, chunk.size() - done);
        if (n <= 0) {
          ::close(fd);
          return;  // the reader has gone
        }
        done += static_cast<size_t>(n);
      }
    } while (endless && !stop_);
    ::close(fd);
  }

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

/// Lays `bytes` down as `name` of the given kind; returns what the file holds.
std::string LayDown(const std::string& name, const std::string& bytes, Kind kind, size_t sparse_size,
                    std::unique_ptr<FifoWriter>& writer) {
  std::remove(name.c_str());  // what another reader's run left there
  switch (kind) {
    case Kind::kPlain:
      WriteBytes(name, bytes);
      return bytes;
    case Kind::kSparse: {
      WriteBytes(name, bytes);
      const size_t size = std::max(sparse_size, bytes.size());
      if (::truncate(name.c_str(), static_cast<off_t>(size)) != 0) std::abort();
      return bytes + std::string(size - bytes.size(), '\0');
    }
    case Kind::kFifo:
    case Kind::kFifoWithoutWriter:
    case Kind::kEndless:
      if (::mkfifo(name.c_str(), 0600) != 0) std::abort();
      if (kind != Kind::kFifoWithoutWriter) writer = std::make_unique<FifoWriter>(name, bytes, kind == Kind::kEndless);
      return bytes;
    case Kind::kDirectory:
      if (::mkdir(name.c_str(), 0700) != 0) std::abort();
      return {};
    case Kind::kMissing:
      return {};
  }
  return {};
}

bool SameConfig(const config::ConfigResult& a, const config::ConfigResult& b) {
  const config::Config &x = a.config, &y = b.config;
  return a.status == b.status && a.error_lines == b.error_lines && x.boxname == y.boxname &&
         x.sysopfirst == y.sysopfirst && x.sysoplast == y.sysoplast && x.dropfile == y.dropfile &&
         x.bbspath == y.bbspath && x.maxgames == y.maxgames && x.maxgamesplayer == y.maxgamesplayer &&
         x.maxinit == y.maxinit && x.countdown == y.countdown && x.bullpath == y.bullpath;
}

bool SameDropFile(const doorkit::KitDropFile& a, const doorkit::KitDropFile& b) {
  return a.kind == b.kind && a.comm_type == b.comm_type && a.handle == b.handle && a.ansi == b.ansi &&
         a.avatar == b.avatar && a.minutes_left == b.minutes_left && a.node == b.node && a.bbs_name == b.bbs_name &&
         a.caller_name == b.caller_name;
}

int Tidy(const std::string& name, Kind kind, std::unique_ptr<FifoWriter>& writer) {
  writer.reset();
  if (kind == Kind::kDirectory) ::rmdir(name.c_str());
  else std::remove(name.c_str());
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!doorkit::testing::InOwnTempDir("vemo-start-files-fuzz") || size < 1) return 0;
  static const bool all_kinds = [] {
    ::signal(SIGPIPE, SIG_IGN);  // a FIFO's reader that stops early
    const char* v = std::getenv("VEMO_FUZZ_ALL_FILE_KINDS");
    return v == nullptr || std::string(v) != "0";
  }();
  // The first byte: bits 0-1 the reader, bits 2-4 the kind, bits 5-6 the
  // sparse file's size (32 KiB << 0-3), bit 7 which drop file the kit finds.
  const int reader = data[0] & 3;
  static constexpr Kind kKinds[8] = {Kind::kPlain,     Kind::kFifo,    Kind::kSparse,           Kind::kPlain,
                                     Kind::kDirectory, Kind::kMissing, Kind::kFifoWithoutWriter, Kind::kEndless};
  Kind kind = kKinds[(data[0] >> 2) & 7];
  if (!all_kinds && (kind == Kind::kFifoWithoutWriter || kind == Kind::kEndless)) kind = Kind::kFifo;
  const size_t sparse_size = size_t{32 * 1024} << ((data[0] >> 5) & 3);
  const bool door32 = data[0] & 128;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  // What the reader of this name takes: a plain file up to its size.
  const size_t cap = reader <= 1 ? doorkit::kMaxConfigFileBytes : doorkit::kMaxDropFileBytes;
  auto readable_as = [&](size_t bytes) {
    return (kind == Kind::kPlain || kind == Kind::kSparse) && bytes <= cap;
  };

  std::string name;
  switch (reader) {
    case 0: name = "vemofang.cf1"; break;
    case 1: name = config::BullConfigPath(); break;
    case 2: name = door32 ? "door32.sys" : "dorinfo1.def"; break;
    default: name = "DORINFO1.DEF"; break;
  }
  std::unique_ptr<FifoWriter> writer;
  const std::string held = LayDown(name, input, kind, sparse_size, writer);
  const bool readable = readable_as(held.size());

  if (reader <= 1) {
    const config::ConfigResult read = config::ReadConfig(name);
    if (!readable) {
      if (read.status != config::ConfigStatus::kOpenFailed) std::abort();
    } else if (!SameConfig(read, config::ParseConfig(held, name))) {
      std::abort();
    }
  } else if (reader == 2) {
    // The kit: the drop file found in the directory (plain files only),
    // then the one -D names, read whatever it is.
    const auto found = doorkit::FindDropFile(".", 1);
    if (found.has_value() != (kind == Kind::kPlain || kind == Kind::kSparse)) std::abort();
    const auto kit_kind = door32 ? doorkit::KitDropFile::Kind::kDoor32 : doorkit::KitDropFile::Kind::kDorinfo;
    if (doorkit::DropFileKindFromName(name) != kit_kind) std::abort();
    const std::optional<std::string> contents = doorkit::ReadWholeFile(name, nullptr, doorkit::kMaxDropFileBytes);
    if (contents.has_value() != readable || (contents && *contents != held)) std::abort();
    if (contents && !SameDropFile(doorkit::ParseKitDropFile(*contents, kit_kind),
                                  doorkit::ParseKitDropFile(held, kit_kind)))
      std::abort();
  } else {
    // The door: the configuration names the DORINFO file beside it.
    WriteBytes("vemofang.cf1", "DROPFILE=DORINFO1.DEF\r\nMAXGAMES=9\r\n");
    doorkit::testing::DoorHarness h;
    frontend::Call call;
    try {
      frontend::ReadCallValues(h.door(), call);
    } catch (const doorkit::EndProgram&) {
      // No caller's name: the call ends before the menu.
    }
    const frontend::DropFileValues values = frontend::ParseDoorDropFile(held);
    const std::string expected = frontend::MakeCallerName(values.first_name, values.last_name);
    const bool named = readable && expected.find_first_not_of(' ') != std::string::npos;
    if (named != !call.caller_name.empty() || (named && call.caller_name != expected)) std::abort();
  }

  return Tidy(name, kind, writer);
}
