// The kit's wait signal: a seam for tests that drive a program of the door
// from outside, as a caller or a sysop would, and must know when it waits.
//
// When the environment names a file descriptor in DOORKIT_WAIT_FD, the kit
// takes it (close-on-exec, and the variable removed, so no program started
// later inherits it) and writes one line to it
//
//     K <received> <sent>\n   it is about to block waiting for a key: its key
//                             queue and decoder are empty and everything it
//                             wrote has gone on the line
//     P <received> <sent>\n   it starts a pause (also when pauses are off)
//     L <received> <sent>\n   it is about to block on a shared file's lock
//                             that another process holds
//     E <received> <sent>\n   it ends (at exit: everything is sent)
//
// <received> and <sent> count the raw bytes of the caller's line (the
// sysop's console for the utilities) since the program started: what it
// read and what it wrote at the lowest level, telnet commands and doubled
// 255s included. A test that has sent `received` bytes knows that the
// program has read every key it typed; once it has read `sent` bytes, it
// sees the screen the program meant at that moment. Nothing depends on
// timing. Without the variable, no record is written and nothing changes.
//
// The records can only help a test: the descriptor must be a pipe's write
// end of its own (never standard input, output or errors, under any
// number, nor a terminal or a socket, such as the caller's line), or it is
// left alone and no record is written. Records are written without
// blocking: one that does not fit into the pipe is dropped. A refusal and
// the first dropped record are noted in the kit's log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace doorkit::wait_signal {

/// Takes the descriptor named by DOORKIT_WAIT_FD, once per process (later
/// calls do nothing); E goes to it when the program exits. `log_path`: the
/// kit's log, for the notes (empty: none).
void Start(const std::string& log_path);

/// Bytes read from and written to the caller's line.
void CountReceived(std::size_t bytes);
void CountSent(std::size_t bytes);
uint64_t Received();
uint64_t Sent();

/// While armed, each blocking wait of the line for input writes K first
/// (the Door arms it while it waits for a key with nothing decoded).
void ArmKeyWait(bool armed);
/// Called by the line's receive loop before it blocks.
void BeforeBlockingReceive();

/// The other records.
void Pause();
void LockWait();

}  // namespace doorkit::wait_signal
