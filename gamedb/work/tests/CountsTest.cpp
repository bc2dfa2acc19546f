// The clamped counts: each count read from a record stays within the array it counts, whatever a save holds.
#include "gamedb/work/Counts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "gamedb/work/tests/GameDataSuite.h"

namespace tmpdb {
namespace {

class CountsTest : public testing::GameDataSuite {};

TEST_F(CountsTest, EachCountIsClampedToItsArray) {
    GameData& data = *data_;
    CompetitionRecord& competition = data.competitions[0];
    StandingsRecord& standings = data.standings[0];
    using Store = std::function<void(uint32_t)>;
    using Read = std::function<uint32_t()>;
    const auto u16 = [](uint32_t n) { return static_cast<uint16_t>(n); };
    const Store members = [&](uint32_t n) { data.teams[0].SetMemberCount(n); };
    const Read memberCount = [&] { return MemberCountOf(data.teams[0]); };
    const Store dayIds = [&](uint32_t n) { data.calendar.days[3].count = u16(n); };
    const Read dayIdCount = [&] { return FixtureCountOf(data.calendar.days[3]); };
    const Store days = [&](uint32_t n) { data.calendar.dayCount = u16(n); };
    const Read dayCount = [&] { return DayCountOf(data.calendar); };
    const Store entries = [&](uint32_t n) { competition.teams.count = n; };
    const Read entryCount = [&] { return EntryCountOf(competition); };
    const Store rounds = [&](uint32_t n) { competition.roundCount = static_cast<int32_t>(n); };
    const Read roundCount = [&] { return RoundCountOf(competition); };
    const Store ties = [&](uint32_t n) { competition.teams.stages[0].tieCount = n; };
    const Read tieCount = [&] { return TieCountOf(competition.teams.stages[0]); };
    const Store rows = [&](uint32_t n) { standings.rowCount = n; };
    const Read rowCount = [&] { return RowCountOf(standings); };
    const Store positions = [&](uint32_t n) { data.entryPositionCount = n; };
    const Read positionCount = [&] { return EntryPositionCountOf(data); };
    const Store list59 = [&](uint32_t n) { data.entryIndex.counts[59] = u16(n); };
    const Read list59Count = [&] { return RegionListCountOf(data.entryIndex, 59); };
    const Store list0 = [&](uint32_t n) { data.entryIndex.counts[0] = u16(n); };
    const Read list60Count = [&] { return RegionListCountOf(data.entryIndex, 60); };
    const Store competitions = [&](uint32_t n) { data.competitionCount = n; };
    const Read competitionCount = [&] { return CompetitionCountOf(data); };
    const Store teams = [&](uint32_t n) { data.teamCount = n; };
    const Read teamCount = [&] { return TeamCountOf(data); };
    const Store players = [&](uint32_t n) { data.playerCount = n; };
    const Read playerCount = [&] { return PlayerCountOf(data); };
    const struct {
        const char* count;
        const Store& store;
        const Read& read;
        uint32_t stored;
        uint32_t expected;
    } cases[] = {
        {"members", members, memberCount, 127, 32},
        {"members", members, memberCount, 32, 32},
        {"members", members, memberCount, 5, 5},
        {"day", dayIds, dayIdCount, 0xFFFF, 200},
        {"day", dayIds, dayIdCount, 17, 17},
        {"days", days, dayCount, 366, 365},
        {"days", days, dayCount, 0, 0},
        {"entries", entries, entryCount, 60000, 48},
        {"entries", entries, entryCount, 48, 48},
        {"rounds", rounds, roundCount, 43, 42},
        {"rounds", rounds, roundCount, static_cast<uint32_t>(-5), 0},
        {"rounds", rounds, roundCount, 7, 7},
        {"ties", ties, tieCount, 17, 16},
        {"rows", rows, rowCount, 33, 32},
        {"rows", rows, rowCount, 31, 31},
        {"positions", positions, positionCount, 701, 700},
        {"region list", list59, list59Count, 851, 850},
        {"region list", list0, list60Count, 10, 0},
        {"competitions", competitions, competitionCount, 201, 200},
        {"teams", teams, teamCount, 9999, 853},
        {"players", players, playerCount, 30000, 25097},
    };
    for (const auto& c : cases) {
        c.store(c.stored);
        EXPECT_EQ(c.read(), c.expected) << c.count << " stored as " << c.stored;
    }
}

TEST_F(CountsTest, DayAtReadsDayZeroPastTheCalendar) {
    EXPECT_EQ(&DayAt(data_->calendar, 364), &data_->calendar.days[364]);
    EXPECT_EQ(&DayAt(data_->calendar, 365), &data_->calendar.days[0]);
    EXPECT_EQ(&DayAt(data_->calendar, 0xFFFF), &data_->calendar.days[0]);
}

TEST_F(CountsTest, RankingCountsLeadTheirRankingBlocks) {
    StandingsRecord& standings = data_->standings[1];
    const uint32_t goals = 12;
    const uint32_t assists = 0x01020304;
    std::memcpy(reinterpret_cast<uint8_t*>(&standings) + 1588, &goals, 4);
    std::memcpy(reinterpret_cast<uint8_t*>(&standings) + 2396, &assists, 4);
    EXPECT_EQ(GoalRankingCountOf(standings), 12u);
    EXPECT_EQ(AssistRankingCountOf(standings), 0x01020304u);
}

}  // namespace
}  // namespace tmpdb
