// The host's hang-up and end signals: SIGHUP and SIGTERM mark the carrier
// as lost on whatever line the door uses (pty, pipes or an inherited
// socket), so the call ends in order, with its log line and exit code 0.
#pragma once

namespace doorkit {

/// Installs the SIGHUP and SIGTERM handler (once, without SA_RESTART, so a
/// blocked wait returns) and ignores SIGPIPE.
void WatchHangUp();

/// True once SIGHUP or SIGTERM has come.
bool HungUp();

/// A descriptor that becomes readable once SIGHUP or SIGTERM has come (-1
/// before WatchHangUp): a wait that polls it beside its own cannot miss a
/// signal that comes between its look at HungUp and its poll.
int HangUpWakeFd();

}  // namespace doorkit
