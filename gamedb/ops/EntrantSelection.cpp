// The entrant selection and draw dispatch, the registration of an arranged list with the groups, and stage
// entrants from qualifiers with the user teams put in.
//
// Sections: issue notes | candidates | selection | draw dispatch | registration | stage entrants.
#include "gamedb/ops/EntrantSelection.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <span>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionPages.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/CupEntrants.h"
#include "gamedb/ops/DrawHelpers.h"
#include "gamedb/ops/DrawObjects.h"
#include "gamedb/ops/GroupDraws.h"
#include "gamedb/ops/MatchSlots.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/TeamEntry.h"
#include "gamedb/ops/TeamQueries.h"
#include "gamedb/ops/TeamRegions.h"
#include "gamedb/ops/TournamentEntrants.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

// ---- issue notes ----

DrawIssueCounts gIssues;
constexpr uint32_t kLinesPerIssue = 8;

// Counts an outcome the selection passes over and, in debug builds, writes the first few of each kind to stderr.
void NoteIssue(std::atomic<uint32_t>& counter, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NoteIssue(std::atomic<uint32_t>& counter, const char* format, ...) {
    const uint32_t seen = counter.fetch_add(1, std::memory_order_relaxed);
#ifndef NDEBUG
    if (seen < kLinesPerIssue) {
        char line[200];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(line, sizeof(line), format, arguments);
        va_end(arguments);
        std::fprintf(stderr, "entrant selection: %s\n", line);
    }
#else
    (void)seen;
    (void)format;
#endif
}

bool Holds(std::span<const TeamKey> teams, const TeamKey& key) {
    return std::find(teams.begin(), teams.end(), key) != teams.end();
}

bool InRange(uint16_t id, uint16_t first, uint16_t last) { return id >= first && id <= last; }

// ---- candidates ----

constexpr uint16_t kHostExcludedFrom[] = {39, 3900, 3901};

// The candidates of the competition's entry regions: teams with 11 or more members in neither list.
TeamKeyVector GatherCandidates(GameData& data, uint16_t id, int32_t kind, const TeamKeyVector& fixedEntrants,
                               const TeamKeyVector& excludedTeams) {
    TeamKeyVector candidates;
    IdVector regions;
    GetCompetitionEntryRegions(id, regions);
    for (const uint32_t region : regions) {
        TeamKeyVector listed;
        CollectRegionTeams(data, listed, region, 0);
        for (const TeamKey& entry : listed) {
            TeamKey key = entry;
            if (kind != modeenv::kKindCup) {
                const uint32_t found = FindTeamKeyById(data, entry.second);
                if (found == kInvalidTeamKeyWord) continue;
                key = TeamKey::FromWord(found);
            }
            const TeamRecord* team = data.FindTeam(key.ToWord());
            if (team == nullptr || MemberCountOf(*team) < kMinimumCandidateMembers) continue;
            if (Holds(fixedEntrants, key) || Holds(excludedTeams, key)) continue;
            candidates.push_back(key);
        }
    }
    return candidates;
}

// ---- selection ----

void NoteRuleFailure(uint16_t id, const char* rule) {
    NoteIssue(gIssues.ruleFailures, "competition %u: %s did not deliver; the selection goes on", id, rule);
}

// Applies the competition's selection rule (step 5 of the selection).
void ApplySelectionRule(GameData& data, uint16_t id, int32_t kind, EntrantSelection& selection,
                        TeamKeyVector& candidates) {
    const bool tournamentKind = modeenv::IsTournamentKind(kind);
    const bool qualifier = InRange(id, 36, 41) || id == 43 || id == 44 || id == 46;
    if (id == 3 || id == 5) {
        if (!SelectEntrantsFromReservePools(data, id, selection.WantedCount, selection.Output, selection.FixedEntrants,
                                            selection.ExcludedTeams)) {
            NoteRuleFailure(id, "the reserve pools");
        }
    } else if (id == 8 || id == 9 || id == 76 || id == 77) {
        if (!DeductPlayOffSlots(selection.WantedCount, id >= 76)) NoteRuleFailure(id, "the play-off deduction");
        ShuffleTeamKeys(data, candidates);
    } else if (id == 11 || id == 12) {
        if (!DeductSecondStageFixedSlots(selection.WantedCount)) NoteRuleFailure(id, "the second-stage deduction");
        ShuffleTeamKeys(data, candidates);
    } else if (id == 15) {
        if (!SelectTwoSidedCupEntrants(data, selection.WantedCount, selection.Output, candidates,
                                       selection.FixedEntrants, selection.ExcludedTeams)) {
            NoteRuleFailure(id, "the two-sided selection");
        }
    } else if (id == 34 && tournamentKind) {
        if (!SelectTournamentEntrantsWithReserve(data, id, selection.Output, selection.FixedEntrants,
                                                 selection.ExcludedTeams)) {
            NoteRuleFailure(id, "the confederation places");
        }
    } else if (id == 34) {
        if (!SelectTournamentEntrantsByQuota(data, id, selection.Output, candidates, selection.FixedEntrants,
                                             selection.ExcludedTeams, !modeenv::IsLeagueModeKind(kind))) {
            NoteRuleFailure(id, "the confederation quotas");
        }
    } else if (qualifier && (kind == modeenv::kKindClubCareer || kind == modeenv::kKindPlayerCareer)) {
        SortTeamsByNationalRank(data, candidates);
    } else if (qualifier && tournamentKind) {
        if (!SelectQualifierEntrants(data, id, selection.WantedCount, selection.Output, candidates,
                                     selection.FixedEntrants, selection.ExcludedTeams)) {
            NoteRuleFailure(id, "the qualifier selection");
        }
    } else if (id == 47 || id == 48) {
        ThinCandidateList(data, candidates);
    } else {
        ShuffleTeamKeys(data, candidates);
    }
}

}  // namespace

