// The team shuffle, stage seeding, competition registrations and the fixtures of a competition's day.
#include "gamedb/ops/DrawHelpers.h"

#include <algorithm>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/MatchSlots.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/RecordFields.h"
#include "gamedb/work/Counts.h"
#include "match/core/Random.h"
#include "platform/clock/Clock.h"

namespace tmpdb {

namespace {

constexpr int32_t kClockChannelSeed = 13;
constexpr uint32_t kClockSeedScale = 1000;  // the clock seed counts microseconds of a millisecond clock
constexpr uint32_t kWinnerRow = 0;
constexpr uint32_t kRunnerUpRow = 1;

// The next shuffle value: a fresh clock-seeded generator while mode data are made, else the stored generator,
// advanced by one channel-2 step.
int32_t DrawShuffleValue(GameData& data) {
    if (data.modeDataState == kModeDataNone || data.modeDataState == kModeDataBuilding) {
        const uint32_t seed = pf::GetTimeMs() * kClockSeedScale;
        math::Random random(kClockChannelSeed, kClockChannelSeed, static_cast<int32_t>(seed));
        return random.Next(kDatabaseRandomChannel);
    }
    math::Random random;
    LoadDatabaseRandom(data, random);
    const int32_t value = random.Next(kDatabaseRandomChannel);
    data.randomBlock.random[kDatabaseRandomChannel] = static_cast<uint32_t>(random.GetChannel(kDatabaseRandomChannel));
    return value;
}

// The id CollectTeamCompetitions reports for a registered competition: a league stage its own id, anything else
// its main id.
uint16_t ReportedCompetition(GameData& data, const CompetitionRecord& record) {
    const int32_t kind = KindOf(record);
    const CompetitionRecord& main = *data.GetCompetition(record.alternateId);
    if (kind == kFormatLeagueStage || (kind == kFormatLeague && KindOf(main) == kFormatLeagueStage)) return record.id;
    return MainIdOf(record);
}

bool Holds(const CompetitionIdList& ids, uint16_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

void ShuffleTeamKeys(GameData& data, std::span<TeamKey> teams) {
    TeamKeyVector work(teams.begin(), teams.end());
    TeamKeyVector drawn;
    drawn.reserve(work.size());
    while (!work.empty()) {
        const int32_t r = DrawShuffleValue(data);
        // A clock seed outside the channel's range can step to a negative value: take its non-negative remainder.
        int32_t window = r % static_cast<int32_t>(kShuffleWindow);
        if (window < 0) window += static_cast<int32_t>(kShuffleWindow);
        const size_t i = static_cast<size_t>(window) % work.size();
        drawn.push_back(work[i]);
        work[i] = work.back();
        work.pop_back();
    }
    std::copy(drawn.begin(), drawn.end(), teams.begin());
}

void SeedFromPreviousGroupStage(GameData& data, int32_t competitionId, std::span<TeamKey> teams) {
    const uint16_t id = static_cast<uint16_t>(competitionId);
    const size_t count = teams.size();
    TeamKeyVector seeded(count, kInvalidTeamKey);
    const CompetitionRecord* stage = FindCompetitionInUse(data, id);
    if (stage == nullptr) return;
    if (IsLeagueId(data, id, false) && stage->inUse == 0) return;
    const uint16_t previous = stage->prevId;
    if (previous == kNoId16) return;
    bool found = false;
    uint32_t groupCount = 0;
    for (const CompetitionRecord& record : CompetitionsInUse(data)) {
        if (record.id != previous || KindOf(record) != kFormatGroupStage) continue;
        if (record.groupCount % 2 != 0) return;
        groupCount = record.groupCount;
        found = true;
    }
    if (!found) return;
    for (const CompetitionRecord& group : CompetitionsInUse(data)) {
        if (group.alternateId != previous) continue;
        const StandingsRecord& standings = *data.GetStandings(group.id);
        if (standings.competitionId != group.id) continue;
        const uint32_t n = group.groupIndex;
        const size_t winnerPlace = n % 2 == 0 ? n : n + groupCount - 1;
        const size_t runnerUpPlace = n % 2 == 0 ? n + groupCount + 1 : n;
        if (winnerPlace >= count || runnerUpPlace >= count) return;
        seeded[winnerPlace] = standings.tableA[kWinnerRow].team;
        seeded[runnerUpPlace] = standings.tableA[kRunnerUpRow].team;
    }
    if (std::find(seeded.begin(), seeded.end(), kInvalidTeamKey) != seeded.end()) return;
    std::copy(seeded.begin(), seeded.end(), teams.begin());
}

void CollectTeamCompetitions(GameData& data, uint32_t teamKey, CompetitionIdList& out) {
    if (teamKey == kInvalidTeamKeyWord) return;
    const TeamRecord& team = *data.GetTeam(teamKey);
    for (const CompetitionRecord& record : CompetitionsInUse(data)) {
        if (!team.HasCompetitionSlot(record.id)) continue;
        const uint16_t id = ReportedCompetition(data, record);
        if (Holds(out, id)) continue;
        out.push_back(id);
        const CompetitionRecord& reported = *data.GetCompetition(id);
        if (reported.statsSkipWhenDone != 0) out.push_back(reported.nextId);
    }
}

void UpdatePlayerCompetitionSlots(GameData& data, PlayerMove move) {
    if (move.source == kInvalidTeamKey && move.destination == kInvalidTeamKey) return;
    if (move.player == kInvalidPlayerKey) return;
    PlayerRecord* player = data.FindPlayer(move.player.first, move.player.id);
    if (player == nullptr) return;
    CompetitionIdList destination;
    const bool toNoTeam = move.destination == kInvalidTeamKey;
    if (!toNoTeam) CollectTeamCompetitions(data, move.destination.ToWord(), destination);
    for (const CompetitionRecord& record : CompetitionsInUse(data)) {
        if (record.teamType != 0 || (!toNoTeam && Holds(destination, record.id))) continue;
        for (CompetitionSlot& slot : player->slots) {
            if (slot.competitionId == record.id) FreeCompetitionSlot(slot);
        }
    }
    if (toNoTeam) return;
    for (const uint16_t id : destination) {
        if (FindPlayerCompetitionSlot(*player, id) != nullptr) continue;
        CompetitionSlot* free = FindPlayerCompetitionSlot(*player, kNoCompetition);
        if (free != nullptr) free->competitionId = id;
        ResetPlayerCardLimit(data, move.player, id);
    }
}

void CollectCompetitionFixturesOfDay(GameData& data, uint16_t competitionId, IdVector& out, uint16_t day) {
    const uint32_t index = day == kNoId16 ? data.calendar.currentDay : day;
    const CalendarDay& calendarDay = DayAt(data.calendar, index);
    const uint32_t count = FixtureCountOf(calendarDay);
    for (uint32_t slot = 0; slot < count; ++slot) {
        const uint16_t id = calendarDay.fixtureIds[slot];
        const FixtureRecord* fixture = id != kNoId16 ? data.FindFixture(id) : nullptr;
        if (fixture != nullptr && fixture->competitionId == competitionId) out.push_back(fixture->fixtureId);
    }
}

}  // namespace tmpdb
