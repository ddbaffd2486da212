// The places where the door writes over its screen files.
//
// Every screen file leaves these areas blank on the background the door's
// colours assume; the generator paints them from this table, the tests check
// the generated files against it, and the door's code takes its positions
// from here. A field covers `height` rows from `row`, `width` columns from
// `column` (1-based, 80 x 25 screen). The towns of the eight regional maps
// are listed separately: each town's drawing has its symbol at the marker
// position, on light grey.
#pragma once

#include <span>
#include <string_view>

namespace screens {

struct Field {
  std::string_view name;
  int row;
  int column;
  int width;
  int background;  // 0-7, the background the door writes on
  int height = 1;
};

struct ScreenFields {
  std::string_view screen;
  std::span<const Field> fields;
  /// The attribute and cursor position the file leaves behind (the door
  /// writes some texts in whatever colour the screen left).
  int end_attribute;
  int end_column;
  int end_row;
};

/// One town's marker on its map: the map number 1-8 and where "Ω" goes.
struct TownMark {
  int town;
  int map;
  int column;
  int row;
};

inline constexpr int kTownCount = 189;

// ---- menus -------------------------------------------------------------
inline constexpr Field kTitleFields[] = {
    {"bbsname", 20, 2, 78, 0},  // BBS name, centred on column 40
    {"version", 18, 35, 11, 0},
};
inline constexpr Field kMainFields[] = {
    {"games", 6, 17, 62, 7, 4},      // every game, 20 a row, then "■ "
    {"waiting", 10, 17, 62, 7, 5},   // games waiting, row 9 + player count
    {"mine", 15, 17, 62, 7, 3},      // the caller's games, rows 15 to 17
    {"finished", 17, 17, 62, 7, 2},  // finished games, rows 17 and 18
    {"number", 19, 45, 4, 7},        // ">" 45, digits 46-47, "<" 48
    {"message", 22, 11, 68, 7},
};
inline constexpr Field kHelpFields[] = {
    {"example", 22, 25, 36, 0},  // "Als Beispiel jetzt KARTE 8 - Bayern"
};
// Both player lists: name 4, best 33, worst 43, games 53, total 60, average 71
// (to column 78: an average of eight characters; the table's frame and its
// shadow stand in columns 79 and 80).
inline constexpr Field kTop10Fields[] = {
    {"total", 7, 4, 30, 7},
    {"first", 9, 4, 75, 7},
    {"others", 11, 4, 75, 7, 9},
    {"caller", 21, 4, 75, 7},
};
inline constexpr Field kBestlistFields[] = {
    {"mrx", 8, 7, 33, 7, 11},         // names 7, scores 33, rows 8 and 10-18
    {"detectives", 8, 44, 33, 7, 11},  // names 44, scores 70
    {"message", 20, 1, 79, 7, 2},     // "Datei ... nicht gefunden !!" at the cursor
};

// ---- game views ----------------------------------------------------------
inline constexpr Field kGamer1Fields[] = {
    {"move", 2, 69, 3, 7},
    {"day", 3, 68, 2, 7},
    {"month", 3, 71, 2, 7},
    {"year", 3, 74, 4, 7},
    {"hour", 4, 69, 2, 7},
    {"minute", 4, 72, 2, 7},
    {"names", 6, 20, 24, 7, 6},
    {"townnumbers", 6, 52, 3, 7, 6},
    {"townnames", 6, 58, 17, 7, 6},
    {"tickets", 13, 22, 3, 7, 4},
    {"dest1", 13, 51, 3, 7, 4},
    {"dest2", 13, 57, 3, 7, 4},
    {"dest3", 13, 63, 3, 7, 4},
    {"dest4", 13, 69, 3, 7, 4},
    {"dest5", 13, 75, 3, 7, 4},
    {"message", 17, 2, 77, 6},  // "Es sind erst", MAIL input, refusal; yellow on brown
};
inline constexpr Field kGamer2Fields[] = {
    {"move1", 7, 8, 5, 0},   {"move2", 9, 8, 5, 0},   {"move3", 11, 8, 5, 0},
    {"move4", 13, 8, 5, 0},  {"move5", 15, 8, 5, 0},  {"move6", 17, 8, 5, 0},
    {"move7", 19, 8, 5, 0},  {"move8", 21, 8, 5, 0},  {"move9", 7, 23, 5, 0},
    {"move10", 9, 23, 5, 0}, {"move11", 11, 23, 5, 0}, {"move12", 13, 23, 5, 0},
    {"move13", 15, 23, 5, 0}, {"move14", 17, 23, 5, 0}, {"move15", 19, 23, 5, 0},
    {"move16", 21, 23, 5, 0}, {"move17", 7, 38, 5, 0},  {"move18", 9, 38, 5, 0},
    {"move19", 11, 38, 5, 0}, {"move20", 13, 38, 5, 0}, {"move21", 15, 38, 5, 0},
    {"move22", 17, 38, 5, 0}, {"move23", 19, 38, 5, 0}, {"move24", 21, 38, 5, 0},
    {"reveal3", 10, 56, 17, 7, 2},  {"reveal8", 12, 56, 17, 7, 2},
    {"reveal13", 14, 56, 17, 7, 2}, {"reveal18", 16, 56, 17, 7, 2},
    {"reveal23", 18, 56, 17, 7, 2}, {"reveal25", 20, 56, 17, 7, 2},
    {"mrxtickets", 3, 70, 3, 7, 4},
};
inline constexpr Field kEndgameFields[] = {
    {"game", 2, 70, 3, 7},
    {"ticket1", 8, 6, 5, 0, 12},      // moves 1-12, rows 8-19
    {"number1", 8, 14, 3, 7, 12},
    {"name1", 8, 19, 17, 7, 12},
    {"ticket13", 7, 46, 5, 0, 13},    // moves 13-25, rows 7-19
    {"number13", 7, 54, 3, 7, 13},
    {"name13", 7, 59, 17, 7, 13},
};
inline constexpr Field kPointsFields[] = {
    {"game", 6, 21, 3, 7},     {"move", 6, 39, 3, 7},
    {"name1", 9, 29, 24, 7},   {"score1", 9, 62, 6, 7},
    {"name2", 11, 29, 24, 7},  {"score2", 11, 62, 6, 7},
    {"name3", 13, 29, 24, 7},  {"score3", 13, 62, 6, 7},
    {"name4", 15, 29, 24, 7},  {"score4", 15, 62, 6, 7},
    {"name5", 17, 29, 24, 7},  {"score5", 17, 62, 6, 7},
    {"name6", 19, 29, 24, 7},  {"score6", 19, 62, 6, 7},
};
inline constexpr Field kRbueroFields[] = {
    {"destinations", 6, 38, 28, 0, 5},  // "[   ] [" 38, 20 dots 45, "]" 65
    {"destination", 14, 39, 3, 0},       // the town number typed
    {"surrender", 14, 62, 1, 0},         // J/N
    {"message", 18, 3, 76, 0},
    {"offer", 2, 71, 8, 0, 13},          // the escape offer, rows 2-14
    {"caught", 20, 23, 22, 7},           // "Sie haben MR.X gefasst"
    // "ZIEL GECHECKT " at the cursor: after an emptied surrender answer, or
    // after the cleared message line (column 79, wrapping into row 19).
    {"checked_answer", 14, 62, 14, 0},
    {"checked", 18, 79, 2, 0},
    {"checked_wrapped", 19, 1, 14, 0},
};
// The vehicle animations end with the capture line's place free.
inline constexpr Field kAnimationFields[] = {
    {"caught", 20, 23, 22, 7},
};
inline constexpr Field kUmtauschFields[] = {
    {"message", 16, 5, 40, 1},
};
inline constexpr Field kGameoverFields[] = {
    {"hint", 18, 19, 43, 4},  // "Infos im Fahrtenbuch !! - oder Zugfolge (Z)"
};
inline constexpr Field kLogkopfFields[] = {
    {"text", 6, 1, 79, 0, 18},
};
inline constexpr Field kNotkopfFields[] = {
    {"text", 6, 5, 72, 7, 18},
};
inline constexpr Field kGamblerFields[] = {
    {"reel1", 3, 36, 4, 0, 3}, {"reel2", 3, 45, 4, 0, 3}, {"reel3", 3, 54, 4, 0, 3},
    {"reel4", 3, 63, 4, 0, 3}, {"reel5", 3, 72, 4, 0, 3},
    {"stop1", 8, 35, 6, 7},    {"stop2", 8, 44, 6, 7},    {"stop3", 8, 53, 6, 7},
    {"stop4", 8, 62, 6, 7},    {"stop5", 8, 71, 6, 7},
    {"win", 15, 1, 54, 0, 5},  // the win animation: five lines of 12 blanks and 42 cells
    {"checking", 18, 35, 8, 0},
    {"message", 22, 2, 77, 0},
};

inline constexpr std::span<const Field> kNone{};

/// Every screen the door shows, with its fields and the state it leaves.
inline constexpr ScreenFields kScreens[] = {
    {"title", kTitleFields, 0x0E, 1, 24},
    {"intro", kNone, 0x03, 1, 24},
    {"main", kMainFields, 0x70, 1, 24},
    {"sysnote", kNone, 0x03, 1, 24},
    {"top10det", kTop10Fields, 0x70, 1, 24},
    {"top10mys", kTop10Fields, 0x70, 1, 24},
    {"help", kHelpFields, 0x0E, 1, 24},
    {"onhelp1", kNone, 0x03, 1, 24},
    {"onhelp2", kNone, 0x03, 1, 24},
    {"onhelp3", kNone, 0x03, 1, 24},
    {"onhelp4", kNone, 0x03, 1, 24},
    {"onhelp5", kNone, 0x03, 1, 24},
    {"karte1", kNone, 0x70, 1, 25},
    {"karte2", kNone, 0x70, 1, 25},
    {"karte3", kNone, 0x70, 1, 25},
    {"karte4", kNone, 0x70, 1, 25},
    {"karte5", kNone, 0x70, 1, 25},
    {"karte6", kNone, 0x70, 1, 25},
    {"karte7", kNone, 0x70, 1, 25},
    {"karte8", kNone, 0x70, 1, 25},
    {"gamer1", kGamer1Fields, 0x70, 1, 25},
    {"gamer2", kGamer2Fields, 0x70, 1, 25},
    {"flugplan", kNone, 0x03, 1, 25},
    {"points", kPointsFields, 0x70, 1, 25},
    {"atlas0", kNone, 0x03, 1, 25},
    {"atlas1", kNone, 0x03, 1, 25},
    {"atlas2", kNone, 0x03, 1, 25},
    {"atlas3", kNone, 0x03, 1, 25},
    {"atlas4", kNone, 0x03, 1, 25},
    {"atlas5", kNone, 0x03, 1, 25},
    {"atlas6", kNone, 0x03, 1, 25},
    {"atlas7", kNone, 0x03, 1, 25},
    {"atlas8", kNone, 0x03, 1, 25},
    {"endgame", kEndgameFields, 0x70, 1, 25},
    {"rbuero", kRbueroFields, 0x0E, 1, 25},
    {"flugani", kAnimationFields, 0x0E, 1, 24},
    {"zugani", kAnimationFields, 0x0E, 1, 24},
    {"busani", kAnimationFields, 0x0E, 1, 24},
    {"shipani", kAnimationFields, 0x0E, 1, 24},
    {"umtausch", kUmtauschFields, 0x1E, 5, 16},
    {"gefangen", kNone, 0x03, 1, 24},
    {"knast", kNone, 0x03, 1, 24},
    {"GEWONNEN", kNone, 0x03, 1, 24},
    {"AUFGEBEN", kNone, 0x03, 1, 24},
    {"gameover", kGameoverFields, 0x4F, 1, 24},
    {"logkopf", kLogkopfFields, 0x02, 1, 6},
    {"notkopf", kNotkopfFields, 0x78, 5, 6},
    {"gambler", kGamblerFields, 0x0E, 1, 24},
    {"bestlist", kBestlistFields, 0x70, 1, 20},
    // The league's pages (only where a league is configured), laid out as
    // the best lists.
    {"liga", kBestlistFields, 0x70, 1, 20},
    {"ligabest", kBestlistFields, 0x70, 1, 20},
};

/// The screen's entry, or nullptr for a name that is no screen (exact case).
const ScreenFields* FindScreen(std::string_view screen);
/// A field of a screen by name, or nullptr.
const Field* FindField(std::string_view screen, std::string_view field);
/// True if the cell lies inside the field.
constexpr bool Contains(const Field& f, int column, int row) {
  return row >= f.row && row < f.row + f.height && column >= f.column &&
         column < f.column + f.width;
}

/// Field `field` of screen `screen` (exact names), found while compiling: a
/// screen or field that is not in the table fails the build.
consteval const Field& ScreenField(std::string_view screen, std::string_view field) {
  for (const auto& s : kScreens)
    if (s.screen == screen)
      for (const auto& f : s.fields)
        if (f.name == field) return f;
  throw "no such field in screens::kScreens";
}

/// The field's last row and last column.
constexpr int LastRow(const Field& f) { return f.row + f.height - 1; }
constexpr int LastColumn(const Field& f) { return f.column + f.width - 1; }

/// Marker positions of all towns, index town − 1.
extern const TownMark kTownMarks[kTownCount];
/// The map (1-8) that holds a town, 0 for a number outside 1-189.
int MapOfTown(int town);
/// First and last town of map 1-8.
int FirstTownOfMap(int map);
int LastTownOfMap(int map);

}  // namespace screens