const DrawIssueCounts& GetDrawIssueCounts() { return gIssues; }

void ResetDrawIssueCounts() {
    gIssues.ruleFailures.store(0, std::memory_order_relaxed);
    gIssues.arrangementFailures.store(0, std::memory_order_relaxed);
    gIssues.registrationsRefused.store(0, std::memory_order_relaxed);
}

void SelectCompetitionEntrants(GameData& data, EntrantSelection selection) {
    if (!modeenv::HasEnvironment()) return;
    const int32_t kind = modeenv::ModeKind();
    const uint16_t id = static_cast<uint16_t>(selection.CompetitionId);
    if (modeenv::IsTournamentKind(kind) &&
        std::find(std::begin(kHostExcludedFrom), std::end(kHostExcludedFrom), id) != std::end(kHostExcludedFrom)) {
        const uint32_t host = FindTeamKeyById(data, kHostTeamId);
        if (host != kInvalidTeamKeyWord) selection.ExcludedTeams.push_back(TeamKey::FromWord(host));
    }
    TeamKeyVector candidates = GatherCandidates(data, id, kind, selection.FixedEntrants, selection.ExcludedTeams);
    for (const TeamKey& candidate : candidates) {
        if (data.GetTeam(candidate.ToWord())->GetUserSlot() != kNoUserSlot)
            selection.FixedEntrants.push_back(candidate);
    }
    ApplySelectionRule(data, id, kind, selection, candidates);
    ShuffleTeamKeys(data, selection.FixedEntrants);
    for (const TeamKey& team : selection.FixedEntrants) {
        if (selection.Output.size() >= selection.WantedCount) break;
        if (!Holds(selection.Output, team)) selection.Output.push_back(team);
    }
    for (const TeamKey& team : candidates) {
        if (selection.Output.size() >= selection.WantedCount) break;
        if (!Holds(selection.Output, team)) selection.Output.push_back(team);
    }
    ArrangeCompetitionEntrants(data, id, selection.Output);
}

// ---- draw dispatch ----

namespace {

void NoteArrangement(bool arranged, uint16_t id, const char* routine) {
    if (!arranged) NoteIssue(gIssues.arrangementFailures, "competition %u: %s left the list undrawn", id, routine);
}

}  // namespace

