// Tie results, fixture regulations, cup progress, winners and standings, the career zones and the round helpers.
//
// Sections: goals and sides | ties | fixtures | cup progress | winners and places | standings | club career |
// user team | rounds.
#include "gamedb/ops/Ties.h"

#include <algorithm>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/ModeEnvironment.h"

namespace tmpdb {

namespace {

// ---- goals and sides ----

// Goal slots of a side: first half, second half, the two halves of extra time, the shoot-out.
constexpr uint32_t kGoalSlots = 5;
constexpr uint32_t kShootOutSlot = 4;
constexpr uint32_t kTotalModulo = 4096;

uint32_t RegularGoals(const FixtureRecord& fixture, uint32_t side) {
    const uint8_t* goals = fixture.goals + side * kGoalSlots;
    return goals[0] + goals[1];
}
uint32_t ExtraTimeGoals(const FixtureRecord& fixture, uint32_t side) {
    const uint8_t* goals = fixture.goals + side * kGoalSlots;
    return goals[2] + goals[3];
}
uint32_t ShootOutGoals(const FixtureRecord& fixture, uint32_t side) {
    return fixture.goals[side * kGoalSlots + kShootOutSlot];
}
uint32_t AllGoals(const FixtureRecord& fixture, uint32_t side) {
    return RegularGoals(fixture, side) + ExtraTimeGoals(fixture, side) + ShootOutGoals(fixture, side);
}

// 0 home, 1 away, 2 neither.
uint32_t SideOf(const FixtureRecord& fixture, uint32_t teamKey) {
    if (fixture.homeTeam.ToWord() == teamKey) return 0;
    if (fixture.awayTeam.ToWord() == teamKey) return 1;
    return 2;
}

// 0 won, 1 lost, 2 drawn, 3 not played; side 2 reads as the loser of a decided match.
uint32_t SideResult(const FixtureRecord& fixture, uint32_t side) {
    switch (fixture.GetResult()) {
        case kResultHomeWin: return side == 0 ? kTieThrough : kTieOut;
        case kResultAwayWin: return side == 1 ? kTieThrough : kTieOut;
        case kResultDraw: return kTieDrawn;
        default: return kTieUndecided;
    }
}

// The fixture of a leg id, null for 0xFFFF.
FixtureRecord* LegFixture(GameData& data, uint16_t fixtureId) {
    return fixtureId != kNoId16 ? FindFixtureById(data, fixtureId) : nullptr;
}

// 0 for side 0, 1 for side 1, 3 for any other side: the first leg's home team goes through.
uint32_t FirstLegHomeThrough(uint32_t side) {
    if (side == 0) return kTieThrough;
    if (side == 1) return kTieOut;
    return kTieUndecided;
}

bool ReferencesEqual(uint32_t a, uint32_t b) {
    const auto index = [](uint32_t reference) {
        const uint32_t tie = TieReferenceIndex(reference);
        return tie == kTieReferenceNoIndex ? 63u : tie;
    };
    return TieReferenceCompetition(a) == TieReferenceCompetition(b) && TieReferenceRound(a) == TieReferenceRound(b) &&
           index(a) == index(b);
}

constexpr uint16_t kReplayStandingsCompetition = 61;
constexpr uint16_t kStandingsDecidedCompetition = 65;

// A draw in competition 65's single match: the team higher in competition 61's standings goes through.
uint32_t ResultByStandings(GameData& data, const FixtureRecord& match, uint32_t teamKey) {
    const StandingsRecord* standings = data.FindStandings(kReplayStandingsCompetition);
    if (standings != nullptr) {
        const uint32_t rows = RowCountOf(*standings);
        for (uint32_t i = 0; i < rows; ++i) {
            const uint32_t team = standings->tableA[i].team.ToWord();
            if (team == teamKey) return kTieThrough;
            if (team == match.homeTeam.ToWord() || team == match.awayTeam.ToWord()) return kTieOut;
        }
    }
    return SideOf(match, teamKey) == 0 ? kTieThrough : kTieOut;
}

}  // namespace

// ---- ties ----

uint16_t FindFixtureOfPairByKind(GameData& data, const Tie& tie, int32_t leg) {
    for (const uint16_t fixtureId : tie.legs) {
        if (fixtureId == kNoId16) continue;
        const FixtureRecord* fixture = FindFixtureById(data, fixtureId);
        if (fixture != nullptr && fixture->kind == leg) return fixtureId;
    }
    return kNoId16;
}

uint32_t CompareTieScores(uint32_t side, uint32_t homeScore, uint32_t awayScore) {
    if (homeScore > awayScore) return side == 0 ? kTieThrough : side == 1 ? kTieOut : kTieUndecided;
    if (homeScore < awayScore) return side == 0 ? kTieOut : side == 1 ? kTieThrough : kTieUndecided;
    return kTieUndecided;
}

uint32_t GetTieResultForTeam(GameData& data, const Tie& tie, uint32_t teamKey) {
    const uint32_t side0 = tie.GetTeamKey(0).ToWord();
    const uint32_t side1 = tie.GetTeamKey(1).ToWord();
    const FixtureRecord* single = LegFixture(data, FindFixtureOfPairByKind(data, tie, kFixtureSingleMatch));
    const FixtureRecord* first = LegFixture(data, FindFixtureOfPairByKind(data, tie, kFixtureFirstLeg));
    if (single == nullptr && first == nullptr) {
        const bool walkover = (teamKey == side0 && !IsValidTeamKey(side1)) || (teamKey == side1 && !IsValidTeamKey(side0));
        return walkover && IsValidTeamKey(teamKey) ? kTieThrough : kTieUndecided;
    }
    const uint16_t competitionId = TieCompetitionId(tie);
    const bool singleRound = IsSingleMatchStage(data, competitionId, TieRoundCode(tie));
    if (competitionId == kStandingsDecidedCompetition) {
        if (!singleRound) return teamKey == side0 ? kTieThrough : kTieOut;
        if (single == nullptr) return kTieUndecided;
        const uint32_t result = SideResult(*single, SideOf(*single, teamKey));
        return result != kTieDrawn ? result : ResultByStandings(data, *single, teamKey);
    }
    if (singleRound) return single != nullptr ? SideResult(*single, SideOf(*single, teamKey)) : kTieUndecided;

    const FixtureRecord* second = LegFixture(data, FindFixtureOfPairByKind(data, tie, kFixtureSecondLeg));
    if (first == nullptr || second == nullptr || first->played == 0 || second->played == 0) return kTieUndecided;
    const uint32_t side = SideOf(*first, teamKey);
    uint32_t homeTotal = RegularGoals(*first, 0) + RegularGoals(*second, 1);
    uint32_t awayTotal = RegularGoals(*second, 0) + RegularGoals(*first, 1);
    if (second->byte5 != 0) {
        homeTotal = RegularGoals(*second, 1);
        awayTotal = RegularGoals(*second, 0);
    }
    if (homeTotal != awayTotal) return CompareTieScores(side, homeTotal, awayTotal);
    if (FixtureUsesAwayGoals(data, second->fixtureId) != 0 && RegularGoals(*second, 1) != RegularGoals(*first, 1)) {
        return CompareTieScores(side, RegularGoals(*second, 1), RegularGoals(*first, 1));
    }
    const uint32_t extraHome = ExtraTimeGoals(*second, 1);
    const uint32_t extraAway = ExtraTimeGoals(*second, 0);
    if (extraHome != extraAway) return CompareTieScores(side, extraHome, extraAway);
    const bool awayGoalsInExtraTime = FixtureUsesAwayGoalsInExtraTime(data, second->fixtureId) != 0 && extraHome > 0;
    if (!awayGoalsInExtraTime && ShootOutGoals(*second, 1) != ShootOutGoals(*second, 0)) {
        return CompareTieScores(side, ShootOutGoals(*second, 1), ShootOutGoals(*second, 0));
    }
    return FirstLegHomeThrough(side);
}

uint32_t GetFixtureTieResultForTeam(GameData& data, uint16_t fixtureId, uint32_t teamKey) {
    if (fixtureId == kNoId16) return kTieUndecided;
    CompetitionRecord& competition = *data.GetCompetition(GetFixtureById(data, fixtureId)->competitionId);
    const uint32_t rounds = RoundCountOf(competition);
    for (uint32_t r = 0; r < rounds; ++r) {
        Round& round = competition.teams.stages[r];
        const uint32_t ties = TieCountOf(round);
        for (uint32_t t = 0; t < ties; ++t) {
            const Tie& tie = round.ties[t];
            for (int32_t leg = kFixtureFirstLeg; leg <= kFixtureSingleMatch; ++leg) {
                if (FindFixtureOfPairByKind(data, tie, leg) == fixtureId) return GetTieResultForTeam(data, tie, teamKey);
            }
        }
    }
    return kTieUndecided;
}

uint32_t GetTieWinner(GameData& data, const Tie& tie) {
    for (uint32_t side = 0; side < 2; ++side) {
        const uint32_t team = tie.GetTeamKey(side).ToWord();
        if (GetTieResultForTeam(data, tie, team) == kTieThrough) return team;
    }
    return kInvalidTeamKeyWord;
}

uint32_t GetTieLoser(GameData& data, const Tie& tie) {
    for (uint32_t side = 0; side < 2; ++side) {
        const uint32_t team = tie.GetTeamKey(side).ToWord();
        if (GetTieResultForTeam(data, tie, team) == kTieOut) return team;
    }
    return kInvalidTeamKeyWord;
}

Tie& ResolveTieReference(GameData& data, uint32_t reference) {
    Round& round = FindRound(*data.GetCompetition(TieReferenceCompetition(reference)), TieReferenceRound(reference));
    const uint32_t index = TieReferenceIndex(reference);
    return round.ties[index < kTiesPerStage ? index : 0];
}

Tie& FindTieOfFixture(GameData& data, uint16_t fixtureId) {
    const FixtureRecord& fixture = *GetFixtureById(data, fixtureId);
    Round& round = FindRound(*data.GetCompetition(fixture.competitionId), fixture.value68);
    if (fixtureId != kNoId16) {
        const uint32_t ties = TieCountOf(round);
        for (uint32_t t = 0; t < ties; ++t) {
            for (int32_t leg = kFixtureFirstLeg; leg <= 3; ++leg) {
                if (FindFixtureOfPairByKind(data, round.ties[t], leg) == fixtureId) return round.ties[t];
            }
        }
    }
    return round.ties[0];
}

bool IsTieAwaitingTeams(GameData& data, const Tie& tie) {
    if (GetCompetitionKind(data, TieCompetitionId(tie)) != kFormatKnockout) return false;
    const uint32_t reference0 = tie.sideReferences[0];
    const uint32_t reference1 = tie.sideReferences[1];
    const auto names = [](uint32_t reference) {
        return TieReferenceRound(reference) != kRoundCodeNone && TieReferenceIndex(reference) != kTieReferenceNoIndex;
    };
    if (TieReferenceCompetition(reference0) != kNoId16 && names(reference0) && names(reference1)) {
        const Tie& earlier0 = ResolveTieReference(data, reference0);
        const Tie& earlier1 = ResolveTieReference(data, reference1);
        const uint32_t first0 = earlier0.GetTeamKey(0).ToWord();
        if (!IsValidTeamKey(first0) || !IsValidTeamKey(earlier1.GetTeamKey(0).ToWord())) return false;
        if (GetTieResultForTeam(data, earlier0, first0) == kTieUndecided) return false;
        if (GetTieResultForTeam(data, earlier1, earlier1.GetTeamKey(1).ToWord()) == kTieUndecided) return false;
    }
    return !IsValidTeamKey(tie.GetTeamKey(0).ToWord()) || !IsValidTeamKey(tie.GetTeamKey(1).ToWord());
}

// ---- fixtures ----

uint16_t GetOtherLegFixture(GameData& data, uint16_t fixtureId) {
    const FixtureRecord& fixture = *GetFixtureById(data, fixtureId);
    if (fixture.kind != kFixtureFirstLeg && fixture.kind != kFixtureSecondLeg) return kNoId16;
    const Tie& tie = FindTieOfFixture(data, fixtureId);
    return FindFixtureOfPairByKind(data, tie, fixture.kind == kFixtureFirstLeg ? kFixtureSecondLeg : kFixtureFirstLeg);
}

uint32_t GetFirstLegGoals(GameData& data, uint16_t fixtureId, uint32_t side) {
    if (side > 1) return 0;
    const FixtureRecord* other = LegFixture(data, GetOtherLegFixture(data, fixtureId));
    if (other == nullptr || other->kind != kFixtureFirstLeg) return 0;
    return RegularGoals(*other, side) + ExtraTimeGoals(*other, side);
}

uint32_t GetFixtureDecisionKind(GameData& data, uint16_t fixtureId) {
    constexpr uint32_t kNotPlayed = 0, kInTime = 1, kLevelAfterLegs = 2, kInExtraTime = 3, kLevelAfterExtraTime = 4,
                       kByShootOut = 5;
    const FixtureRecord& fixture = *GetFixtureById(data, fixtureId);
    if (fixture.played == 0) return kNotPlayed;
    if (IsSingleMatchStage(data, fixture.competitionId, fixture.value68)) {
        if (ShootOutGoals(fixture, 0) != 0 || ShootOutGoals(fixture, 1) != 0) return kByShootOut;
        if (ExtraTimeGoals(fixture, 0) != 0 || ExtraTimeGoals(fixture, 1) != 0) return kInExtraTime;
        return kInTime;
    }
    const Tie& tie = FindTieOfFixture(data, fixtureId);
    if (GetTieResultForTeam(data, tie, tie.GetTeamKey(0).ToWord()) == kTieUndecided) return kInTime;
    const FixtureRecord* first = LegFixture(data, FindFixtureOfPairByKind(data, tie, kFixtureFirstLeg));
    const FixtureRecord* second = LegFixture(data, FindFixtureOfPairByKind(data, tie, kFixtureSecondLeg));
    if (first == nullptr || second == nullptr) return kInTime;
    if (ShootOutGoals(*second, 0) != 0 || ShootOutGoals(*second, 1) != 0) return kByShootOut;
    const uint32_t firstHomeTotal = (AllGoals(*first, 0) + AllGoals(*second, 1)) % kTotalModulo;
    const uint32_t firstAwayTotal = (AllGoals(*first, 1) + AllGoals(*second, 0)) % kTotalModulo;
    const bool level = firstHomeTotal == firstAwayTotal;
    if (ExtraTimeGoals(*second, 0) == 0 && ExtraTimeGoals(*second, 1) == 0) {
        if (!level) return kInTime;
        return second->byte5 != 0 ? kInTime : kLevelAfterLegs;
    }
    return level ? kLevelAfterExtraTime : kInExtraTime;
}

namespace {

// The second leg of a final in competitions 10, 78 and 13 always ends in a shoot-out, never on away goals.
bool IsSpecialFinalLeg(const FixtureRecord& fixture) {
    const uint16_t id = fixture.competitionId;
    return fixture.value68 == kRoundCodeFinal && fixture.kind == kFixtureSecondLeg && (id == 10 || id == 78 || id == 13);
}

}  // namespace

uint8_t FixtureAllowsExtraTime(GameData& data, uint16_t fixtureId) {
    const FixtureRecord& fixture = *GetFixtureById(data, fixtureId);
    return fixture.kind == kFixtureFirstLeg ? 0 : data.GetCompetition(fixture.competitionId)->ruleC;
}

uint8_t FixtureAllowsShootout(GameData& data, uint16_t fixtureId) {
    const FixtureRecord& fixture = *GetFixtureById(data, fixtureId);
    if (fixture.kind == kFixtureFirstLeg) return 0;
    if (fixture.kind != kFixtureSingleMatch && IsSpecialFinalLeg(fixture)) return 1;
    return data.GetCompetition(fixture.competitionId)->ruleD;
}

uint8_t FixtureUsesAwayGoals(GameData& data, uint16_t fixtureId) {
    const FixtureRecord& fixture = *GetFixtureById(data, fixtureId);
    if (fixture.kind == kFixtureFirstLeg || fixture.kind == kFixtureSingleMatch || IsSpecialFinalLeg(fixture)) return 0;
    return data.GetCompetition(fixture.competitionId)->ruleE;
}

uint8_t FixtureUsesAwayGoalsInExtraTime(GameData& data, uint16_t fixtureId) {
    const FixtureRecord& fixture = *GetFixtureById(data, fixtureId);
    if (fixture.kind == kFixtureFirstLeg || fixture.kind == kFixtureSingleMatch || IsSpecialFinalLeg(fixture)) return 0;
    return data.GetCompetition(fixture.competitionId)->ruleF;
}

// ---- cup progress ----

uint32_t CountOpenFixturesOfTeam(GameData& data, uint16_t competitionId, uint32_t teamKey) {
    if (competitionId == kNoId16) competitionId = data.currentFixture.competitionId;
    CompetitionRecord* competition = FindCompetitionInUse(data, competitionId);
    if (competition == nullptr) return 0;
    uint32_t open = 0;
    const uint32_t rounds = RoundCountOf(*competition);
    for (uint32_t r = 0; r < rounds; ++r) {
        const Round& round = competition->teams.stages[r];
        const uint32_t ties = TieCountOf(round);
        for (uint32_t t = 0; t < ties; ++t) {
            for (int32_t leg = kFixtureFirstLeg; leg <= kFixtureSingleMatch; ++leg) {
                const FixtureRecord* fixture = LegFixture(data, FindFixtureOfPairByKind(data, round.ties[t], leg));
                if (fixture == nullptr || fixture->played != 0) continue;
                if (!IsValidTeamKey(teamKey) || SideOf(*fixture, teamKey) != 2) ++open;
            }
        }
    }
    return open;
}

bool IsTeamStillInCup(GameData& data, uint16_t competitionId, uint32_t teamKey) {
    CompetitionRecord& competition = *data.GetCompetition(competitionId);
    if (KindOf(competition) != kFormatKnockout || !EntryListHolds(competition, teamKey)) return false;
    const uint32_t rounds = RoundCountOf(competition);
    for (uint32_t r = 0; r < rounds; ++r) {
        const Round& round = competition.teams.stages[r];
        const uint32_t ties = TieCountOf(round);
        for (uint32_t t = 0; t < ties; ++t) {
            if (TieHoldsTeam(round.ties[t], teamKey) && GetTieResultForTeam(data, round.ties[t], teamKey) == kTieOut) {
                return false;
            }
        }
    }
    return true;
}

// ---- winners and places ----

namespace {

// The team of the first standings row of that rank; the invalid key when none.
uint32_t TeamOfRank(GameData& data, uint16_t competitionId, int32_t rank) {
    const StandingsRecord* standings = data.FindStandings(competitionId);
    if (standings == nullptr) return kInvalidTeamKeyWord;
    const uint32_t rows = RowCountOf(*standings);
    for (uint32_t i = 0; i < rows; ++i) {
        if (standings->tableA[i].rank == rank) return standings->tableA[i].team.ToWord();
    }
    return kInvalidTeamKeyWord;
}

// The first tie of the final; null when the cup has no final (a first round's winner is not the cup's).
const Tie* FinalTie(CompetitionRecord& competition) {
    const Round* final = FindRoundOfCode(competition, kRoundCodeFinal);
    return final != nullptr ? &final->ties[0] : nullptr;
}

uint32_t FinalWinner(GameData& data, CompetitionRecord& competition) {
    const Tie* final = FinalTie(competition);
    return final != nullptr ? GetTieWinner(data, *final) : kInvalidTeamKeyWord;
}

uint32_t FinalLoser(GameData& data, CompetitionRecord& competition) {
    const Tie* final = FinalTie(competition);
    return final != nullptr ? GetTieLoser(data, *final) : kInvalidTeamKeyWord;
}

}  // namespace

uint32_t GetCompetitionWinner(GameData& data, uint16_t competitionId) {
    if (!IsCompetitionActive(data, competitionId)) return kInvalidTeamKeyWord;
    CompetitionRecord& competition = *data.GetCompetition(competitionId);
    if (KindOf(competition) == kFormatKnockout) return FinalWinner(data, competition);
    return TeamOfRank(data, competitionId, 1);
}

uint32_t GetCompetitionRunnerUp(GameData& data, uint16_t competitionId) {
    if (!IsCompetitionActive(data, competitionId)) return kInvalidTeamKeyWord;
    CompetitionRecord& competition = *data.GetCompetition(competitionId);
    if (KindOf(competition) == kFormatKnockout) return FinalLoser(data, competition);
    return TeamOfRank(data, competitionId, 2);
}

uint32_t GetCompetitionItem49Key(GameData& data, uint16_t competitionId) {
    if (!IsCompetitionActive(data, competitionId)) return kInvalidTeamKeyWord;
    CompetitionRecord& competition = *data.GetCompetition(competitionId);
    return KindOf(competition) == kFormatKnockout ? FinalWinner(data, competition) : kInvalidTeamKeyWord;
}

uint32_t GetCupFinalLoser(GameData& data, uint16_t competitionId) {
    if (!IsCompetitionActive(data, competitionId)) return kInvalidTeamKeyWord;
    CompetitionRecord& competition = *data.GetCompetition(competitionId);
    return KindOf(competition) == kFormatKnockout ? FinalLoser(data, competition) : kInvalidTeamKeyWord;
}

// ---- standings ----

namespace {

// The team's row in the competition's standings; null when none holds it.
const StandingsRow* FindRowOfTeam(GameData& data, uint16_t competitionId, uint32_t teamKey) {
    const StandingsRecord* standings = data.FindStandings(competitionId);
    if (standings == nullptr || !IsValidTeamKey(teamKey)) return nullptr;
    const uint32_t rows = RowCountOf(*standings);
    for (uint32_t i = 0; i < rows; ++i) {
        if (standings->tableA[i].team.ToWord() == teamKey) return &standings->tableA[i];
    }
    return nullptr;
}

}  // namespace

int32_t GetTeamLeagueRank(GameData& data, uint16_t competitionId, uint32_t teamKey) {
    const int32_t kind = GetCompetitionKind(data, competitionId);
    if ((kind != kFormatLeague && kind != kFormatLeagueStage) || !IsValidTeamKey(teamKey)) return -1;
    const StandingsRow* row = FindRowOfTeam(data, competitionId, teamKey);
    return row != nullptr ? row->rank : -1;
}

bool CanNextMatchDecideQualification(GameData& data, uint16_t competitionId, uint32_t teamKey) {
    if (competitionId == kNoId16) return false;
    const StandingsRecord* standings = data.FindStandings(competitionId);
    const uint32_t rowCount = standings != nullptr ? RowCountOf(*standings) : 0;
    const uint32_t open = CountOpenFixturesOfTeam(data, competitionId, teamKey);
    if (open > rowCount - 1) return false;
    const StandingsRow* own = FindRowOfTeam(data, competitionId, teamKey);
    if (own == nullptr) return false;

    const uint32_t places = data.GetCompetition(competitionId)->qualifyingPlaces;
    const uint32_t cutRank = places + 1;
    const uint32_t rank = static_cast<uint32_t>(own->rank);
    const uint32_t points = own->points;
    const auto others = [&](auto&& visit) {
        for (uint32_t i = 0; i < rowCount; ++i) {
            if (&standings->tableA[i] != own) visit(standings->tableA[i]);
        }
    };
    const auto openOf = [&](const StandingsRow& row) {
        return CountOpenFixturesOfTeam(data, competitionId, row.team.ToWord());
    };

    uint32_t count = 0;
    if (rank > cutRank) {
        others([&](const StandingsRow& row) { count += row.points > points + 3 * open ? 1 : 0; });
        if (count >= cutRank) return false;
    } else {
        others([&](const StandingsRow& row) { count += row.points + 3 * openOf(row) >= points ? 1 : 0; });
        if (count < places && rank <= places) return false;
    }
    if (open == 1) return true;

    const StandingsRow* atCut = nullptr;
    others([&](const StandingsRow& row) {
        if (atCut == nullptr && static_cast<uint32_t>(row.rank) == cutRank) atCut = &row;
    });
    if (rank < cutRank) {
        if (atCut == nullptr) return false;
        const uint32_t cutPoints = atCut->points;
        const uint32_t cutOpen = openOf(*atCut);
        return cutPoints < points + 3 && 3 * (cutOpen > 0 ? cutOpen - 1 : 0) < points + 3 - cutPoints;
    }
    if (rank > cutRank) {
        if (atCut == nullptr) return false;
        const uint32_t cutPoints = atCut->points;
        return points < cutPoints + 3 && 3 * (open > 0 ? open - 1 : 0) < cutPoints + 3 - points;
    }
    return false;
}

// ---- club career ----

namespace {

constexpr uint16_t kSecondDivisionA = 49;
constexpr uint16_t kSecondDivisionB = 61;
constexpr int32_t kPromotionPlaces = 3;
constexpr int32_t kRelegationPlaces = 3;

bool IsFebruaryStartMode() {
    const int32_t mode = modeenv::GameModeId();
    return mode == 34 || mode == 35;
}

struct CareerPlace {
    uint16_t league;
    bool promoted;
    bool relegated;
};

CareerPlace PlaceOf(GameData& data, uint32_t teamKey) {
    CareerPlace place{FindLeagueOfTeam(data, teamKey), false, false};
    if (place.league == kNoId16) return place;
    const StandingsRow* row = FindRowOfTeam(data, place.league, teamKey);
    if (row == nullptr) return place;
    const int64_t rows = RowCountOf(*data.GetStandings(place.league));
    const bool secondDivision = place.league == kSecondDivisionA || place.league == kSecondDivisionB;
    place.promoted = secondDivision && row->rank >= 1 && row->rank <= kPromotionPlaces;
    place.relegated = place.league == data.randomBlock.modeValues.careerLeagueId && row->rank > rows - kRelegationPlaces;
    return place;
}

}  // namespace

uint16_t GetNextSeasonLeague(GameData& data, uint32_t teamKey) {
    const CareerPlace place = PlaceOf(data, teamKey);
    if (modeenv::ModeKind() != modeenv::kKindClubCareer) return place.league;
    if (place.promoted) return data.randomBlock.modeValues.careerLeagueId;
    if (place.relegated) return IsFebruaryStartMode() ? kSecondDivisionB : kSecondDivisionA;
    return place.league;
}

int32_t GetCareerLeagueZone(GameData& data, uint32_t teamKey) {
    if (modeenv::ModeKind() != modeenv::kKindClubCareer) return 0;
    const CareerPlace place = PlaceOf(data, teamKey);
    if (place.promoted) return 1;
    if (place.relegated) return 2;
    return 0;
}

// ---- the first user's team ----

namespace {

uint32_t FirstUserTeam(const GameData& data) {
    uint32_t team = kInvalidTeamKeyWord;
    data.FindTeamOfUser(team, 0, 0);
    return team;
}

bool UserTeamEntered(GameData& data, uint16_t competitionId) {
    const uint32_t team = FirstUserTeam(data);
    const CompetitionRecord* competition = data.FindCompetition(competitionId);
    return IsValidTeamKey(team) && competition != nullptr && EntryListHolds(*competition, team);
}

bool UserTeamInRound(GameData& data, uint16_t competitionId, uint32_t roundCode) {
    const uint32_t team = FirstUserTeam(data);
    CompetitionRecord* competition = data.FindCompetition(competitionId);
    if (!IsValidTeamKey(team) || competition == nullptr) return false;
    // A competition without that round has no team in it (round 0 would be another round).
    const Round* round = FindRoundOfCode(*competition, roundCode);
    if (round == nullptr) return false;
    const uint32_t ties = TieCountOf(*round);
    for (uint32_t t = 0; t < ties; ++t) {
        if (TieHoldsTeam(round->ties[t], team)) return true;
    }
    return false;
}

}  // namespace

bool IsUserTeamInCompetition3(GameData& data) { return UserTeamEntered(data, 3); }
bool IsUserTeamInCompetition4(GameData& data) { return UserTeamEntered(data, 4); }
bool IsUserTeamInCompetition6(GameData& data) { return UserTeamEntered(data, 6); }
bool IsUserTeamInCompetition4Or6(GameData& data) {
    return IsUserTeamInCompetition4(data) || IsUserTeamInCompetition6(data);
}
bool IsUserTeamInRound47Of4(GameData& data) { return UserTeamInRound(data, 4, 47); }
bool IsUserTeamInRound47Of6(GameData& data) { return UserTeamInRound(data, 6, 47); }
bool IsUserTeamInRound48Of6(GameData& data) { return UserTeamInRound(data, 6, 48); }
bool IsUserTeamInRound47Of16(GameData& data) { return UserTeamInRound(data, 16, 47); }
bool IsUserTeamInRound47Of4Or6(GameData& data) { return IsUserTeamInRound47Of4(data) || IsUserTeamInRound47Of6(data); }
bool UserTeamReachedRound48Of6(GameData& data) { return IsUserTeamInRound48Of6(data); }

// ---- rounds ----

bool IsWalkoverTie(GameData& data, const Tie& tie) {
    const bool hasSide0 = IsValidTeamKey(tie.GetTeamKey(0).ToWord());
    const bool hasSide1 = IsValidTeamKey(tie.GetTeamKey(1).ToWord());
    if (hasSide0 == hasSide1) return false;
    const uint16_t competitionId = TieCompetitionId(tie);
    if (!IsCompetitionActive(data, competitionId) || data.GetCompetition(competitionId)->inUse == 0) return false;
    const uint32_t emptyReference = tie.sideReferences[hasSide0 ? 1 : 0];
    return ReferencesEqual(emptyReference, kEmptyTieReference);
}

void CollectRoundTeams(GameData& data, uint16_t competitionId, uint32_t roundCode, TeamKeyVector& teams) {
    CompetitionRecord* competition = FindCompetitionInUse(data, competitionId);
    if (competition == nullptr) return;
    const Round& round = FindRound(*competition, roundCode);
    if (round.kind != roundCode) return;
    const uint32_t ties = TieCountOf(round);
    for (uint32_t t = 0; t < ties; ++t) {
        for (uint32_t side = 0; side < 2; ++side) {
            const TeamKey team = round.ties[t].GetTeamKey(side);
            if (team == kInvalidTeamKey || std::find(teams.begin(), teams.end(), team) != teams.end()) continue;
            teams.push_back(team);
        }
    }
}

void AssignRoundTies(GameData& data, uint16_t competitionId, uint32_t roundCode, std::span<const TeamKey> teams) {
    if (teams.empty()) return;
    CompetitionRecord* competition = FindCompetitionInUse(data, competitionId);
    if (competition == nullptr) return;
    Round* round = nullptr;
    for (Round& candidate : competition->teams.stages) {
        if (candidate.kind == roundCode) {
            round = &candidate;
            break;
        }
    }
    if (round == nullptr) return;
    size_t next = 0;
    const uint32_t ties = TieCountOf(*round);
    for (uint32_t t = 0; t < ties && next < teams.size(); ++t) {
        Tie& tie = round->ties[t];
        const bool walkover = IsWalkoverTie(data, tie);
        tie.sides[0] = teams[next++];
        if (walkover) continue;
        if (next == teams.size()) break;
        tie.sides[1] = teams[next++];
        for (int32_t leg = kFixtureFirstLeg; leg <= 3; ++leg) {
            FixtureRecord* fixture = LegFixture(data, FindFixtureOfPairByKind(data, tie, leg));
            if (fixture == nullptr) continue;
            if (leg == kFixtureFirstLeg || leg == kFixtureSingleMatch) {
                fixture->homeTeam = tie.sides[0];
                fixture->awayTeam = tie.sides[1];
            } else if (leg == kFixtureSecondLeg) {
                fixture->homeTeam = tie.sides[1];
                fixture->awayTeam = tie.sides[0];
            }
        }
    }
}

Round* FindRound48Or42(GameData& data, uint16_t competitionId) {
    CompetitionRecord* competition = FindCompetitionInUse(data, competitionId);
    if (competition == nullptr) return nullptr;
    for (const uint32_t code : {48u, 42u}) {
        for (Round& round : competition->teams.stages) {
            if (round.kind == code) return &round;
        }
    }
    return nullptr;
}

}  // namespace tmpdb
