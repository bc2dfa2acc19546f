// Player availability, card counters, the card limit reset, generated-player shaping and the rating orders.
#include "gamedb/ops/PlayerAvailability.h"

#include <algorithm>
#include <utility>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/ops/RecordFields.h"
#include "gamedb/ops/TeamEntry.h"
#include "gamedb/system/MatchTeamData.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

// The online leagues keep a player's counters in his slot of this competition.
constexpr uint16_t kOnlineLeagueCompetition = 0;
constexpr uint32_t kFieldUnavailable = kFieldDaysOut;  // packed field 83: nonzero marks the player unavailable
constexpr uint32_t kFieldStarLevel = 44;
constexpr uint32_t kMaxStarLevel = 7;
constexpr uint32_t kTargetRatings[kMaxStarLevel + 1] = {68, 70, 72, 75, 78, 82, 86, 90};
constexpr uint32_t kGeneratedPlayerClass = 4;
constexpr uint32_t kFirstAbilityField = 14;
constexpr uint32_t kLastAbilityField = 35;
constexpr uint32_t kUnscaledAbilities[] = {18, 29};
constexpr uint32_t kGoalkeepingFields[] = {17, 28};
constexpr int32_t kMinScaledAbility = 40;
constexpr int32_t kMaxScaledAbility = 99;
constexpr uint32_t kNoGoalkeepingValue = 50;
constexpr uint32_t kGeneratedAge = 16;
constexpr int32_t kNormalConditionLevel = 2;
constexpr uint32_t kMatchDataPlayersPerSide = 24;
constexpr uint32_t kRatingFloor = 40;
constexpr uint32_t kRankingCapacity = 600;
constexpr uint32_t kNationalRankingCapacity = 300;

bool IsMember(const TeamRecord& team, const PlayerKey& player) {
    const uint32_t count = MemberCountOf(team);
    for (uint32_t n = 0; n < count; ++n) {
        if (team.GetMember(n) == player) return true;
    }
    return false;
}

bool InOnlineLeague() { return modeenv::IsOnlineLeagueModeId(modeenv::GameModeId()); }

PlayerRecord* FindPlayerOf(GameData& data, const PlayerKey& player) { return data.FindPlayer(player.first, player.id); }

// The player's slot for competition id; null for an absent player or slot.
const CompetitionSlot* SlotOf(GameData& data, const PlayerKey& player, uint16_t competitionId) {
    const PlayerRecord* record = FindPlayerOf(data, player);
    return record != nullptr ? FindPlayerCompetitionSlot(*record, competitionId) : nullptr;
}

uint16_t FixtureCompetition(GameData& data, uint16_t fixtureId) {
    return GetCompetitionAltId(data, data.GetFixture(fixtureId)->competitionId);
}

// The first side of the fixture (0, then 1) with a valid team that has the player as a member; 2 when none.
uint32_t SideOfMember(GameData& data, const FixtureRecord& fixture, const PlayerKey& player) {
    for (uint32_t side = 0; side < 2; ++side) {
        const uint32_t key = fixture.GetTeamKey(side).ToWord();
        if (key == kInvalidTeamKeyWord) continue;
        const TeamRecord* team = data.FindTeam(key);
        if (team != nullptr && IsMember(*team, player)) return side;
    }
    return 2;
}

bool IsMarkedUnavailable(GameData& data, const PlayerKey& player) {
    uint32_t value = 0;
    data.GetPlayer(player.first, player.id)->GetPackedField(kFieldUnavailable, value);
    return value != 0;
}

// A card counter of the player's slot for the fixture's competition, read from `offset` with `field`.
uint32_t ReadFixtureCardField(GameData& data, uint16_t fixtureId, const PlayerKey& player, size_t offset,
                              WordField field) {
    if (InOnlineLeague()) {
        const CompetitionSlot* slot = SlotOf(data, player, kOnlineLeagueCompetition);
        return slot != nullptr ? ReadSlotField(*slot, offset, field) : 0;
    }
    if (fixtureId == kNoId16) return 0;
    const uint16_t competition = FixtureCompetition(data, fixtureId);
    if (!KeepsCompetitionRecords(data, competition)) return 0;
    if (SideOfMember(data, *data.GetFixture(fixtureId), player) == 2) return 0;
    const CompetitionSlot* slot = SlotOf(data, player, competition);
    return slot != nullptr ? ReadSlotField(*slot, offset, field) : 0;
}

