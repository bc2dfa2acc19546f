// Pre-match conditions: weight, attendance, neutral venue, stadium, ball and condition flags.
#include "gamedb/ops/MatchConditions.h"

#include <algorithm>
#include <initializer_list>

#include "gamedb/ops/Calendar.h"
#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/MatchSlots.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/Rating.h"

namespace tmpdb {

namespace {

constexpr uint16_t kAltIdFinalOnly = 65;
constexpr uint16_t kAltIdNeverNeutral = 63;
constexpr int32_t kLegSingle = kFixtureSingleMatch;
constexpr int32_t kRegionFinalOnlyNeutral = 54;
constexpr uint32_t kMinAttendanceRating = 60;
constexpr uint32_t kSpectatorsPerPoint = 2700;
constexpr uint32_t kConditionDraw = 9;
constexpr uint32_t kStadiumListCapacity = 24;
constexpr uint16_t kOwnGroundTeamIdHalf = 100;
constexpr uint32_t kCategoryHomeGround = 33;
constexpr uint32_t kCategoryFallback = 0;
constexpr uint32_t kCountryWithoutStadium1 = 121;
constexpr uint8_t kSpecialEventOn = 1;
constexpr uint32_t kSpecialEventCountry = 52;

bool IsModeId(std::initializer_list<int32_t> ids) {
    const int32_t mode = modeenv::GameModeId();
    return std::find(ids.begin(), ids.end(), mode) != ids.end();
}

bool IsFinal(const FixtureRecord& fixture) { return fixture.value68 == kRoundCodeFinal; }

// The competition record of a fixture: the record in use with its id, else the first record (as Get does).
CompetitionRecord& CompetitionOf(GameData& data, const FixtureRecord& fixture) {
    return *data.GetCompetition(fixture.competitionId);
}

// A draw in [0, n) from the stored generator.
uint32_t Draw(GameData& data, uint32_t n) { return DrawDatabaseRandom(data, n); }

// A random ball of the category (its balls in condition-table order); fallback when it has none.
uint16_t DrawBallOfCategory(GameData& data, uint32_t category, uint16_t fallback) {
    uint16_t balls[kBallKindCapacity];
    uint32_t count = 0;
    const uint32_t listed = std::min(data.ballKinds.count, kBallKindCapacity);
    for (uint32_t i = 0; i < listed; ++i) {
        const uint32_t entry = data.ballKinds.entries[i];
        if (((entry >> 16) & 0x3Fu) != category) continue;
        const uint16_t id = static_cast<uint16_t>(entry);
        if (data.FindBall(id) != nullptr) balls[count++] = id;
    }
    return count == 0 ? fallback : balls[Draw(data, count)];
}

// The ball category of a competition Region and round: -1 for none.
int32_t BallCategory(int32_t region, uint16_t competitionId, uint32_t stageKind) {
    int32_t column = -1;
    if (stageKind <= 5) {
        column = 0;
    } else if (stageKind == 42 || stageKind == 47 || stageKind == 48 || (region == 3 && stageKind == 43)) {
        column = 1;
    } else if (stageKind == kRoundCodeFinal) {
        column = 2;
    }
    const auto threeWay = [column](int32_t first) { return column < 0 ? -1 : first + column; };
    switch (region) {
    case 2: return competitionId == 2 ? 1 : threeWay(1);
    case 3: return threeWay(6);
    case 4: return 11;
    case 5: return competitionId == 8 ? 12 : threeWay(12);
    case 6: return threeWay(17);
    case 7: return 22;
    case 8: return threeWay(23);
    case 11: return 29;
    case 12: return 28;
    case 22: return 34;
    case 23: return 35;
    case 48: return competitionId == 76 ? 39 : threeWay(39);
    case 50: return 30;
    case 51: case 54: return 31;
    case 53: return 32;
    case 64: return 38;
    case 65: return 37;
    default: return -1;
    }
}

// A fixed-capacity list of stadium ids.
struct StadiumList {
    uint32_t ids[kStadiumListCapacity];
    uint32_t count = 0;

    void Add(std::initializer_list<uint32_t> list) {
        for (const uint32_t id : list) {
            if (count < kStadiumListCapacity) ids[count++] = id;
        }
    }
    void Remove(uint32_t id) {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (ids[i] != id) ids[kept++] = ids[i];
        }
        count = kept;
    }
};

}  // namespace

uint32_t GetMatchWeight(GameData& data, uint16_t fixtureId) {
    const FixtureRecord& fixture = *data.GetFixture(fixtureId);
    const CompetitionRecord* competition = data.FindCompetition(fixture.competitionId);
    if (competition == nullptr || fixture.homeTeam == kInvalidTeamKey || fixture.awayTeam == kInvalidTeamKey) {
        return kMatchWeightPlain;
    }
    if (KindOf(*competition) == kFormatKnockout) return IsFinal(fixture) ? kMatchWeightTop : kMatchWeightHigh;
    uint32_t pairValue = 0;
    uint32_t level = 0;
    if (!data.FindTeamPair(ClearIdFlags(fixture.homeTeam.second), ClearIdFlags(fixture.awayTeam.second), pairValue,
                           level)) {
        return kMatchWeightPlain;
    }
    if (level == 0 || level == 2) return kMatchWeightTop;
    return level == 1 ? kMatchWeightHigh : kMatchWeightPlain;
}

