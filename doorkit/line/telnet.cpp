// Telnet codec (RFC 854, 855, 1143 in reduced form).
//
// Input phases: data; after IAC; after a verb (WILL/WONT/DO/DONT) waiting for
// the option byte; inside a sub-negotiation; after IAC inside one. Inside a
// sub-negotiation IAC IAC is an escaped 255 and IAC SE ends it; IAC followed
// by any other byte ends it as well and that byte is read as a command, and
// one longer than kMaxSubnegotiation is given up with the byte that passes
// the cap read as data: a client that never sends SE cannot swallow the rest
// of the call.
#include "doorkit/line/telnet.h"

namespace doorkit::telnet {
namespace {

bool WeOffer(unsigned char option) {
  return option == kOptEcho || option == kOptSga || option == kOptBinary;
}

bool WeAccept(unsigned char option) {
  return option == kOptSga || option == kOptBinary || option == kOptNaws;
}

void Reply(std::string& replies, unsigned char verb, unsigned char option) {
  replies.push_back(static_cast<char>(kIac));
  replies.push_back(static_cast<char>(verb));
  replies.push_back(static_cast<char>(option));
}

}  // namespace

std::string Encode(std::string_view data) {
  std::string out;
  out.reserve(data.size() + 8);
  for (char c : data) {
    out.push_back(c);
    if (static_cast<unsigned char>(c) == kIac) out.push_back(c);
  }
  return out;
}

std::string Decoder::StartNegotiation() {
  std::string out;
  for (auto [verb, option] : {std::pair{kWill, kOptEcho}, {kWill, kOptSga}, {kDo, kOptSga},
                              {kWill, kOptBinary}, {kDo, kOptBinary}}) {
    auto& table = verb == kWill ? local_ : remote_;
    if (table[option] == State::kYes || table[option] == State::kWantYes) continue;
    table[option] = State::kWantYes;
    Reply(out, verb, option);
  }
  return out;
}

std::string Decoder::AskWindowSize() {
  std::string out;
  naws_asked_ = true;
  State& state = remote_[kOptNaws];
  if (state == State::kYes || state == State::kWantYes) return out;
  state = State::kWantYes;
  Reply(out, kDo, kOptNaws);
  return out;
}

void Decoder::EndSubnegotiation() {
  // NAWS: option, width (two bytes, high first), height (two bytes).
  if (sb_length_ == 5 && sb_[0] == kOptNaws) {
    naws_columns_ = sb_[1] << 8 | sb_[2];
    naws_rows_ = sb_[3] << 8 | sb_[4];
  }
}

void Decoder::Negotiate(unsigned char verb, unsigned char option, std::string& replies) {
  // WILL/WONT speak of the caller's side, DO/DONT of ours.
  const bool remote_side = verb == kWill || verb == kWont;
  const bool enable = verb == kWill || verb == kDo;
  State& state = remote_side ? remote_[option] : local_[option];
  const unsigned char yes = remote_side ? kDo : kWill;
  const unsigned char no = remote_side ? kDont : kWont;

  if (enable) {
    switch (state) {
      case State::kYes:
        break;
      case State::kWantYes:
        state = State::kYes;
        break;
      case State::kWantNo:
        state = State::kNo;  // they refused our withdrawal; it stays off
        break;
      case State::kNo:
        if (remote_side ? WeAccept(option) : WeOffer(option)) {
          state = State::kYes;
          Reply(replies, yes, option);
        } else {
          Reply(replies, no, option);
        }
        break;
    }
  } else {
    switch (state) {
      case State::kNo:
        break;
      case State::kYes:
        state = State::kNo;
        Reply(replies, no, option);
        break;
      case State::kWantYes:
      case State::kWantNo:
        state = State::kNo;
        break;
    }
  }
}

void Decoder::Decode(std::string_view in, std::string& data, std::string& replies) {
  for (char ch : in) Take(static_cast<unsigned char>(ch), data, replies);
}

void Decoder::Take(unsigned char b, std::string& data, std::string& replies) {
  switch (phase_) {
    case Phase::kData:
      if (b == kIac) phase_ = Phase::kAfterIac;
      else data.push_back(static_cast<char>(b));
      return;
    case Phase::kInSbIac:
      if (b == kSe) {
        EndSubnegotiation();
        phase_ = Phase::kData;
        return;
      }
      if (b == kIac) {
        if (sb_length_ < static_cast<int>(sb_.size())) sb_[static_cast<size_t>(sb_length_)] = b;
        ++sb_length_;
        phase_ = Phase::kInSb;
        return;
      }
      [[fallthrough]];
    case Phase::kAfterIac:
      if (b == kIac) {
        data.push_back(static_cast<char>(b));
        phase_ = Phase::kData;
      } else if (b >= kWill) {
        verb_ = b;
        phase_ = Phase::kVerb;
      } else if (b == kSb) {
        sb_length_ = 0;
        phase_ = Phase::kInSb;
      } else {
        phase_ = Phase::kData;  // NOP, GA, AYT, SE out of place, ...: stripped
      }
      return;
    case Phase::kVerb:
      Negotiate(verb_, b, replies);
      phase_ = Phase::kData;
      return;
    case Phase::kInSb:
      if (sb_length_ >= kMaxSubnegotiation) {  // endless: given up, this byte is data
        phase_ = Phase::kData;
        Take(b, data, replies);
        return;
      }
      if (b == kIac) {
        phase_ = Phase::kInSbIac;
        return;
      }
      if (sb_length_ < static_cast<int>(sb_.size())) sb_[static_cast<size_t>(sb_length_)] = b;
      ++sb_length_;
      return;
  }
}

}  // namespace doorkit::telnet