// The match team data's record of the key (sides 0 then 1, players 0-23); null when absent.
const PlayerRecord* FindMatchDataPlayer(const MatchTeamData* matchData, const PlayerKey& player) {
    if (matchData == nullptr) return nullptr;
    for (uint32_t side = 0; side < 2; ++side) {
        for (uint32_t i = 0; i < kMatchDataPlayersPerSide; ++i) {
            const PlayerRecord& record = matchData->GetMember(side, i);
            if (record.GetKey() == player) return &record;
        }
    }
    return nullptr;
}

GameData* WorkGameData() { return modeenv::WorkGameData(); }

const MatchTeamData* WorkMatchTeamData() {
    WorkDatabase* holder = GetWorkDatabase();
    return holder != nullptr ? holder->GetMatchTeamData() : nullptr;
}

template <uint32_t N>
TeamListEntry* FindRankingEntry(TeamList<N>& table, uint32_t capacity, TeamKey team) {
    const uint32_t count = std::min(table.count, capacity);
    for (uint32_t i = 0; i < count; ++i) {
        if (table.entries[i].team == team) return &table.entries[i];
    }
    return nullptr;
}

uint32_t RankValue(const TeamListEntry* entry) {
    return entry != nullptr ? static_cast<uint32_t>(entry->a) : kUnrankedValue;
}

// The exchange sort of the rank orders: for each position, every later key that belongs before it is swapped in.
template <class Value, class Before>
void ExchangeSort(std::span<TeamKey> teams, Value value, Before before) {
    for (size_t p = 0; p < teams.size(); ++p) {
        for (size_t q = p + 1; q < teams.size(); ++q) {
            if (before(value(teams[q]), value(teams[p]))) std::swap(teams[p], teams[q]);
        }
    }
}

}  // namespace

// ---- availability and cards ----

bool IsPlayerSuspended(GameData& data, const PlayerKey& player, uint16_t fixtureId) {
    if (InOnlineLeague()) {
        const CompetitionSlot* slot = SlotOf(data, player, kOnlineLeagueCompetition);
        if (slot == nullptr) return false;
        if (ReadSlotField(*slot, kSlotSecondCounterOffset, kSuspensionCount) != 0) return true;
    }
    if (fixtureId == kNoId16) return false;
    if (SideOfMember(data, *data.GetFixture(fixtureId), player) == 2) return false;
    const CompetitionSlot* slot = SlotOf(data, player, FixtureCompetition(data, fixtureId));
    if (slot == nullptr) return false;
    return ReadSlotField(*slot, kSlotSecondCounterOffset, kSuspensionCount) != 0 &&
           ReadSlotField(*slot, kSlotFirstCounterOffset, kSuspensionExempt) == 0;
}

bool CanPlayerPlay(GameData& data, const PlayerKey& player, uint16_t fixtureId) {
    if (player == kInvalidPlayerKey || IsMarkedUnavailable(data, player)) return false;
    const int32_t kind = modeenv::ModeKind();
    if (kind >= modeenv::kKindFirstOnline && kind <= modeenv::kKindLastOnline) {
        return !IsPlayerSuspended(data, player, fixtureId);
    }
    if (fixtureId == kNoId16 || SlotOf(data, player, FixtureCompetition(data, fixtureId)) == nullptr) return true;
    return !IsPlayerSuspended(data, player, fixtureId);
}

uint32_t GetPlayerUnavailability(GameData& data, uint16_t fixtureId, const PlayerKey& player) {
    if (IsPlayerSuspended(data, player, fixtureId)) return kPlayerSuspended;
    return IsMarkedUnavailable(data, player) ? kPlayerMarkedUnavailable : kPlayerAvailable;
}

uint32_t GetPlayerCardCount(GameData& data, uint16_t fixtureId, const PlayerKey& player) {
    return ReadFixtureCardField(data, fixtureId, player, kSlotFirstCounterOffset, kCardCount);
}

uint32_t GetPlayerCardLimit(GameData& data, uint16_t fixtureId, const PlayerKey& player) {
    if (InOnlineLeague()) return kOnlineLeagueCardLimit;
    return ReadFixtureCardField(data, fixtureId, player, kSlotSecondCounterOffset, kCardLimit);
}