bool IsCurrentMatchAtNeutralVenue(GameData& data) {
    const FixtureRecord& match = data.currentFixture;
    const CompetitionRecord& competition = CompetitionOf(data, match);
    const int32_t kind = KindOf(competition);
    if (kind == kFormatGroupStage) return true;
    if (kind == kFormatLeague) return false;
    if (competition.alternateId == kAltIdFinalOnly) return IsFinal(match);
    if (competition.alternateId == kAltIdNeverNeutral) return false;
    if (kind == kFormatKnockout) return match.kind == kLegSingle;
    return kind != kFormatSingleMatch;
}

uint32_t CalcSideAttendance(GameData& data, uint32_t teamKey, uint32_t side) {
    if (data.currentFixture.matchWeight != kMatchWeightPlain) return kHighWeightSpectators;
    const uint32_t rating = std::max<uint32_t>(RateTeam(data, teamKey, kTeamStrengthOverall, kRoundHalfUp),
                                               kMinAttendanceRating);
    const uint32_t points = rating - (kMinAttendanceRating - 1);
    uint32_t spectators = points * kSpectatorsPerPoint;
    if (IsModeId({34, 35})) {
        const uint16_t league = FindLeagueOfTeam(data, teamKey);
        spectators = points * (league == 60 ? 1200u : league == 61 ? 500u : 1000u);
    }
    if (IsCurrentMatchAtNeutralVenue(data)) return spectators / 2;
    // Rounded to the nearest whole spectator, halves up.
    return side == 0 ? (spectators * 8 + 5) / 10 : (spectators * 2 + 5) / 10;
}

bool IsNeutralVenueFixture(GameData& data, uint16_t fixtureId) {
    if (fixtureId == kNoId16) return true;
    const FixtureRecord& fixture = *data.GetFixture(fixtureId);
    const CompetitionRecord* competition = data.FindCompetition(fixture.competitionId);
    if (competition == nullptr) return false;
    const int32_t kind = KindOf(*competition);
    const int32_t region = RegionOf(*competition);
    if (kind == kFormatGroupStage) return true;
    if (region == kRegionFinalOnlyNeutral) return IsFinal(fixture);
    if (competition->alternateId == kAltIdNeverNeutral) return false;
    if (kind == kFormatKnockout) return fixture.kind == kLegSingle;
    if (kind == kFormatSingleMatch) return false;
    return region == 27 || (region >= 33 && region <= 36);
}

int32_t GetFixedStadiumOfFixture(GameData& data, uint16_t fixtureId) {
    const FixtureRecord& fixture = *data.GetFixture(fixtureId);
    const uint16_t id = fixture.competitionId;
    const bool final = IsFinal(fixture);
    if (IsModeId({9, 10})) {
        if (id == 35 && final) return 15;
        if (data.flag == kSpecialEventOn && (id == 3900 || id == 3901 || id == 7100 || id == 7200) &&
            data.GetTeam(fixture.homeTeam.ToWord())->GetTeamValue9() == kSpecialEventCountry) {
            return 23;
        }
        if (id == 74) return 32;
    }
    if ((id == 75 || id == 64 || id == 65) && final) return 32;
    if (IsModeId({34, 35, 36}) && IsNeutralVenueFixture(data, fixtureId)) return static_cast<int32_t>(kFallbackStadium);
    if (id == 4 && final) return 8;
    if (id == 6 && final) return 22;
    if (id == 7) return static_cast<int32_t>(kFallbackStadium);
    if (id == 23 && final) return 5;
    if (id == 26 && final) return 12;
    return -1;
}

