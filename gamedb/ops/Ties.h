// Competition results: who goes through a tie and how it was decided, the rules a fixture is played under, cup
// progress, winners and places, league ranks and the club career's division zones; and the round helpers that
// write drawn teams into a round's ties, list a round's teams and tell walkovers.
//
// Sections: ties | fixtures | cup progress | winners and places | standings | club career | user team | rounds.
// Result codes of a tie for a team: 0 through, 1 out, 2 a drawn single match, 3 not decided (or not a side).
// Team keys are 32-bit words; a fixture's legs are found the way FindFixtureOfPairByKind finds them. Everything
// but AssignRoundTies only reads; the thread that may use the work database's records.
#pragma once

#include <cstdint>
#include <span>

#include "gamedb/ops/OpsLists.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

inline constexpr uint32_t kTieThrough = 0;
inline constexpr uint32_t kTieOut = 1;
inline constexpr uint32_t kTieDrawn = 2;
inline constexpr uint32_t kTieUndecided = 3;

// ---- ties ----

// The first of the tie's two leg fixture ids whose fixture has that Leg; 0xFFFF when none.
uint16_t FindFixtureOfPairByKind(GameData& data, const Tie& tie, int32_t leg);
uint32_t GetTieResultForTeam(GameData& data, const Tie& tie, uint32_t teamKey);
// The result of the tie holding the fixture (any round, legs 0-2); 3 when no tie holds it.
uint32_t GetFixtureTieResultForTeam(GameData& data, uint16_t fixtureId, uint32_t teamKey);
// The side with result 0 (winner) or 1 (loser); the invalid key when none.
uint32_t GetTieWinner(GameData& data, const Tie& tie);
uint32_t GetTieLoser(GameData& data, const Tie& tie);
// Side 0 or 1 of the team in the first leg (2: neither) against the first leg's home and away team's scores.
uint32_t CompareTieScores(uint32_t side, uint32_t homeScore, uint32_t awayScore);
// The tie a reference names: its competition's first round of that code (else round 0), the tie at its index
// (tie 0 for index 31 or above 15). Never null.
Tie& ResolveTieReference(GameData& data, uint32_t reference);
// The tie holding the fixture in the round of its StageKind; tie 0 of that round when none. Never null.
Tie& FindTieOfFixture(GameData& data, uint16_t fixtureId);
// Whether the knockout tie waits for a team: a side is empty and, when both sides come from earlier ties, those
// ties have their teams and are decided.
bool IsTieAwaitingTeams(GameData& data, const Tie& tie);

// ---- fixtures ----

// The tie's other leg of a first or second leg; 0xFFFF for other fixtures or when absent.
uint16_t GetOtherLegFixture(GameData& data, uint16_t fixtureId);
// The side's goals (halves and extra time) in the first leg of the fixture's tie; 0 when it has none.
uint32_t GetFirstLegGoals(GameData& data, uint16_t fixtureId, uint32_t side);
// How a played fixture was decided: 0 not played, 1 in normal time, 2 level after two legs (no extra time),
// 3 in extra time, 4 level after extra time, 5 by the shoot-out.
uint32_t GetFixtureDecisionKind(GameData& data, uint16_t fixtureId);
// The competition's regulation flags as they apply to the fixture's leg.
uint8_t FixtureAllowsExtraTime(GameData& data, uint16_t fixtureId);
uint8_t FixtureAllowsShootout(GameData& data, uint16_t fixtureId);
uint8_t FixtureUsesAwayGoals(GameData& data, uint16_t fixtureId);
uint8_t FixtureUsesAwayGoalsInExtraTime(GameData& data, uint16_t fixtureId);

// ---- cup progress ----

// Unplayed leg fixtures of the competition's ties with the team as a side (any team for the invalid key);
// competition 0xFFFF is the current match's. 0 when the competition is not present.
uint32_t CountOpenFixturesOfTeam(GameData& data, uint16_t competitionId, uint32_t teamKey);
// Whether an entrant of a knockout cup has lost no tie.
bool IsTeamStillInCup(GameData& data, uint16_t competitionId, uint32_t teamKey);

// ---- winners and places (the invalid key unless the competition is active) ----

uint32_t GetCompetitionWinner(GameData& data, uint16_t competitionId);
uint32_t GetCompetitionRunnerUp(GameData& data, uint16_t competitionId);
// The winner and the loser of a knockout cup's final; the invalid key for other kinds.
uint32_t GetCompetitionItem49Key(GameData& data, uint16_t competitionId);
uint32_t GetCupFinalLoser(GameData& data, uint16_t competitionId);

// ---- standings ----

// The team's Rank in a league (Kind 1 or 5); -1 when it has no row.
int32_t GetTeamLeagueRank(GameData& data, uint16_t competitionId, uint32_t teamKey);
// Whether the team's next match can settle whether it finishes within the qualifying places.
bool CanNextMatchDecideQualification(GameData& data, uint16_t competitionId, uint32_t teamKey);

// ---- club career (mode kind 12) ----

// The league the team plays in next season (promotion from 49 or 61, relegation from CareerLeagueId).
uint16_t GetNextSeasonLeague(GameData& data, uint32_t teamKey);
// 1 promotion places, 2 relegation places, 0 otherwise (and outside the club career).
int32_t GetCareerLeagueZone(GameData& data, uint32_t teamKey);

// ---- the first user's team ----

bool IsUserTeamInCompetition3(GameData& data);
bool IsUserTeamInCompetition4(GameData& data);
bool IsUserTeamInCompetition6(GameData& data);
bool IsUserTeamInCompetition4Or6(GameData& data);
bool IsUserTeamInRound47Of4(GameData& data);
bool IsUserTeamInRound47Of6(GameData& data);
bool IsUserTeamInRound48Of6(GameData& data);
bool IsUserTeamInRound47Of16(GameData& data);
bool IsUserTeamInRound47Of4Or6(GameData& data);
bool UserTeamReachedRound48Of6(GameData& data);

// ---- rounds ----

// Exactly one side drawn, the other never to be filled (its side reference empty), in an active competition.
bool IsWalkoverTie(GameData& data, const Tie& tie);
// Appends each team of the round's ties not yet listed (side 0, then side 1, tie by tie).
void CollectRoundTeams(GameData& data, uint16_t competitionId, uint32_t roundCode, TeamKeyVector& teams);
// Writes the teams, in order, into the round's ties (two per tie, one into a walkover) and the ties' leg
// fixtures. Nothing for an empty list, an absent competition or a round code none of its rounds has.
void AssignRoundTies(GameData& data, uint16_t competitionId, uint32_t roundCode, std::span<const TeamKey> teams);
// The competition's semi-final round (code 48), else its round of code 42; null when neither (or absent).
Round* FindRound48Or42(GameData& data, uint16_t competitionId);

}  // namespace tmpdb