bool IsTeamShortOfPlayers(GameData& data, uint32_t teamKey, uint16_t fixtureId) {
    if (teamKey == kInvalidTeamKeyWord) return false;
    const TeamRecord* team = data.GetTeam(teamKey);
    const uint32_t count = MemberCountOf(*team);
    uint32_t playable = 0;
    for (uint32_t n = 0; n < count; ++n) {
        const PlayerKey member = team->GetMember(n);
        if (member != kInvalidPlayerKey && CanPlayerPlay(data, member, fixtureId)) ++playable;
    }
    return playable <= kShortSquadPlayers;
}

uint32_t CardLimitOfRule(int32_t cardRule) {
    switch (cardRule) {
        case 3: case 5: return 4;
        case 4: return 3;
        case 6: return 2;
        case 1: case 2: case 7: return 5;
        default: return 0;
    }
}

void ResetPlayerCardLimit(GameData& data, const PlayerKey& player, uint16_t competitionId) {
    const CompetitionRecord* competition = data.FindCompetition(competitionId);
    PlayerRecord* record = FindPlayerOf(data, player);
    if (competition == nullptr || record == nullptr || !KeepsCompetitionRecords(data, competitionId)) return;
    CompetitionSlot* slot = FindPlayerCompetitionSlot(*record, competitionId);
    if (slot == nullptr) return;
    const int32_t rule = competition->cardRule;
    uint32_t second = ReadSlotWord(*slot, kSlotSecondCounterOffset);
    second = kCardCounterLow.Write(second, 0);
    second = kCardLimit.Write(second, CardLimitOfRule(rule));
    second = kCardLimitSet.Write(second, rule >= 1 && rule <= 7 ? 1 : 0);
    second = kCardFlag8.Write(second, 0);
    WriteSlotWord(*slot, kSlotSecondCounterOffset, second);
    WriteSlotField(*slot, kSlotFirstCounterOffset, kCardPending, 0);
}

// ---- generated players ----

void ScaleGeneratedPlayerAbilities(PlayerRecord& player) {
    if (GetPlayerClass(player) != kGeneratedPlayerClass) return;
    uint32_t level = 0;
    player.GetPackedField(kFieldStarLevel, level);
    const int32_t target = static_cast<int32_t>(kTargetRatings[std::min(level, kMaxStarLevel)]);
    const int32_t shift = target - RatePlayer(player, kRegisteredPosition, kNormalConditionLevel);
    uint32_t goalkeeping = 0;
    player.GetPackedField(PositionFieldIdOf(kPositionGoalkeeper), goalkeeping);
    for (uint32_t field = kFirstAbilityField; field <= kLastAbilityField; ++field) {
        if (std::find(std::begin(kUnscaledAbilities), std::end(kUnscaledAbilities), field) != std::end(kUnscaledAbilities)) {
            continue;
        }
        uint32_t value = 0;
        player.GetPackedField(field, value);
        uint32_t scaled = static_cast<uint32_t>(
            std::clamp(static_cast<int32_t>(value) + shift, kMinScaledAbility, kMaxScaledAbility));
        const bool goalkeepingField =
            std::find(std::begin(kGoalkeepingFields), std::end(kGoalkeepingFields), field) != std::end(kGoalkeepingFields);
        if (goalkeeping == 0 && goalkeepingField) scaled = kNoGoalkeepingValue;
        player.SetPackedField(field, scaled);
    }
    player.SetPackedField(kFieldAge, kGeneratedAge);
}

// ---- ratings by key ----

uint32_t GetPositionGroup(GameData& data, const PlayerKey& player) {
    if (player == kInvalidPlayerKey) return 3;
    const uint32_t position = data.GetPlayer(player.first, player.id)->GetPlayerPosition();
    if (position >= 1 && position <= kPositionLastDefence) return 0;
    if (position > kPositionLastDefence && position <= kPositionLastMidfield) return 1;
    if (position > kPositionLastMidfield && position <= kPositionLastAttack) return 2;
    return 3;
}

uint32_t RatePlayerKeyForKind(GameData& data, const PlayerKey& player, uint32_t analysisKind) {
    return GetPlayerAnalysisValue(*data.GetPlayer(player.first, player.id), analysisKind);
}