bool ArrangeCompetitionEntrants(GameData& data, int32_t competitionId, TeamKeyVector& entrants) {
    const uint16_t id = static_cast<uint16_t>(competitionId);
    const int32_t kind = modeenv::ModeKind();
    const bool leagueKind = modeenv::IsLeagueModeKind(kind);
    const uint32_t groupCount = FindCompetitionInUse(data, id) != nullptr ? data.GetCompetition(id)->groupCount : 0;
    switch (id) {
        case 2:
        case 48:
        case 64:
            ShuffleTeamKeys(data, entrants);
            break;
        case 3:
        case 5:
            ArrangeContinentalCupDraw(data, id, entrants);
            break;
        case 4:
        case 6:
            ArrangeSeededTies(data, id, entrants);
            break;
        case 8:
        case 76:
            if (leagueKind) {
                NoteArrangement(DealGroupsApartByCountry(data, entrants, groupCount), id, "the country-apart deal");
            } else {
                ArrangeContinentalGroupSlots(data, entrants, 0);
            }
            break;
        case 9:
        case 77:
            if (leagueKind) {
                ArrangeGroupStageWithPlayOffSlots(data, entrants, id == 77);
            } else {
                ArrangeContinentalGroupSlots(data, entrants, id == 77 ? 1 : 0);
            }
            break;
        case 10:
            ArrangeGroupWinnersBracket(data, entrants, 0);
            break;
        case 78:
            ArrangeGroupWinnersBracket(data, entrants, 1);
            break;
        case 11:
            if (leagueKind) {
                NoteArrangement(DealGroupsApartByCountry(data, entrants, groupCount), id, "the country-apart deal");
            } else {
                ArrangeSecondGroupStage(data, entrants);
            }
            break;
        case 12:
            if (!leagueKind) ArrangeSecondGroupStage(data, entrants);
            break;
        case 13:
            CollectBracketGroupWinners(data, entrants);
            break;
        case 15:
            if (leagueKind) NoteArrangement(DealTwoZoneGroups(data, entrants), id, "the two-zone deal");
            break;
        case 16:
            ArrangeEightGroupKnockout(data, entrants);
            break;
        case 34:
            if (modeenv::IsTournamentKind(kind)) {
                ArrangeWorldTournamentEntrants(data, entrants);
            } else {
                ArrangeTournamentPots(data, entrants);
            }
            break;
        case 35:
        case 42:
        case 45:
            SeedFromPreviousGroupStage(data, id, entrants);
            break;
        case 36:
        case 37:
        case 38:
        case 39:
        case 40:
        case 41:
        case 44:
        case 47:
            if (modeenv::IsTournamentKind(kind)) {
                NoteArrangement(ArrangeQualifierEntrants(data, id, entrants), id, "the qualifier arrangement");
            } else {
                const int32_t teamType =
                    FindCompetitionInUse(data, id) != nullptr ? data.GetCompetition(id)->teamType : 0;
                DealSeededGroups(data, entrants, groupCount, teamType);
            }
            break;
        case 43:
        case 46:
            ArrangeSeededGroups(data, id, entrants);
            break;
        case 69:
            NoteArrangement(PairTopHalfWithBottomHalf(data, entrants), id, "the top-bottom pairing");
            break;
        default:
            break;
    }
    return true;
}

bool DeductSecondStageFixedSlots(uint32_t& wantedCount) {
    StageSlotList slots;
    GetSecondStageSlotSources(slots);
    const uint32_t fixed = static_cast<uint32_t>(
        std::count_if(slots.begin(), slots.end(), [](const StageSlot& slot) { return slot[1] != kDrawnSlot; }));
    if (wantedCount < fixed) return false;
    wantedCount -= fixed;
    return true;
}

// ---- registration ----

void RegisterSubCompetitionEntrants(GameData& data, int32_t competitionId, const TeamKeyVector& entrants,
                                    int32_t flag) {
    const uint16_t id = static_cast<uint16_t>(competitionId);
    GroupEntrantMap groups;
    if (!DistributeEntrantsToGroups(data, id, groups, entrants)) {
        NoteIssue(gIssues.registrationsRefused,
                  "competition %u: %zu entrants do not fill its groups evenly; none registered", id, entrants.size());
        return;
    }
    for (const auto& [group, teams] : groups) {
        SetCompetitionEntries(data, group, teams, static_cast<uint8_t>(flag));
    }
}

// ---- stage entrants ----

