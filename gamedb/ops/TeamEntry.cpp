// Team entry, round and country queries over the competition records.
#include "gamedb/ops/TeamEntry.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionPages.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/EntrantSelection.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/SeriesStages.h"
#include "gamedb/ops/Ties.h"
#include "gamedb/ops/TeamQueries.h"

namespace tmpdb {

namespace {

// The leagues in the order the country lookup searches them.
constexpr uint16_t kLeagueIds[] = {17, 18, 19, 20, 21, 22, 29, 30, 67, 50, 51, 52, 60, 61, 62};

// The mode kind IsCountrySlotFree reads without a game environment.
constexpr int32_t kKindWithoutEnvironment = 25;

struct Quota {
    uint16_t country;
    uint8_t quota;
};

struct QuotaTable {
    std::initializer_list<Quota> rows;
    uint32_t fallback;
};

// Country quotas by slot kind; countries not listed get the fallback.
const QuotaTable kQuotaTables[kCountrySlotKindCount] = {
    {{{204, 4}, {236, 4}, {210, 4}, {65534, 4}, {215, 3}, {228, 3}, {208, 3}, {230, 2}, {224, 2}, {239, 2},
      {211, 2}, {190, 2}, {197, 2}, {203, 2}, {238, 2}, {194, 2}},
     1},
    {{}, 1},
    {{{204, 4}, {236, 4}, {210, 4}, {65534, 5}, {215, 4}, {228, 5}, {208, 5}, {230, 4}, {224, 5}, {239, 4}}, 3},
    {{{146, 4}, {144, 4}, {124, 0}}, 2},
    {{}, 1},
    {{{146, 8}, {144, 6}}, 0},
    {{{146, 0}, {144, 0}, {124, 0}}, 4},
    {{{240, 3}, {162, 2}, {36, 2}}, 4},
};
constexpr uint32_t kQuotaSlotKindLowered = 0;
constexpr uint32_t kMaxQuotaOfFirstKinds = 4;

// Candidate zones: the countries of each.
constexpr uint16_t kZone0[] = {13, 16, 7, 162, 36, 32};
constexpr uint16_t kZone1[] = {31, 30, 11, 37};
constexpr uint16_t kZone2[] = {240};
constexpr int32_t kNoZone = -1;

struct ZoneList {
    const uint16_t* begin;
    const uint16_t* end;
};
constexpr ZoneList kZones[kCandidateZoneCount] = {
    {std::begin(kZone0), std::end(kZone0)}, {std::begin(kZone1), std::end(kZone1)}, {std::begin(kZone2), std::end(kZone2)}};

constexpr uint16_t kClubCupGroups = 8;
constexpr uint16_t kClubCupSecondGroups = 9;
constexpr uint16_t kWorldCupGroups = 76;
constexpr uint16_t kWorldCupSecondGroups = 77;
constexpr uint32_t kFirstGroupPlaces = 2;
constexpr uint32_t kSecondGroupPlaces = 4;
constexpr uint16_t kQualifierCompetition = 36;
constexpr uint16_t kWorldClubCompetition = 49;

// The zone the pseudo-country 65532 joins in the current mode.
int32_t PseudoCountryZone(GameData& data) {
    const int32_t mode = modeenv::GameModeId();
    if (mode == 34 || mode == 35 || mode == 36) return kNoZone;
    const int32_t kind = modeenv::ModeKind();
    if (kind != modeenv::kKindClubCareer && kind != modeenv::kKindPlayerCareer) return 1;
    const uint32_t userTeam = GetFirstUserTeam(data);
    if (userTeam == kInvalidTeamKeyWord) return 1;
    const uint16_t home = static_cast<uint16_t>(data.GetTeam(userTeam)->GetTeamValue9());
    return std::find(std::begin(kZone0), std::end(kZone0), home) != std::end(kZone0) ? 0 : 1;
}

// Appends the teams at places 1 .. places of a group (the fixed entry positions).
void AppendPlaces(GameData& data, TeamKeyVector& out, uint16_t groupId, uint32_t places) {
    TeamKey teams[kMaxQualifierPlaces];
    GetFixedEntryTeams(data, groupId, teams, places);
    out.insert(out.end(), teams, teams + places);
}

}  // namespace

uint16_t GetTeamLeagueCountry(GameData& data, uint32_t teamKey) {
    if (!modeenv::HasEnvironment()) return kNoCountry;
    const uint16_t own = static_cast<uint16_t>(data.GetTeam(teamKey)->GetTeamValue9());
    const bool leagueKind = modeenv::IsLeagueModeKind(modeenv::ModeKind());
    const uint16_t teamId = TeamKey::FromWord(teamKey).second;
    for (const uint16_t league : kLeagueIds) {
        if (leagueKind) {
            if (!IsCompetitionActive(data, league)) continue;
            const CompetitionRecord* record = FindCompetitionInUse(data, league);
            if (record == nullptr || !EntryListHolds(*record, teamKey)) continue;
        } else {
            // Outside the league kinds a league's clubs are those the entrant selection chooses for it (all of
            // them); its shuffles draw from the generator.
            TeamKeyVector clubs, none;
            SelectCompetitionEntrants(data, EntrantSelection{league, kAllEntrants, clubs, none, none});
            if (std::none_of(clubs.begin(), clubs.end(), [&](const TeamKey& club) { return club.second == teamId; })) {
                continue;
            }
        }
        const uint16_t country = GetLeagueCountry(league);
        return country != kNoCountry ? country : own;
    }
    return own;
}

uint16_t GetTeamLeagueCountry(uint32_t teamKey) {
    GameData* data = modeenv::WorkGameData();
    return data != nullptr ? GetTeamLeagueCountry(*data, teamKey) : kNoCountry;
}

bool IsCountrySlotFree(GameData& data, uint32_t slotKind, uint32_t teamKey, std::span<const EntrantCountry> taken,
                       uint16_t extraCountry) {
    if (slotKind >= kCountrySlotKindCount) return false;
    const uint16_t country = GetTeamLeagueCountry(data, teamKey);
    const int32_t kind = modeenv::ModeKind(kKindWithoutEnvironment);
    const QuotaTable& table = kQuotaTables[slotKind];
    uint32_t quota = table.fallback;
    for (const Quota& row : table.rows) {
        if (row.country == country) {
            quota = row.quota;
            break;
        }
    }
    if (slotKind == kQuotaSlotKindLowered && kind != modeenv::kKindCup && quota >= 1) --quota;
    if (country == extraCountry) ++quota;
    if (slotKind <= 1) quota = std::min(quota, kMaxQuotaOfFirstKinds);
    uint32_t count = 0;
    for (const EntrantCountry& entry : taken) {
        if (entry.country == country) ++count;
        if (count >= quota) return false;
    }
    return true;
}

bool SplitCandidatesByZone(GameData& data, TeamKeyVector& out, std::span<const TeamKey> teams, int32_t zone) {
    if (zone < 0 || zone >= static_cast<int32_t>(kCandidateZoneCount)) return true;
    const bool pseudoJoins = PseudoCountryZone(data) == zone;
    const ZoneList& list = kZones[zone];
    for (const TeamKey key : teams) {
        if (key == kInvalidTeamKey) continue;
        const uint16_t country = GetTeamLeagueCountry(data, data.GetTeam(key.ToWord())->GetKeyWord());
        const bool listed = (pseudoJoins && country == kPseudoCountryOfLeague52) ||
                            std::find(list.begin, list.end, country) != list.end;
        if (listed) out.push_back(key);
    }
    return true;
}

uint32_t GetTeamLastRoundCode(GameData& data, uint16_t competitionId, uint32_t teamKey) {
    CompetitionRecord& record = *data.GetCompetition(competitionId);
    uint32_t code = kRoundCodeNone;
    const uint32_t rounds = RoundCountOf(record);
    for (uint32_t r = 0; r < rounds; ++r) {
        const Round& round = record.teams.stages[r];
        const uint32_t ties = TieCountOf(round);
        for (uint32_t t = 0; t < ties; ++t) {
            if (TieHoldsTeam(round.ties[t], teamKey)) {
                code = round.kind;
                break;
            }
        }
    }
    return code;
}

int32_t GetTeamGroupRank(GameData& data, uint16_t competitionId, uint32_t teamKey) {
    if (!IsCompetitionActive(data, competitionId) || KindOf(*data.GetCompetition(competitionId)) != kFormatLeague) {
        return -1;
    }
    // Only the competition's own table: another competition's rows would give the team a rank it does not have.
    const StandingsRecord* standings = data.FindStandings(competitionId);
    if (standings == nullptr) return -1;
    const uint32_t rows = RowCountOf(*standings);
    for (uint32_t i = 0; i < rows; ++i) {
        if (standings->tableA[i].team.ToWord() == teamKey) return standings->tableA[i].rank;
    }
    return -1;
}

bool IsTableCompetition(GameData& data, uint16_t competitionId) {
    if (!IsCompetitionActive(data, competitionId) || !modeenv::HasEnvironment()) return false;
    const int32_t mode = modeenv::GameModeId();
    if ((mode == 9 || mode == 10) && competitionId == kQualifierCompetition) return true;
    const int32_t kind = KindOf(*data.GetCompetition(competitionId));
    return kind == kFormatLeague || kind == kFormatLeagueStage || competitionId == kClubCupSecondGroups ||
           competitionId == kWorldCupSecondGroups;
}

bool IsMainOrLeagueStage(GameData& data, uint16_t competitionId) {
    if (!IsCompetitionActive(data, competitionId)) return false;
    const CompetitionRecord& record = *data.GetCompetition(competitionId);
    const int32_t kind = KindOf(record);
    if (kind == kFormatSingleMatch) return false;
    if (kind == kFormatLeagueStage) return true;
    if (record.alternateId == kNoId16) return true;
    return KindOf(*data.GetCompetition(record.alternateId)) == kFormatLeagueStage;
}

bool KeepsCompetitionRecords(GameData& data, uint16_t competitionId) {
    if (!IsCompetitionActive(data, competitionId)) return false;
    if (IsMainOrLeagueStage(data, competitionId)) return true;
    const CompetitionRecord& record = *data.GetCompetition(competitionId);
    return record.alternateId == kNoId16 && KindOf(record) == kFormatSingleMatch && record.teamType != 0;
}

uint32_t GetThirdPlaceTeam(GameData& data, uint16_t competitionId) {
    CompetitionRecord& record = *data.GetCompetition(competitionId);
    if (KindOf(record) != kFormatKnockout || record.thirdPlaceMatch == 0) return kInvalidTeamKeyWord;
    return GetTieWinner(data, FindRound(record, kRoundCodeThirdPlace).ties[0]);
}

uint16_t FindSeriesCompetitionOfTeam(GameData& data, int32_t region, uint32_t teamKey) {
    CompetitionIdList series;
    CollectRegionSeries(data, region, series, false);
    uint16_t found = kNoId16;
    for (const uint16_t id : series) {
        if (EntryListHolds(*data.GetCompetition(id), teamKey)) found = id;
    }
    return found;
}

void CollectRegionsOfTeam(GameData& data, RegionList& out, uint32_t teamKey, bool national) {
    RegionList collected;
    if (national) {
        const TeamRecord& team = *data.GetTeam(teamKey);
        for (uint32_t n = 0; n < kTeamSeasonCompetitionCount; ++n) {
            const uint16_t id = team.GetSeasonCompetition(n);
            if (id == kNoId16) break;
            if (FindCompetitionInUse(data, id) != nullptr) collected.push_back(GetCompetitionRegion(data, id));
        }
    } else {
        for (const CompetitionRecord& record : CompetitionsInUse(data)) {
            const int32_t region = RegionOf(record);
            if (KindOf(record) == kFormatSingleMatch || IsLeagueId(MainIdOf(record)) ||
                record.id == kWorldClubCompetition ||
                std::find(collected.begin(), collected.end(), region) != collected.end()) {
                continue;
            }
            if (EntryListHolds(record, teamKey)) collected.push_back(region);
        }
    }
    out.insert(out.end(), collected.begin(), collected.end());
}

void CollectGroupPlaceTeams(GameData& data, TeamKeyVector& out, bool flag) {
    out.clear();
    const uint16_t first = flag ? kWorldCupGroups : kClubCupGroups;
    const uint16_t second = flag ? kWorldCupSecondGroups : kClubCupSecondGroups;
    for (const CompetitionRecord& record : CompetitionsInUse(data)) {
        if (record.alternateId == first) AppendPlaces(data, out, record.id, kFirstGroupPlaces);
    }
    for (const CompetitionRecord& record : CompetitionsInUse(data)) {
        if (record.alternateId == second) AppendPlaces(data, out, record.id, kSecondGroupPlaces);
    }
}

void CollectGroupQualifiers(GameData& data, TeamKeyVector& out, std::span<const uint16_t> groupIds,
                            uint16_t mainCompetitionId, uint32_t placesPerGroup) {
    out.clear();
    if (placesPerGroup > kMaxQualifierPlaces) return;
    for (const uint16_t id : groupIds) {
        const CompetitionRecord* group = FindCompetitionInUse(data, id);
        if (group != nullptr && group->alternateId == mainCompetitionId) AppendPlaces(data, out, id, placesPerGroup);
    }
}

}  // namespace tmpdb