uint32_t RateSetPieceTakerByKey(GameData* data, const MatchTeamData* matchData, const PlayerKey& player,
                                uint32_t role, uint8_t fromMatchData) {
    if (player == kInvalidPlayerKey) return kInvalidRating;
    if (fromMatchData == 0) {
        return data != nullptr ? RateSetPieceTaker(*data->GetPlayer(player.first, player.id), role) : kInvalidRating;
    }
    const PlayerRecord* record = FindMatchDataPlayer(matchData, player);
    if (record == nullptr || role >= kRatedSetPieceRoleCount) return kInvalidRating;
    uint32_t rating = 0;
    switch (role) {
        case 0: rating = GetPlayerAnalysisValue(*record, 13); break;
        case 1: case 2: rating = GetPlayerAnalysisValue(*record, 20); break;
        case 3: case 4: rating = GetPlayerAnalysisValue(*record, 21); break;
        case 5: rating = GetPlayerAnalysisValue(*record, 22); break;
        case 6: rating = RatePlayer(*record, kRegisteredPosition, kNormalConditionLevel); break;
        default: rating = GetPlayerAnalysisValue(*record, 12); break;
    }
    return std::max(rating, kRatingFloor);
}

uint32_t RateSetPieceTakerByKey(const PlayerKey& player, uint32_t role, uint8_t fromMatchData) {
    return RateSetPieceTakerByKey(WorkGameData(), WorkMatchTeamData(), player, role, fromMatchData);
}

uint32_t RateCaptaincyByKey(GameData* data, const MatchTeamData* matchData, const PlayerKey& player,
                            uint8_t fromMatchData) {
    if (player == kInvalidPlayerKey) return kInvalidRating;
    if (fromMatchData == 0) {
        return data != nullptr ? RateCaptaincy(*data->GetPlayer(player.first, player.id), 0) : kInvalidRating;
    }
    const PlayerRecord* record = FindMatchDataPlayer(matchData, player);
    return record != nullptr ? RateCaptaincy(*record, fromMatchData) : kInvalidRating;
}

uint32_t RateCaptaincyByKey(const PlayerKey& player, uint8_t fromMatchData) {
    return RateCaptaincyByKey(WorkGameData(), WorkMatchTeamData(), player, fromMatchData);
}

bool ComparePlayersByRating(GameData& data, const PlayerKey& a, const PlayerKey& b) {
    return RatePlayerById(data, a, kRegisteredPosition, kNormalConditionLevel) >
           RatePlayerById(data, b, kRegisteredPosition, kNormalConditionLevel);
}

// ---- team orders ----

TeamListEntry* FindTeamRankingEntry(GameData& data, TeamKey team) {
    return FindRankingEntry(data.teamListA, kRankingCapacity, team);
}

TeamListEntry* FindNationalTeamRankingEntry(GameData& data, TeamKey team) {
    return FindRankingEntry(data.teamListB, kNationalRankingCapacity, team);
}

void SortTeamsByRank(GameData& data, std::span<TeamKey> teams) {
    ExchangeSort(teams, [&](TeamKey key) { return RankValue(FindTeamRankingEntry(data, key)); }, std::less<>());
}

void SortTeamsByRankDescending(GameData& data, std::span<TeamKey> teams) {
    ExchangeSort(teams, [&](TeamKey key) { return RankValue(FindTeamRankingEntry(data, key)); }, std::greater<>());
}

void SortTeamsByNationalRank(GameData& data, std::span<TeamKey> teams) {
    ExchangeSort(teams, [&](TeamKey key) { return RankValue(FindNationalTeamRankingEntry(data, key)); },
                 std::less<>());
}

void SortTeamsByRank(std::span<TeamKey> teams) {
    if (GameData* data = WorkGameData(); data != nullptr) SortTeamsByRank(*data, teams);
}

void SortTeamsByRankDescending(std::span<TeamKey> teams) {
    if (GameData* data = WorkGameData(); data != nullptr) SortTeamsByRankDescending(*data, teams);
}

void SortTeamsByNationalRank(std::span<TeamKey> teams) {
    if (GameData* data = WorkGameData(); data != nullptr) SortTeamsByNationalRank(*data, teams);
}

bool ListHasTeamId(int16_t teamId, std::span<const TeamKey> teams) {
    const uint16_t id = static_cast<uint16_t>(teamId);
    return std::any_of(teams.begin(), teams.end(), [id](TeamKey key) { return key.second == id; });
}

}  // namespace tmpdb
