// Telnet on a socket the door owns: a codec without I/O.
//
// Output: byte 255 is doubled. Input: commands (IAC + verb + option, IAC +
// command byte, sub-negotiations up to IAC SE) are stripped, IAC IAC gives
// one 255, and option negotiations are answered. A sub-negotiation is never
// data: it is dropped whole up to its IAC SE, however long, up to
// kMaxSubnegotiation bytes; past them its client is taken to have lost its
// IAC SE, and what follows is data again.
// The decoder keeps its state across chunks, so a command may be split
// anywhere.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace doorkit::telnet {

inline constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                               kSb = 250, kNop = 241, kSe = 240;
/// Bytes after IAC SB (the option byte counts) before a sub-negotiation is
/// given up: far more than any option's report takes (NAWS, the one this
/// door accepts, 5 to 9; a terminal type some 40).
inline constexpr int kMaxSubnegotiation = 1024;
inline constexpr unsigned char kOptBinary = 0, kOptEcho = 1, kOptSga = 3, kOptTtype = 24,
                               kOptNaws = 31;

/// The bytes to send for `data`: every 255 doubled.
std::string Encode(std::string_view data);

/// Input side of one telnet connection, with the state of every option.
///
/// We offer ECHO, SGA and BINARY on our side and accept SGA, BINARY and NAWS
/// on the caller's side; every other option is refused. Answers follow the
/// Q method (RFC 1143) in a reduced form: a request that only confirms the
/// current state, or answers one of our own, is not answered, so the two
/// sides never loop.
class Decoder {
 public:
  /// The offers a BBS-style door sends at the start: IAC WILL ECHO, IAC WILL
  /// SGA, IAC DO SGA, IAC WILL BINARY, IAC DO BINARY. Marks them as asked.
  std::string StartNegotiation();

  /// Asks the caller's client for its window size: IAC DO NAWS, unless
  /// asked already. Its answer (a NAWS sub-negotiation) is kept.
  std::string AskWindowSize();

  /// Decodes `in`: the caller's data bytes are appended to `data`, the
  /// answers to send back to `replies`.
  void Decode(std::string_view in, std::string& data, std::string& replies);

  /// True when the option is in force on our side (we WILL).
  bool LocalEnabled(unsigned char option) const { return local_[option] == State::kYes; }

  /// The window size of the client's last NAWS report; 0 x 0 before one.
  int window_columns() const { return naws_columns_; }
  int window_rows() const { return naws_rows_; }
  /// True once the client has refused NAWS after we asked for it.
  bool window_size_refused() const { return naws_asked_ && remote_[kOptNaws] == State::kNo; }

 private:
  enum class State : uint8_t { kNo, kYes, kWantYes, kWantNo };
  enum class Phase : uint8_t { kData, kAfterIac, kVerb, kInSb, kInSbIac };

  void Take(unsigned char b, std::string& data, std::string& replies);
  void Negotiate(unsigned char verb, unsigned char option, std::string& replies);
  void EndSubnegotiation();

  Phase phase_ = Phase::kData;
  unsigned char verb_ = 0;
  int sb_length_ = 0;
  // The bytes of the sub-negotiation being read (IAC IAC as one 255), as
  // far as a NAWS report needs them.
  std::array<unsigned char, 5> sb_{};
  bool naws_asked_ = false;
  int naws_columns_ = 0;
  int naws_rows_ = 0;
  std::array<State, 256> local_{};
  std::array<State, 256> remote_{};
};

}  // namespace doorkit::telnet
