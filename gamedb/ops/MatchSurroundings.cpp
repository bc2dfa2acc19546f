// Match environment set-up and its helpers.
//
// Sections: tables | atmosphere flags | the record | helpers.
#include "gamedb/ops/MatchSurroundings.h"

#include <algorithm>
#include <cmath>

#include "gamedb/ops/Calendar.h"
#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/MatchConditions.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/system/SystemData.h"
#include "gamedb/work/WorkDatabase.h"
#include "sys/environment/GameEnvironment.h"
#include "sys/services/Language.h"
#include "sys/services/Region.h"

namespace tmpdb {

namespace {

// ---- tables ----

constexpr int32_t kModeKindSideTypeA = 6;
constexpr int32_t kModeKindSideTypeB = 7;
constexpr int32_t kModeKindGivenSideType = 3;
constexpr int32_t kHomeSideClub = 1;
constexpr int32_t kHomeSideOther = 2;
constexpr uint32_t kUnknownStadiumCountry = 204;
constexpr uint32_t kUnknownStadiumCapacity = 80000;
constexpr uint32_t kStadiumFieldCountry = 5;
constexpr uint32_t kStadiumFieldCapacity = 8;
constexpr uint32_t kHomeCrowdCountry = 31;
constexpr uint32_t kClimateShift = 9;
constexpr uint32_t kCrowdShift = 22;
constexpr uint32_t kCountryValueMask = 7;
constexpr int32_t kRegionTournamentHosts = 31;
constexpr uint32_t kPastMatchRows = 7;

struct SongCode {
    uint16_t songId;
    uint8_t code;
};
constexpr SongCode kSongCodes[] = {
    {19, 14}, {94, 10}, {114, 1}, {121, 2}, {132, 13}, {163, 3}, {166, 5},
    {191, 6}, {292, 9}, {302, 11}, {330, 4}, {340, 12}, {371, 15}, {404, 7},
};

struct ChantRow {
    uint8_t code;
    uint16_t teamIds[15];
};
constexpr ChantRow kChantRows[] = {
    {1, {159, 172, 243, 252, 396, 1246, 1255, 2240, 2253}},
    {2, {2241, 2254}},
    {3, {120, 123, 127, 190, 199, 200, 246, 321, 327, 1218, 1232, 2242, 2465}},
    {4, {147, 188, 244, 310, 336, 349, 357, 361, 2243}},
    {5, {112, 173, 177, 213, 217, 218, 221, 245, 263, 265, 267, 362, 1528, 2244, 2255}},
    {6, {117, 2245}},
    {7, {2246}},
    {8, {116, 256, 2247}},
    {10, {114}},
    {11, {281, 1493, 1741, 2248}},
    {12, {2249}},
    {13, {2250}},
    {14, {282, 2251}},
};

constexpr int32_t kRegionMatchRows[7][kRegionMatchValueCount] = {
    {0, 4, 8, 17, 22}, {1, 5, 9, 13, 18}, {2, 6, 10, 14, 19}, {3, 7, 11, 15, 20},
    {4, 8, 12, 16, 21}, {3, 5, 7, 9, 11},  {0, 2, 6, 10, 17},
};

int32_t ChantCodeOf(uint16_t teamId) {
    for (const ChantRow& row : kChantRows) {
        for (const uint16_t id : row.teamIds) {
            if (id != 0 && id == teamId) return row.code;
        }
    }
    return 0;
}

int32_t ClimateOf(GameData& data, uint32_t teamKey) {
    if (teamKey == kInvalidTeamKeyWord) return 0;
    const uint32_t country = data.GetTeam(teamKey)->GetTeamValue9();
    switch ((data.GetCountry(country)->word >> kClimateShift) & kCountryValueMask) {
    case 0: return 3;
    case 1: return 1;
    case 5: return 2;
    default: return 0;
    }
}

uint16_t TeamIdOf(uint32_t teamKey) { return ClearIdFlags(TeamKey::FromWord(teamKey).second); }

// ---- atmosphere flags ----

constexpr uint32_t kA = 1u << 0, kE = 1u << 1, kH = 1u << 2, kI = 1u << 3, kJ = 1u << 4, kK = 1u << 5,
                   kL = 1u << 6, kM = 1u << 7, kO = 1u << 8, kP = 1u << 9, kF2 = 1u << 10;
constexpr uint32_t kG2 = 1u << 11, kN2 = 1u << 12, kQ2 = 1u << 13, kS2 = 1u << 14;
constexpr uint32_t kG3 = 1u << 15, kN3 = 1u << 16, kQ3 = 1u << 17, kS3 = 1u << 18;
constexpr uint32_t kG8 = 1u << 19, kN8 = 1u << 20, kQ8 = 1u << 21, kS8 = 1u << 22;
constexpr uint32_t kNationFlags = kN2 | kN3 | kN8;
constexpr uint32_t kAny = kNationFlags | kI | kJ | kK | kL | kM | kE | kH | kA;
constexpr uint32_t kRound48 = kS2 | kS3 | kS8;
constexpr uint32_t kRound47 = kQ2 | kQ3 | kQ8;
constexpr uint32_t kGroup = kG2 | kG3 | kG8;
constexpr uint32_t kPlain = kRound48 | kL | kE;

// The flags of a cup series (regions 2, 3, 8): group stage, quarter- and semi-finals, the other rounds.
uint32_t CupSeriesFlags(int32_t mainKind, uint32_t round, uint32_t group, uint32_t nation, uint32_t quarter,
                        uint32_t semi) {
    if (mainKind == kFormatGroupStage) return round != kRoundCodeFinal ? group | nation : group;
    if (round == 47) return quarter | nation;
    if (round == 48) return semi | nation;
    return round != kRoundCodeFinal ? nation : 0;
}

uint32_t AtmosphereFlags(int32_t region, int32_t mainKind, uint32_t round, int32_t modeKind, int32_t homeSideType) {
    const bool neutralFinal = round == kRoundCodeFinal && homeSideType == kHomeSideOther;
    switch (region) {
    case 0:
        return kA;
    case 2: {
        if (mainKind != kFormatGroupStage && round == kRoundCodeFinal) return kF2;
        uint32_t flags = CupSeriesFlags(mainKind, round, kG2, kN2, kQ2, kS2);
        if (mainKind != kFormatGroupStage && round != 47 && round != 48 && modeKind == kModeKindGivenSideType) {
            flags |= kA;
        }
        return flags;
    }
    case 3:
        return CupSeriesFlags(mainKind, round, kG3, kN3, kQ3, kS3);
    case 8:
        return CupSeriesFlags(mainKind, round, kG8, kN8, kQ8, kS8);
    case 9: case 10: case 11: case 12: case 13: case 14: case 39:
        return round == 0 ? kE : kH;
    case 15: case 16: case 17: case 18: case 19: case 20: case 42:
        return neutralFinal ? 0 : kI;
    case 37:
        return neutralFinal ? 0 : kJ;
    case 41:
        return round == 0 ? kL : kM;
    case 44:
        return neutralFinal ? 0 : kK;
    case 53:
        return round == kRoundCodeFinal ? kO : 0;
    case 65:
        return round == kRoundCodeFinal ? kP : 0;
    default:
        return 0;
    }
}

int32_t AtmosphereCode(uint32_t flags, uint32_t stadium, uint16_t home, uint16_t away) {
    const bool any = (flags & kAny) != 0;
    const auto plain = [flags](int32_t code) { return (flags & kPlain) != 0 ? 0 : code; };
    // A rivalry: any competition flag gives `onAny`, else the plain test.
    const auto rivalry = [&](int32_t onAny) { return any ? onAny : plain(kDefaultAtmosphere); };
    const bool bigStage = (flags & (kRound48 | kRound47 | kGroup | (kAny & ~kNationFlags))) != 0;
    switch (stadium) {
    case 1:
        if (home != 119) break;
        if (away == 120) return rivalry(0);
        if (away == 121) return rivalry(1);
        return plain(kDefaultAtmosphere);
    case 7:
        if (home != 100) break;
        return away == 108 || away == 109 ? rivalry(0) : plain(kDefaultAtmosphere);
    case 8:
        if (home == 191) return away == 192 ? rivalry(0) : plain(kDefaultAtmosphere);
        return (flags & kF2) != 0 ? 3 : kDefaultAtmosphere;
    case 11: case 31:
        if (home != 127) break;
        return away == 108 || away == 109 ? rivalry(0) : plain(kDefaultAtmosphere);
    case 13: case 15: case 17: case 20: case 29:
        return (flags & (kRound48 | kRound47 | kL | kE)) != 0 ? 2 : kDefaultAtmosphere;
    case 22:
        if (home != 120) break;
        if ((away == 119 || away == 121 || away == 333) && any) return 0;
        return (flags & (kRound48 | kRound47 | kL | kE)) != 0 ? 0 : kDefaultAtmosphere;
    case 26:
        if (home == 1349) {
            if (away == 1350) return bigStage ? 0 : kDefaultAtmosphere;
            return plain(kDefaultAtmosphere);
        }
        if (home == 1350) {
            if (away == 1349 && bigStage) return 1;
            return (flags & kPlain) != 0 ? 1 : kDefaultAtmosphere;
        }
        break;
    case 30:
        if (home != 121) break;
        if (away == 120) return rivalry(0);
        if (away == 119) return rivalry(1);
        return plain(kDefaultAtmosphere);
    case 32:
        return (flags & (kO | kP)) != 0 ? 3 : kDefaultAtmosphere;
    default:
        break;
    }
    return kDefaultAtmosphere;
}

// Region of the current match's competition.
int32_t CurrentMatchRegion(GameData& data) { return RegionOf(*data.GetCompetition(data.currentFixture.competitionId)); }

}  // namespace

// ---- the record ----

void SetUpMatchEnvironment(GameData& data, MatchSetup& setup, uint32_t homeKey, uint32_t awayKey, int32_t stadiumId,
                           int32_t conditionA, int32_t conditionB, int32_t region, uint16_t fixtureId,
                           int32_t homeSideType) {
    const int32_t modeKind = modeenv::ModeKind();
    const bool withFixture = fixtureId != kNoId16;
    MatchEnvironment environment{};
    environment.StadiumId = stadiumId == 0 ? static_cast<int32_t>(kFallbackStadium) : stadiumId;
    environment.ConditionA = conditionA;
    environment.ConditionB = conditionB;
    environment.HomeTeamKey = static_cast<int32_t>(homeKey);
    environment.Region = region;
    environment.Language = sys::GetTextLanguage();
    environment.RegionCode = sys::GetRegionCode();
    environment.RegionalTitle = sys::IsRegionalTitleRegion() ? 1 : 0;

    if (modeKind == kModeKindSideTypeA || modeKind == kModeKindSideTypeB) {
        environment.HomeSideType = homeKey == kInvalidTeamKeyWord || data.GetTeam(homeKey)->GetTeamKind() != 0
                                       ? kHomeSideOther
                                       : kHomeSideClub;
    } else if (modeKind == kModeKindGivenSideType) {
        environment.HomeSideType = homeSideType;
    } else {
        environment.HomeSideType = IsNeutralVenueFixture(data, fixtureId) ? kHomeSideOther : kHomeSideClub;
    }

    const FixtureRecord& fixture = *data.GetFixture(fixtureId);
    environment.WeightCodeA = 3;
    environment.WeightCodeB = 2;
    if ((modeKind == modeenv::kKindClubCareer || modeKind == modeenv::kKindPlayerCareer) && withFixture) {
        if (fixture.matchWeight <= 1) {
            environment.WeightCodeA = environment.WeightCodeB = 1;
        } else if (fixture.matchWeight == 2) {
            environment.WeightCodeA = environment.WeightCodeB = 2;
        }
    }

    uint32_t stadiumCountry = kUnknownStadiumCountry;
    uint32_t capacity = kUnknownStadiumCapacity;
    if (const StadiumEntry* stadium = data.FindStadium(static_cast<uint16_t>(environment.StadiumId))) {
        stadium->GetEntryField(kStadiumFieldCountry, stadiumCountry);
        stadium->GetEntryField(kStadiumFieldCapacity, capacity);
    }

    if (stadiumCountry == kHomeCrowdCountry) {
        environment.CrowdKind = 2;
    } else if (modeKind == modeenv::kKindCup || modeenv::IsLeagueModeKind(modeKind)) {
        static constexpr int32_t kCrowdRegions[] = {5, 21, 22, 23, 24, 30, 40, 43, 48, 49, 56};
        environment.CrowdKind = std::find(std::begin(kCrowdRegions), std::end(kCrowdRegions), region) !=
                                        std::end(kCrowdRegions)
                                    ? 1
                                    : 0;
    } else {
        const uint32_t crowd = (data.GetCountry(stadiumCountry)->word >> kCrowdShift) & kCountryValueMask;
        environment.CrowdKind = crowd == 5 ? 1 : 0;
    }
    environment.HomeClimate = ClimateOf(data, homeKey);
    environment.AwayClimate = ClimateOf(data, awayKey);

    environment.HomeShare = environment.AwayShare = 100;
    if (withFixture && capacity != 0 && modeenv::IsLeagueModeKind(modeKind)) {
        const float half = static_cast<float>(capacity) / 2.0f;
        int32_t* shares[2] = {&environment.HomeShare, &environment.AwayShare};
        for (uint32_t side = 0; side < 2; ++side) {
            // Clamped before the conversion: a crowd far above the capacity must not overflow the integer.
            const float share = std::clamp(static_cast<float>(fixture.spectators[side]) * 100.0f / half, 1.0f, 100.0f);
            *shares[side] = static_cast<int32_t>(std::lround(share));
        }
    }
    environment.HomeSongCode = static_cast<int32_t>(GetTeamSongCode(data, homeKey));
    environment.AwaySongCode = static_cast<int32_t>(GetTeamSongCode(data, awayKey));

    const CompetitionRecord& main = *data.GetCompetition(GetCompetitionAltId(data, fixture.competitionId));
    const uint32_t flags =
        AtmosphereFlags(region, KindOf(main), fixture.value68, modeKind, environment.HomeSideType);
    environment.AtmosphereCode =
        AtmosphereCode(flags, static_cast<uint32_t>(environment.StadiumId), TeamIdOf(homeKey), TeamIdOf(awayKey));
    if (modeenv::IsTournamentKind(modeKind) && data.randomBlock.modeValues.tournamentOption == 1) {
        environment.AtmosphereCode = GetHostMatchAtmosphere(data);
    }
    environment.HomeChantCode = homeKey == kInvalidTeamKeyWord ? 0 : ChantCodeOf(TeamIdOf(homeKey));
    const sys::GameEnvironment* game = sys::GetGameEnvironment();
    environment.Online = game != nullptr && game->IsOnlineMode() ? 1 : 0;
    setup.environment = environment;
}

void SetUpMatchEnvironment(uint32_t homeKey, uint32_t awayKey, int32_t stadiumId, int32_t conditionA,
                           int32_t conditionB, int32_t region, uint16_t fixtureId, int32_t homeSideType) {
    WorkDatabase* holder = GetWorkDatabase();
    if (holder == nullptr || holder->GetGameData() == nullptr || holder->GetSystemData() == nullptr) return;
    SetUpMatchEnvironment(*holder->GetGameData(), holder->GetSystemData()->matchSetup, homeKey, awayKey, stadiumId,
                          conditionA, conditionB, region, fixtureId, homeSideType);
}

// ---- helpers ----

bool IsMajorMatch(GameData& data, uint16_t fixtureId) {
    if (fixtureId == kNoId16) return false;
    const FixtureRecord& fixture = *data.GetFixture(fixtureId);
    if (fixture.competitionId == kNoId16) return false;
    if (!(fixture.homeTeam == kInvalidTeamKey) && !(fixture.awayTeam == kInvalidTeamKey)) {
        uint32_t pairValue = 0;
        uint32_t level = 0;
        if (data.FindTeamPair(ClearIdFlags(fixture.homeTeam.second), ClearIdFlags(fixture.awayTeam.second),
                              pairValue, level) &&
            level <= 2) {
            return true;
        }
    }
    if (fixture.value68 >= 48 && fixture.value68 <= kRoundCodeThirdPlace) return true;
    const uint16_t main = GetCompetitionAltId(data, fixture.competitionId);
    return (main >= 1 && main <= 16) || (main >= 34 && main <= 46) || main == 56;
}

uint32_t GetTeamSongCode(GameData& data, uint32_t teamKey) {
    if (teamKey == kInvalidTeamKeyWord) return 0;
    const TeamRecord* team = data.FindTeam(teamKey);
    if (team == nullptr) return 0;
    const uint32_t songId = team->GetAltCountryId();
    for (const SongCode& row : kSongCodes) {
        if (row.songId == songId) return row.code;
    }
    return 0;
}

int32_t GetRegionMatchRow(GameData& data, uint32_t teamKey) {
    switch (CurrentMatchRegion(data)) {
    case kRegionTournamentHosts: {
        const uint32_t played = CountPastFixturesOfTeam(data, teamKey, kNoId16, 0);
        return played < kPastMatchRows ? static_cast<int32_t>(played) : 0;
    }
    case 61: return 4;
    case 62: return 5;
    case 64: return 6;
    default: return -1;
    }
}

bool GetRegionMatchValues(GameData& data, uint32_t teamKey, uint32_t count, int32_t* out) {
    const int32_t row = GetRegionMatchRow(data, teamKey);
    if (row < 0) return false;
    if (out == nullptr) return true;
    const uint32_t n = std::min(count, kRegionMatchValueCount);
    for (uint32_t i = 0; i < n; ++i) out[i] = kRegionMatchRows[row][i];
    return true;
}

bool IsOrdinaryRegionMatch(GameData& data, int32_t region) {
    if (region == -1) {
        if (data.randomBlock.modeValues.tournamentOption != 1) return false;
        region = CurrentMatchRegion(data);
    }
    return region != kRegionTournamentHosts && region != 61 && region != 62 && region != 64;
}

int32_t GetHostMatchAtmosphere(GameData& data) {
    if (data.randomBlock.modeValues.tournamentOption != 1) return kDefaultAtmosphere;
    uint32_t userTeam = kInvalidTeamKeyWord;
    data.FindTeamOfUser(userTeam, 0, 0);
    if (userTeam == kInvalidTeamKeyWord || data.FindTeam(userTeam) == nullptr ||
        data.currentFixture.homeTeam.ToWord() != userTeam) {
        return kDefaultAtmosphere;
    }
    switch (CurrentMatchRegion(data)) {
    case kRegionTournamentHosts:
        switch (CountPastFixturesOfTeam(data, userTeam, kNoId16, 0)) {
        case 0: return 0;
        case 2: return 1;
        case 3: return 4;
        default: return kDefaultAtmosphere;
        }
    case 62:
    case 64:
        return 0;
    default:
        return kDefaultAtmosphere;
    }
}

}  // namespace tmpdb