uint32_t ChooseMatchStadium(GameData& data, uint16_t fixtureId) {
    if (fixtureId == kNoId16) return kFallbackStadium;
    const FixtureRecord& fixture = *data.GetFixture(fixtureId);
    const TeamRecord& home = *data.GetTeam(fixture.homeTeam.ToWord());
    const TeamRecord& away = *data.GetTeam(fixture.awayTeam.ToWord());
    const uint32_t homeStadium = home.GetHomeStadiumId();
    const uint32_t awayStadium = away.GetHomeStadiumId();
    const uint16_t c = GetCompetitionAltId(data, fixture.competitionId);
    int32_t result;
    const int32_t fixed = GetFixedStadiumOfFixture(data, fixtureId);
    if (fixed >= 0) {
        result = fixed;
    } else if (!IsNeutralVenueFixture(data, fixtureId)) {
        result = static_cast<int32_t>(homeStadium);
    } else {
        StadiumList list;
        if (c == 1 || c == 34 || c == 35 || c == 41 || c == 42) {
            if (modeenv::IsTournamentKind(modeenv::ModeKind())) {
                list.Add({17, 20, 29, 15});
            } else {
                list.Add({5, 8, 11, 12, 13, 17, 20, 22, 29});
            }
        } else if (c == 23 || (c >= 25 && c <= 28) || c == 53) {
            list.Add({13, 20, 29});
        } else if (c == 64 || c == 65 || c == 75) {
            list.Add({29});
        } else if (c == 24) {
            list.Add({13, 20, 29});
            list.Add({home.GetTeamValue9() == kCountryWithoutStadium1 ? 30u : 1u});
        } else if (c == 31 || c == 54 || c == 59 || c == 68) {
            list.Add({15, 20, 29});
        } else if (c >= 43 && c <= 46) {
            list.Add({17, 20, 29});
        } else if (c == 55) {
            list.Add({20, 29});
        } else {
            list.Add({1, 5, 7, 8, 11, 12, 13, 14, 15, 16, 17, 20, 22, 23, 25, 27, 29});
            if (home.GetTeamValue9() == kCountryWithoutStadium1 || away.GetTeamValue9() == kCountryWithoutStadium1) {
                list.Remove(1);
            }
        }
        list.Remove(homeStadium);
        list.Remove(awayStadium);
        result = list.count == 0 ? static_cast<int32_t>(kFallbackStadium)
                                 : static_cast<int32_t>(list.ids[Draw(data, list.count)]);
    }
    if (result == 0 || result == -1) return kFallbackStadium;
    if (result == 11 && c >= 2 && c <= 7) return 31;
    return static_cast<uint32_t>(result);
}

uint16_t ChooseMatchBall(GameData& data, uint16_t fixtureId) {
    const FixtureRecord& fixture = *data.GetFixture(fixtureId);
    const CompetitionRecord& main = *data.GetCompetition(GetCompetitionAltId(data, fixture.competitionId));
    const int32_t region = RegionOf(main);
    const int32_t category = BallCategory(region, main.id, fixture.value68);
    uint16_t ball;
    if (category >= 0) {
        ball = DrawBallOfCategory(data, static_cast<uint32_t>(category), kFallbackBall);
    } else {
        ball = main.competitionBallId;
        if (!IsNeutralVenueFixture(data, fixtureId) && fixture.homeTeam.second == kOwnGroundTeamIdHalf) {
            ball = DrawBallOfCategory(data, kCategoryHomeGround, ball);
        }
    }
    if (modeenv::IsTournamentKind(modeenv::ModeKind())) {
        if (region == 27 || region == 45) {
            ball = data.presetBallIds[0];
        } else if ((region >= 28 && region <= 32) || (region >= 59 && region <= 63)) {
            ball = data.presetBallIds[1];
        }
    }
    if (ball == kNoBall) ball = DrawBallOfCategory(data, kCategoryFallback, kFallbackBall);
    return ball;
}

bool IsConditionFlag1Set(GameData& data, uint16_t fixtureId) {
    const uint32_t r = Draw(data, kConditionDraw);
    const FixtureRecord& fixture = *data.GetFixture(fixtureId);
    const CompetitionRecord& competition = CompetitionOf(data, fixture);
    const int32_t region = RegionOf(competition);
    const uint32_t stage = fixture.value68;
    const bool tournament = modeenv::IsTournamentKind(modeenv::ModeKind());
    if (tournament && (GetFixedStadiumOfFixture(data, fixtureId) == 23 || (IsFinal(fixture) && region == 27))) {
        return true;
    }
    switch (region) {
    case 2: case 3: case 4: case 5: case 48: case 64:
        return true;
    case 53:
        return stage <= 3 || stage == 5 || stage == 42 || stage == 47 ||
               (stage == 48 && fixture.kind == kFixtureFirstLeg);
    case 65:
        return stage != kRoundCodeFinal && r > 4;
    case 50:
        return stage >= 14 && stage <= 25;
    case 51:
        return stage >= 18 && stage <= 32;
    case 54:
        return false;
    default:
        break;
    }
    const int32_t kind = KindOf(competition);
    if (kind == kFormatKnockout) return tournament ? r > 4 : true;
    if ((kind == kFormatLeague || kind == kFormatGroupStage) && stage == 0) return true;
    return r > 6;
}

bool IsConditionFlag2Set(GameData& data, uint16_t fixtureId) {
    const uint32_t r = Draw(data, kConditionDraw);
    const FixtureRecord& fixture = *data.GetFixture(fixtureId);
    const CompetitionRecord& competition = CompetitionOf(data, fixture);
    const int32_t region = RegionOf(competition);
    const int32_t kind = KindOf(competition);
    if (region >= 2 && region <= 4) return false;
    if (kind == kFormatKnockout) return false;
    if (kind == kFormatGroupStage && fixture.value68 == 0) return false;
    return r > 6;
}

bool IsWinterMonthFixture(GameData& data, uint16_t fixtureId) {
    Draw(data, kConditionDraw);
    const FixtureRecord& fixture = *data.GetFixture(fixtureId);
    if (GetLeagueFormat(GetCompetitionAltId(data, fixture.competitionId)) == 1) return false;
    const int32_t month = GetMonthOfDay(data.calendar.currentDay);
    return month <= 3 || month >= 10;
}

}  // namespace tmpdb
