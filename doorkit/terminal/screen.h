// The local screen: an 80x25 model of what the caller's terminal shows.
//
// Every byte sent to the caller is fed through this model, which interprets
// it as an ANSI-BBS terminal does (and AVATAR level 0/0+ once enabled). The
// kit reads the terminal's state from it (cursor, colour) to send only codes
// that change something, RepaintScreen redraws from it, local mode renders
// it, and tests read the caller's screen from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace doorkit {

struct Cell {
  unsigned char ch = ' ';
  unsigned char attr = 7;  // PC attribute: fg bits 0-3, bg bits 4-6, blink bit 7
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  Screen();

  /// Interprets terminal bytes (CP437 text, ANSI, AVATAR when enabled).
  void Feed(std::string_view bytes);
  /// Turns interpretation of AVATAR codes on or off. Off: 0x16 and 0x19 are
  /// plain characters (0x0C still clears, as on BBS terminals).
  void SetAvatar(bool on);
  bool avatar() const { return avatar_; }
  /// Back to a blank screen in light grey on black, cursor home, no code
  /// pending (the AVATAR setting, the height and the bell count stay).
  void Reset();
  /// The model of a terminal with fewer rows (1-25): its codes scroll at,
  /// clear and move to no further than row `rows`; the cells below stay
  /// blank.
  void SetRows(int rows);
  int rows() const { return rows_; }
  /// Puts a cell and the cursor where they are to be, as no code would
  /// (for models made from other models).
  void SetCell(int column, int row, Cell cell);
  void SetCursor(int column, int row);

  /// 1-based column and row; out-of-range positions give a blank cell.
  const Cell& At(int column, int row) const;
  int column() const { return column_; }
  int row() const { return row_; }
  unsigned char attribute() const { return attr_; }
  /// True while an escape or AVATAR sequence is only partly received.
  bool InSequence() const { return state_ != 0; }

  /// `length` characters of `row` from `column` (CP437 bytes).
  std::string Text(int row, int column, int length) const;
  /// The whole row, 80 characters.
  std::string RowText(int row) const;
  /// The screen as 25 lines of UTF-8, trailing blanks cut (for test messages).
  std::string Dump() const;

  /// Counts bells received (for tests).
  int bells() const { return bells_; }

  /// ANSI bytes that make a fresh Screen (or the caller's terminal) show
  /// this screen: cells, cursor and attribute.
  std::string AnsiImage() const;
  /// The same in AVATAR codes, for a Screen with AVATAR on.
  std::string AvatarImage() const;

 private:
  // Implementation state; see screen.cpp for the parser table.
  static constexpr int kMaxParams = 16;
  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  int column_ = 1;
  int row_ = 1;
  int rows_ = kRows;
  unsigned char attr_ = 7;
  int saved_column_ = 1;
  int saved_row_ = 1;
  bool avatar_ = false;
  bool insert_ = false;          // AVATAR insert mode
  int state_ = 0;                // parser state; 0 is ground
  std::array<uint16_t, kMaxParams> params_{};  // ANSI parameters, capped
  int nparams_ = 0;              // parameters begun (kMaxParams + 1: overflow)
  unsigned char command_ = 0;    // AVATAR command awaiting its arguments
  unsigned char args_[8] = {};
  int nargs_ = 0;
  std::string pattern_;          // AVATAR pattern being received
  int pattern_length_ = 0;
  int repeat_depth_ = 0;         // pattern repeats in progress
  int bells_ = 0;
  friend class ScreenParser;
};

}  // namespace doorkit
