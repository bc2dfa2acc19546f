// The arrangements that run the draw objects: the continental cup draw of competitions 3 and 5 (the draw table
// loaded from the entrants) and the seeded tie draw of competitions 4 and 6 (loaded from the group stage before).
#include <algorithm>
#include <span>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionPages.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/DrawObjects.h"
#include "gamedb/ops/EntrantSelection.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/Progress.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

constexpr uint32_t kGroupSlots = 4;
constexpr uint32_t kOutsidersSeeded = 4;

// The clubs of a league as the entrant selection chooses them (all of them, no fixed or excluded teams). The
// selection's shuffles draw from the generator whether or not the list is read.
TeamKeyVector ListLeagueClubs(GameData& data, uint16_t league) {
    TeamKeyVector clubs;
    TeamKeyVector none;
    SelectCompetitionEntrants(data, EntrantSelection{league, kAllEntrants, clubs, none, none});
    return clubs;
}

bool ListHoldsTeamId(const TeamKeyVector& clubs, const TeamKey& club) {
    return std::any_of(clubs.begin(), clubs.end(), [&](const TeamKey& k) { return k.second == club.second; });
}

// Whether an active league's entry list holds the club (the league kinds' test).
bool LeagueEntriesHold(GameData& data, uint16_t league, const TeamKey& club) {
    const CompetitionRecord* record = FindCompetitionInUse(data, league);
    return IsCompetitionActive(data, league) && record != nullptr && EntryListHolds(*record, club.ToWord());
}

// The club's partner key: {0xFFFF, its league} for the first league that holds it (holds(index, league)), else
// {its country, 0xFFFF}.
template <class Holds>
PartnerPair PartnerKeyOf(GameData& data, const TeamKey& club, Holds holds) {
    PartnerPair key = kNoPartner;
    for (size_t l = 0; l < std::size(kContinentalLeagueIds); ++l) {
        if (holds(l, kContinentalLeagueIds[l])) {
            key.second = kContinentalLeagueIds[l];
            return key;
        }
    }
    key.first = static_cast<uint16_t>(data.GetTeam(club.ToWord())->GetTeamValue9());
    return key;
}

}  // namespace

void DrawTable::LoadCupEntrants(uint16_t competitionId, TeamKeyVector& entrants) {
    competitionId_ = competitionId;
    if (!IsCompetitionActive(data_, competitionId)) return;
    const uint32_t groupCount = data_.GetCompetition(competitionId)->groupCount;
    // Pots are positions divided by the group count: without groups there is nothing to load.
    if (groupCount == 0) return;
    const bool leagueKind = modeenv::IsLeagueModeKind(modeenv::ModeKind());
    if (leagueKind) {
        SortTeamsByRank(data_, entrants);
    } else {
        SortTeamsByStrengthDesc(data_, entrants);
    }
    // Every league is listed once, in every mode kind; only the other kinds read the lists.
    DrawVector<TeamKeyVector> listed;
    for (const uint16_t league : kContinentalLeagueIds) listed.push_back(ListLeagueClubs(data_, league));
    for (size_t position = 0; position < entrants.size(); ++position) {
        const TeamKey& club = entrants[position];
        const PartnerPair key = PartnerKeyOf(data_, club, [&](size_t index, uint16_t league) {
            return leagueKind ? LeagueEntriesHold(data_, league, club) : ListHoldsTeamId(listed[index], club);
        });
        AddCell(DrawCell{entrants[position], static_cast<int32_t>(position / groupCount), kUndecidedHalf, key});
    }
    SortConstraintGroupsBySize();
    AddGroups(0, groupCount / 2, kGroupSlots);
    AddGroups(1, groupCount / 2, kGroupSlots);
}

bool ArrangeContinentalCupDraw(GameData& data, uint16_t competitionId, TeamKeyVector& entrants) {
    const TeamKeyVector kept = entrants;
    DrawTable table(data);
    table.Reset();
    table.LoadCupEntrants(competitionId, entrants);
    // A table without groups would write out nothing and lose the entrants.
    const bool hasGroups = !table.GetHalf(0).empty() || !table.GetHalf(1).empty();
    const bool drawn =
        (hasGroups || kept.empty()) && table.PlaceConstraintGroups() && table.EmitGroupsInRandomOrder(entrants);
    if (!drawn) entrants = kept;
    table.Release();
    return true;
}

void SeededTieDraw::LoadStageEntrants(uint16_t competitionId, const TeamKeyVector& entrants) {
    competitionId_ = competitionId;
    if (!IsCompetitionActive(data_, competitionId) || !modeenv::HasEnvironment() ||
        (competitionId != 4 && competitionId != 6)) {
        return;
    }
    const uint16_t source = competitionId == 4 ? 3 : 5;
    const bool leagueKind = modeenv::IsLeagueModeKind(modeenv::ModeKind());
    uint32_t outsiders = 0;
    for (const TeamKey& club : entrants) {
        // Outside the league kinds each league's clubs are listed again for every entrant, league by league.
        const PartnerPair key = PartnerKeyOf(data_, club, [&](size_t, uint16_t league) {
            return leagueKind ? LeagueEntriesHold(data_, league, club)
                              : ListHoldsTeamId(ListLeagueClubs(data_, league), club);
        });
        TieDrawCell cell{club, -1, key, 0};
        const uint16_t group = FindSubCompetitionOfTeam(data_, source, club.ToWord());
        if (group == kNoId16) {
            if (outsiders >= kOutsidersSeeded) {
                AddOpponent(cell);
            } else {
                AddSeed(cell);
            }
            ++outsiders;
            continue;
        }
        cell.GroupId = data_.GetCompetition(group)->groupIndex;
        const StandingsRecord* standings = data_.FindStandings(group);
        const uint32_t rows = standings != nullptr ? RowCountOf(*standings) : 0;
        if (rows >= 1 && standings->tableA[0].team == club) {
            AddOpponent(cell);
        } else if (rows >= 2 && standings->tableA[1].team == club) {
            AddSeed(cell);
        }
    }
}

bool ArrangeSeededTies(GameData& data, uint16_t competitionId, TeamKeyVector& entrants) {
    const TeamKeyVector kept = entrants;
    SeededTieDraw draw(data);
    draw.Clear();
    draw.LoadStageEntrants(competitionId, entrants);
    // A draw without teams (an inactive competition) would "pair" nothing and empty the list.
    const bool loaded = !draw.GetSeedSlots().empty() || !draw.GetOpponentSlots().empty() || kept.empty();
    const bool drawn = loaded && draw.PairTeams() && draw.EmitPairs(entrants);
    if (!drawn) entrants = kept;
    return true;
}

}  // namespace tmpdb