namespace {

constexpr uint32_t kLowKeyBits = 0x0FFFFFFFu;

// Removes the position from the free positions (the last takes its place); false when it is not free.
bool TakeFree(DrawVector<uint32_t>& free, uint32_t position) {
    const auto found = std::find(free.begin(), free.end(), position);
    if (found == free.end()) return false;
    *found = free.back();
    free.pop_back();
    return true;
}

// The qualifiers of a stage, and whether placeholders may stand among them; false for a stage without them.
bool GatherQualifiers(GameData& data, uint16_t id, uint32_t wantedCount, TeamKeyVector& qualifiers,
                      bool& placeholdersAllowed) {
    placeholdersAllowed = true;
    switch (id) {
        case 8:
        case 9:
            CollectGroupPlaceTeams(data, qualifiers, false);
            return true;
        case 76:
        case 77:
            CollectGroupPlaceTeams(data, qualifiers, true);
            return true;
        case 11:
        case 12:
            CollectGroupStageQualifiers(data, qualifiers);
            return true;
        case 15:
            placeholdersAllowed = false;
            CollectEightGroupQualifiers(data, qualifiers);
            return true;
        case 41:
        case 44: {
            placeholdersAllowed = false;
            const uint32_t groupCount = data.GetCompetition(id)->groupCount;
            // Without groups the stage has no fixed places: the list stays short and the plain selection runs.
            if (groupCount == 0) return true;
            const uint32_t perGroup = wantedCount / groupCount;
            for (const CompetitionRecord& record : CompetitionsInUse(data)) {
                if (record.alternateId != id) continue;
                TeamKeyVector places(perGroup, kInvalidTeamKey);
                GetFixedEntryTeams(data, record.id, places.data(), perGroup);
                qualifiers.insert(qualifiers.end(), places.begin(), places.end());
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

void SelectStageEntrantsWithUserTeams(GameData& data, uint16_t competitionId, uint32_t wantedCount,
                                      TeamKeyVector& output, TeamKeyVector& fixedEntrants,
                                      TeamKeyVector& excludedTeams) {
    const EntrantSelection plain{competitionId, wantedCount, output, fixedEntrants, excludedTeams};
    TeamKeyVector qualifiers;
    bool placeholdersAllowed = true;
    if (!GatherQualifiers(data, competitionId, wantedCount, qualifiers, placeholdersAllowed) ||
        qualifiers.size() != wantedCount || (!placeholdersAllowed && Holds(qualifiers, kInvalidTeamKey))) {
        SelectCompetitionEntrants(data, plain);
        return;
    }
    DrawVector<uint32_t> free;
    for (uint32_t i = 0; i < qualifiers.size(); ++i) {
        if (qualifiers[i] != kInvalidTeamKey) free.push_back(i);
    }
    for (const TeamKey& team : fixedEntrants) {
        const auto found = std::find(qualifiers.begin(), qualifiers.end(), team);
        if (found != qualifiers.end()) TakeFree(free, static_cast<uint32_t>(found - qualifiers.begin()));
    }
    struct Replacement {
        uint32_t position;
        TeamKey entrant;
    };
    DrawVector<Replacement> replacements;
    if (modeenv::GameModeId() == 28) {
        for (const TeamKey& team : fixedEntrants) {
            const auto found = std::find_if(qualifiers.begin(), qualifiers.end(), [&](const TeamKey& q) {
                return q != kInvalidTeamKey && (q.ToWord() & kLowKeyBits) == (team.ToWord() & kLowKeyBits);
            });
            if (found == qualifiers.end()) continue;
            const uint32_t position = static_cast<uint32_t>(found - qualifiers.begin());
            if (TakeFree(free, position)) replacements.push_back(Replacement{position, team});
        }
    }
    for (const TeamKey& team : fixedEntrants) {
        if (Holds(qualifiers, team)) continue;
        const auto paired = std::find_if(replacements.begin(), replacements.end(),
                                         [&](const Replacement& r) { return r.entrant == team; });
        if (paired != replacements.end()) {
            qualifiers[paired->position] = team;
            continue;
        }
        // With no free place left the user team stays out; the draw is never made on an empty set.
        if (free.empty()) continue;
        const uint32_t drawn = DrawDatabasePercent(data, static_cast<uint32_t>(free.size()));
        const size_t pick = std::min<size_t>(drawn, free.size() - 1);
        qualifiers[free[pick]] = team;
        free[pick] = free.back();
        free.pop_back();
    }
    output.insert(output.end(), qualifiers.begin(), qualifiers.end());
}

}  // namespace tmpdb
