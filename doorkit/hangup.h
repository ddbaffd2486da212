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

}  // namespace doorkit
