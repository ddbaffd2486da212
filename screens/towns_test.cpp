/*
 * Pins the town map's data and lookups against fixed values. Station lists and names are compared
 * with literal tables, while the tests over the whole map walk towns 1 to kTownCount and check
 * rules that hold for each destination list. The tests share no state and can run in any order;
 * they get their data from Destinations and TownName. A deliberate change to the map therefore
 * needs the matching literals here changed too, including the set of one-way connections.
 */
#include "screens/towns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "doorkit/terminal/cp437.h"

namespace screens {
namespace {

using doorkit::operator""_cp;

// The scan runs upwards, so the result is ascending and the literal lists it is compared with must
// be too.
std::vector<int> TownsWith(TicketKind kind) {
  std::vector<int> towns;
  for (int t = 1; t <= kTownCount; ++t)
    if (Destinations(t).HasStation(kind)) towns.push_back(t);
  return towns;
}

TEST(Towns, StationListsOfEachKind) {
  EXPECT_EQ(TownsWith(TicketKind::kPlane),
            (std::vector<int>{16, 47, 48, 64, 93, 94, 107, 128, 141, 163, 177}));
  EXPECT_EQ(TownsWith(TicketKind::kTrain),
            (std::vector<int>{4,   5,   7,   8,   11,  13,  14,  16,  22,  23,  24,  30,  32,  33,  41,
                              44,  47,  48,  53,  54,  57,  58,  64,  65,  67,  69,  73,  76,  81,  88,
                              92,  93,  94,  101, 107, 112, 113, 116, 118, 119, 121, 125, 128, 130, 132,
                              133, 137, 138, 140, 141, 142, 144, 145, 147, 151, 154, 155, 158, 163, 165,
                              166, 167, 170, 172, 175, 176, 177, 183, 187, 188, 189}));
  EXPECT_EQ(TownsWith(TicketKind::kTrain).size(), 71u);
  // The scan covers 189 towns, so this size means that every town has a bus connection.
  EXPECT_EQ(TownsWith(TicketKind::kBus).size(), 189u);
  EXPECT_EQ(TownsWith(TicketKind::kShip),
            (std::vector<int>{2, 16, 80, 108, 111, 112, 113, 116, 120, 175, 176, 188}));
}

TEST(Towns, ListsAscendFromTheFrontAndStayOnTheMap) {
  for (int t = 1; t <= kTownCount; ++t) {
    DestinationBlock b = Destinations(t);
    for (const auto& list : b.entries) {
      bool ended = false;
      int last = 0;
      for (uint8_t d : list) {
        // Once a 0 is seen, a later town number is a gap: 98, 0, 111 would fail at 111.
        if (d == 0) { ended = true; continue; }
        EXPECT_FALSE(ended) << "gap in list of town " << t;
        // Strictly greater, so a duplicate fails as well as a wrong order.
        EXPECT_GT(d, last) << "town " << t;
        EXPECT_LE(d, kTownCount);
        EXPECT_NE(d, t);
        last = d;
      }
    }
  }
}

// Every connection is listed from both ends except exactly these.
TEST(Towns, OnlyTheKnownConnectionsAreOneWay) {
  using Edge = std::tuple<int, int, int>;  // kind, from, to
  // These match the values of TicketKind. Planes have no constant because no plane connection is
  // expected to be one-way.
  const int kTrain = 1, kBus = 2, kShip = 3;
  const std::set<Edge> expected = {
      {kTrain, 53, 146}, {kTrain, 119, 115}, {kTrain, 147, 53}, {kTrain, 167, 165},
      {kBus, 3, 11},     {kBus, 4, 116},     {kBus, 23, 13},    {kBus, 32, 22},
      {kBus, 54, 51},    {kBus, 89, 176},    {kBus, 92, 91},    {kBus, 126, 132},
      {kBus, 128, 121},  {kBus, 137, 45},    {kBus, 155, 154},  {kBus, 163, 154},
      {kBus, 187, 177},  {kShip, 116, 2}};
  std::set<Edge> one_way;
  for (int k = 0; k < kTicketKinds; ++k) {
    auto kind = static_cast<TicketKind>(k);
    for (int t = 1; t <= kTownCount; ++t) {
      // Of returns a reference into the block, so the block needs a name to outlive the loop over
      // it.
      DestinationBlock block = Destinations(t);
      // Without the test for 0, each unused entry would count as a one-way connection to town 0.
      for (uint8_t d : block.Of(kind))
        if (d != 0 && !Destinations(d).IsDestination(kind, t)) one_way.insert({k, t, d});
    }
  }
  // Equality works both ways: a new one-way connection fails, and so does a listed one that gains
  // its return.
  EXPECT_EQ(one_way, expected);
}

TEST(Towns, NamesAsListed) {
  EXPECT_EQ(TownName(0), "");
  EXPECT_EQ(TownName(190), "");
  EXPECT_EQ(TownName(1), "Norden");
  EXPECT_EQ(TownName(11), "Lübeck"_cp);
  EXPECT_EQ(TownName(64), "Frankfurt / Main");
  EXPECT_EQ(TownName(125), "Frankfurt / Oder");
  EXPECT_EQ(TownName(185), "Garmisch-Partenk.");
  EXPECT_EQ(TownName(189), "Kufstein");
  // Two towns share a name and differ in their connections.
  EXPECT_EQ(TownName(10), "Detmold");
  EXPECT_EQ(TownName(28), "Detmold");
  EXPECT_NE(Destinations(10).entries, Destinations(28).entries);
  std::set<std::string_view> distinct;
  for (int t = 1; t <= kTownCount; ++t) {
    EXPECT_FALSE(TownName(t).empty());
    // CP437 takes one byte per character, so size() counts characters; "Garmisch-Partenk." has
    // exactly 17.
    EXPECT_LE(TownName(t).size(), 17u) << t;
    distinct.insert(TownName(t));
  }
  // 189 towns less one repeated name, so Detmold is the only name used twice.
  EXPECT_EQ(distinct.size(), 188u);
}

TEST(Towns, Lookups) {
  DestinationBlock fh = Destinations(112);  // Friedrichshafen
  EXPECT_EQ(fh.Of(TicketKind::kBus), (std::array<uint8_t, 5>{98, 0, 0, 0, 0}));
  EXPECT_EQ(fh.Of(TicketKind::kShip), (std::array<uint8_t, 5>{111, 188, 0, 0, 0}));
  EXPECT_FALSE(fh.HasStation(TicketKind::kPlane));
  EXPECT_TRUE(fh.IsDestination(TicketKind::kShip, 188));
  // The ship list does hold zeros as unused entries, so a bare search for 0 would find one.
  EXPECT_FALSE(fh.IsDestination(TicketKind::kShip, 0));
  EXPECT_FALSE(fh.IsDestination(TicketKind::kPlane, 0));

  DestinationBlock hamburg = Destinations(16);
  for (int k = 0; k < kTicketKinds; ++k) EXPECT_TRUE(hamburg.HasStation(static_cast<TicketKind>(k)));

  EXPECT_TRUE(Destinations(53).IsDestination(TicketKind::kTrain, 146));
  EXPECT_FALSE(Destinations(146).IsDestination(TicketKind::kTrain, 53));
  EXPECT_TRUE(Destinations(147).IsDestination(TicketKind::kTrain, 53));
  EXPECT_FALSE(Destinations(53).IsDestination(TicketKind::kTrain, 147));

  for (int outside : {0, 190, -1, 255})
    EXPECT_EQ(Destinations(outside).entries, DestinationBlock{}.entries) << outside;
}

}  // namespace
}  // namespace screens
