// Counts read from work-database records, each clamped to the array it counts.
//
// A loaded save may hold any value in a count field; a count past its array would read the neighbouring fields
// (or the next record) as entries. Every walk over a record's entries takes its bound from here. Pure reads; any
// thread that may read the records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gamedb/work/GameData.h"

namespace tmpdb {

inline constexpr uint32_t kStandingsRowCapacity = 32;

// Members of a team: the 7-bit member count, at most 32.
inline uint32_t MemberCountOf(const TeamRecord& team) { return std::min(team.GetMemberCount(), kTeamMemberCapacity); }

// Fixture ids listed on a calendar day, at most 200.
inline uint32_t FixtureCountOf(const CalendarDay& day) { return std::min<uint32_t>(day.count, kFixturesPerDay); }

// Days the season uses (DayCount), at most 365; 0 means no day, so a walk over days 0 .. DayCount - 1 is empty.
inline uint32_t DayCountOf(const Calendar& calendar) { return std::min<uint32_t>(calendar.dayCount, kCalendarDays); }

// The calendar day at an index; day 0 for an index of 365 or more.
inline const CalendarDay& DayAt(const Calendar& calendar, uint32_t day) {
    return calendar.days[day < kCalendarDays ? day : 0];
}

// Teams on a competition's entry list (EntryCount), at most 48.
inline uint32_t EntryCountOf(const CompetitionRecord& competition) {
    return std::min(competition.teams.count, kCompetitionTeamCapacity);
}

// Rounds in use (RoundCount), 0-42; a negative count reads as 0.
inline uint32_t RoundCountOf(const CompetitionRecord& competition) {
    if (competition.roundCount <= 0) return 0;
    return std::min(static_cast<uint32_t>(competition.roundCount), kKnockoutStageCount);
}

// Ties in use in a round, at most 16.
inline uint32_t TieCountOf(const KnockoutStage& round) { return std::min(round.tieCount, kTiesPerStage); }

// Rows of a standings table (RowCount), at most 32.
inline uint32_t RowCountOf(const StandingsRecord& standings) {
    return std::min(standings.rowCount, kStandingsRowCapacity);
}

// Rows of the fixed entry positions (EntryPositions), at most 700.
inline uint32_t EntryPositionCountOf(const GameData& data) {
    return std::min(data.entryPositionCount, kEntryPositionCapacity);
}

// Team ids on region list `list` of the region entry index: at most 850, and 0 for a list of 60 or more.
inline uint32_t RegionListCountOf(const CompetitionEntryIndex& index, uint32_t list) {
    return list < kEntryListCount ? std::min<uint32_t>(index.counts[list], kEntryListCapacity) : 0;
}

// Records in use: competitions (at most 200), teams (at most 853) and players (at most 25,097).
inline uint32_t CompetitionCountOf(const GameData& data) {
    return std::min(data.competitionCount, kCompetitionCapacity);
}
inline uint32_t TeamCountOf(const GameData& data) { return std::min(data.teamCount, kTeamRecordCapacity); }
inline uint32_t PlayerCountOf(const GameData& data) { return std::min(data.playerCount, kPlayerCapacity); }

// Entries of the goal and assist rankings of a standings record (GoalRankingCount, AssistRankingCount): the uint32
// that leads each ranking block.
inline uint32_t GoalRankingCountOf(const StandingsRecord& standings) {
    uint32_t count;
    std::memcpy(&count, standings.subA, sizeof(count));
    return count;
}
inline uint32_t AssistRankingCountOf(const StandingsRecord& standings) {
    uint32_t count;
    std::memcpy(&count, standings.subB, sizeof(count));
    return count;
}

}  // namespace tmpdb
