// Automatic line-up selection.
//
// Sections: plan, state and candidate | criteria and ranking | slot demand and picks | the selection | takers
// after a load.
#include "gamedb/ops/Lineup.h"

#include <algorithm>
#include <iterator>

#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/system/MatchTeamData.h"
#include "gamedb/work/Counts.h"
#include "gamedb/work/WorkDatabase.h"

namespace tmpdb {

namespace {

constexpr uint32_t kNoPlayerId = 0;
constexpr uint32_t kPatternPicks = 5;
constexpr uint32_t kSetPieceRoles = 6;
constexpr uint32_t kGoalkeeperSetPieceScore = 1;
constexpr int32_t kNoFitRating = 1;
constexpr uint32_t kRegisteredFallback = 12;
constexpr int32_t kHeroMargin = 5;
constexpr int32_t kModeKindTrainingA = 6;
constexpr int32_t kModeKindTrainingB = 7;

// Pick i (1-4) of pattern p takes the second-best candidate when bit 4 - i of p is set; pick 0 always the best.
constexpr uint32_t PatternRank(uint32_t pattern, uint32_t pick) {
    return pick == 0 || pick >= kPatternPicks ? 0 : (pattern >> (kPatternPicks - 1 - pick)) & 1u;
}

uint32_t Field(const PlayerRecord& player, uint32_t field, uint32_t fallback = 0) {
    uint32_t value = fallback;
    player.GetPackedField(field, value);
    return value;
}

bool HasAptitude(const PlayerRecord& player, uint32_t position) {
    return Field(player, PositionFieldIdOf(position)) != 0;
}

bool IsMemberIndex(int32_t member) { return member >= 0 && member < static_cast<int32_t>(kLineupMemberCount); }

bool IsEligibleFree(const LineupState& state, int32_t member) {
    return IsMemberIndex(member) && state.Eligible[member] != 0 && state.Used[member] == 0;
}

// The index of the order entry 0-10 holding member, or -1.
int32_t FindStarterEntry(const LineupPlan& plan, int32_t member) {
    if (!IsMemberIndex(member)) return -1;
    for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
        if (plan.MemberOrder[s] == member) return static_cast<int32_t>(s);
    }
    return -1;
}

int32_t Tolerance(int32_t kind) {
    if (kind == 3 || kind == 7) return 10;
    if (kind == 5) return 1;
    return 0;
}

// The record of a member key: the game data's, or in a match the first of the two sides' players with that key.
const PlayerRecord* FindMemberRecord(GameData* data, const MatchTeamData* match, bool inMatch, const PlayerKey& key) {
    if (key == kInvalidPlayerKey) return nullptr;
    if (!inMatch) return data != nullptr ? data->FindPlayer(key.first, key.id) : nullptr;
    if (match == nullptr) return nullptr;
    for (uint32_t side = 0; side < kMatchSideCount; ++side) {
        for (uint32_t slot = 0; slot < kMatchMemberCount; ++slot) {
            const PlayerRecord& record = match->GetMember(side, slot);
            if (record.GetKey() == key) return &record;
        }
    }
    return nullptr;
}

uint8_t RateAt(const PlayerRecord& player, int32_t position, int32_t condition = kNormalCondition) {
    return RatePlayer(player, static_cast<uint32_t>(position), condition);
}

// Places member into slot, clearing the Used flag of the member it displaces.
void PlaceDisplacing(LineupState& state, uint32_t slot, int32_t member) {
    const int32_t displaced = state.SlotMember[slot];
    if (IsMemberIndex(displaced)) state.Used[displaced] = 0;
    state.SlotMember[slot] = member;
    state.Used[member] = 1;
}

// True when the copy of a fill beats the best so far.
bool IsBetterFill(const LineupState& copy, const LineupState& best, int32_t selectionKind) {
    if (best.Total == 0) return true;
    if (copy.EligiblePicks < best.EligiblePicks) return false;
    const bool moreEligible = copy.EligiblePicks > best.EligiblePicks;
    if (best.AtPositionPicks > copy.AtPositionPicks + 2) return moreEligible;
    const bool better = moreEligible || copy.AtPositionPicks > best.AtPositionPicks + 2;
    if (selectionKind == kSelectByCondition) {
        if (copy.ConditionSum > best.ConditionSum) return true;
        if (copy.ConditionSum < best.ConditionSum) return better;
    }
    return copy.Total > best.Total || better;
}

}  // namespace

// ---- plan, state and candidate ----

void LineupPlan::Reset() {
    CaptainSlot = kNoMember;
    std::fill(std::begin(SetPieceSlots), std::end(SetPieceSlots), kNoMember);
    for (Slot& slot : slots) slot = {0, 0, static_cast<int32_t>(kRegisteredPosition)};
    std::fill(std::begin(MemberOrder), std::end(MemberOrder), kNoMember);
}

void LineupState::Reset() {
    Total = 0;
    EligiblePicks = 0;
    AtPositionPicks = 0;
    ConditionSum = 0;
    std::fill(std::begin(SlotMember), std::end(SlotMember), kNoMember);
    std::fill(std::begin(Used), std::end(Used), uint8_t{0});
    std::fill(std::begin(Eligible), std::end(Eligible), uint8_t{0});
    std::fill(std::begin(Member), std::end(Member), nullptr);
}

void LineupCandidate::Reset() {
    PlayerId = kNoPlayerId;
    Flag = 0;
    Eligible = 0;
    MemberIndex = kNoMember;
    std::fill(std::begin(Kinds), std::end(Kinds), kLineupCriterionEnd);
    std::fill(std::begin(Values), std::end(Values), int16_t{-1});
}

bool HasSeveralPositions(const PlayerRecord& player) {
    uint32_t count = 0;
    for (uint32_t position = 0; position < kPositionCount; ++position) {
        if (HasAptitude(player, position) && ++count > 1) return true;
    }
    return false;
}

// ---- criteria and ranking ----

int32_t EvaluateLineupCriterion(const PlayerRecord& player, int32_t kind, uint32_t position) {
    const bool keeper = HasAptitude(player, kPositionGoalkeeper);
    const bool fits = !((position == kPositionGoalkeeper && !keeper) ||
                        (keeper && position != kPositionGoalkeeper && !HasAptitude(player, position)));
    switch (kind) {
    case 0:
        return Field(player, kFieldPosition, kRegisteredFallback) == position ? 1 : 0;
    case 1:
        return HasAptitude(player, position) ? 1 : 0;
    case 2:
    case 3:
        return fits ? RatePlayer(player, position, kNormalCondition) : kNoFitRating;
    case 4:
    case 5:
        return fits ? static_cast<int32_t>(Field(player, kFieldCondition)) : 0;
    case 6:
    case 7: {
        if (!fits) return kNoFitRating;
        const int32_t own = static_cast<int32_t>(Field(player, kFieldCondition));
        return (RatePlayer(player, position, kNormalCondition) + RatePlayer(player, position, own)) / 2;
    }
    default:
        return 255;
    }
}

int32_t GetLineupCriterion(int32_t selectionKind, uint32_t n) {
    static constexpr int32_t kByRating[] = {1, 3, 2, 4};
    static constexpr int32_t kByCondition[] = {1, 5, 6, 4};
    static constexpr int32_t kFresh[] = {1, 6, 2};
    switch (selectionKind) {
    case kSelectByRating:
        return n < std::size(kByRating) ? kByRating[n] : kLineupCriterionEnd;
    case kSelectByCondition:
        return n < std::size(kByCondition) ? kByCondition[n] : kLineupCriterionEnd;
    case kSelectKeepStarters:
    case kSelectFresh:
        return n < std::size(kFresh) ? kFresh[n] : kLineupCriterionEnd;
    default:
        return kLineupCriterionEnd;
    }
}

int32_t CompareLineupCandidates(const LineupCandidate& a, const LineupCandidate& b) {
    const bool aNone = a.PlayerId == kNoPlayerId;
    const bool bNone = b.PlayerId == kNoPlayerId;
    if (aNone || bNone) return aNone == bNone ? 0 : (aNone ? 1 : -1);
    if (a.Eligible == 0 || b.Eligible == 0) {
        return (a.Eligible == 0) == (b.Eligible == 0) ? 0 : (a.Eligible == 0 ? 1 : -1);
    }
    const bool aLast = a.Flag == kMemberLastResort;
    const bool bLast = b.Flag == kMemberLastResort;
    if (aLast || bLast) return aLast == bLast ? 0 : (aLast ? 1 : -1);
    for (uint32_t n = 0; n < kLineupCriterionCount && a.Kinds[n] < kLineupCriterionEnd; ++n) {
        const int32_t difference = a.Values[n] - b.Values[n];
        if (difference > Tolerance(a.Kinds[n])) return -1;
        if (-difference > Tolerance(a.Kinds[n])) return 1;
    }
    return 0;
}

void SortLineupCandidates(LineupCandidate (&candidates)[kLineupMemberCount]) {
    for (uint32_t i = 1; i < kLineupMemberCount; ++i) {
        const LineupCandidate moving = candidates[i];
        uint32_t j = i;
        while (j > 0 && CompareLineupCandidates(moving, candidates[j - 1]) < 0) {
            candidates[j] = candidates[j - 1];
            --j;
        }
        candidates[j] = moving;
    }
}

// ---- slot demand and picks ----

float ComputeSlotDemand(const LineupPlan& plan, uint32_t position, const LineupState& state) {
    uint32_t filled = 0;
    for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
        if (state.SlotMember[s] != kNoMember && plan.slots[s].position == static_cast<int32_t>(position)) ++filled;
    }
    uint32_t candidates = 0;
    uint32_t several = 0;
    uint32_t natural = 0;
    for (uint32_t m = 0; m < kLineupMemberCount; ++m) {
        const PlayerRecord* player = state.Member[m];
        if (state.Eligible[m] == 0 || state.Used[m] != 0 || player == nullptr || !HasAptitude(*player, position)) {
            continue;
        }
        ++candidates;
        if (HasSeveralPositions(*player)) ++several;
        if (Field(*player, kFieldPosition, kRegisteredFallback) == position) ++natural;
    }
    if (candidates == 0) return 0.0f;
    const float filledF = static_cast<float>(filled);
    const float demand = filledF / (static_cast<float>(candidates) - 0.5f * static_cast<float>(several));
    if (natural == 0) {
        const float share = filledF / static_cast<float>(candidates);
        return share < 1.0f ? demand * share : demand;
    }
    if (filled == natural) return demand * 1.3f;
    return demand * (filledF / static_cast<float>(natural));
}

uint32_t PickNextLineupSlot(const LineupPlan& plan, const LineupState& state) {
    uint32_t chosen = kNoLineupSlot;
    float best = -1.0f;
    for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
        if (state.SlotMember[s] != kNoMember) continue;
        const int32_t position = plan.slots[s].position;
        if (position == static_cast<int32_t>(kPositionGoalkeeper)) return s;
        const float demand = ComputeSlotDemand(plan, static_cast<uint32_t>(position), state);
        if (demand >= best) {
            best = demand;
            chosen = s;
        }
    }
    return chosen;
}

int32_t PickLineupCandidate(uint32_t position, uint32_t rank, const LineupState& state, const LineupOptions& options) {
    LineupCandidate candidates[kLineupMemberCount];
    for (uint32_t j = 0; j < kLineupMemberCount; ++j) {
        LineupCandidate& candidate = candidates[j];
        candidate.Reset();
        const PlayerRecord* player = state.Member[j];
        // A member who may not play is never picked, not even as a last resort: he is listed after the squad.
        if (player == nullptr || player->keyId == kNoPlayerId || state.Used[j] != 0 || state.Eligible[j] == 0) {
            continue;
        }
        candidate.PlayerId = player->keyId;
        candidate.Eligible = state.Eligible[j];
        candidate.Flag = options.MemberFlags[j];
        candidate.MemberIndex = static_cast<int32_t>(j);
        for (uint32_t n = 0; n < kLineupCriterionCount; ++n) {
            const int32_t kind = GetLineupCriterion(options.SelectionKind, n);
            if (kind >= kLineupCriterionEnd) break;
            candidate.Kinds[n] = kind;
            candidate.Values[n] = static_cast<int16_t>(EvaluateLineupCriterion(*player, kind, position));
        }
    }
    SortLineupCandidates(candidates);
    return rank < kLineupMemberCount ? candidates[rank].MemberIndex : kNoMember;
}

void FillLineupPattern(LineupState& state, uint32_t pattern, const LineupPlan& plan, const LineupOptions& options) {
    if (pattern >= kLineupPatternCount) return;
    state.Total = 0;
    state.AtPositionPicks = 0;
    state.ConditionSum = 0;
    for (uint32_t pick = 0; pick < kLineupSlotCount; ++pick) {
        const uint32_t slot = PickNextLineupSlot(plan, state);
        if (slot == kNoLineupSlot) break;
        const int32_t position = plan.slots[slot].position;
        const int32_t member =
            PickLineupCandidate(static_cast<uint32_t>(position), PatternRank(pattern, pick), state, options);
        const PlayerRecord* player = IsMemberIndex(member) ? state.Member[member] : nullptr;
        if (player == nullptr) continue;  // a lost pick: the slot stays empty
        state.Used[member] = 1;
        state.SlotMember[slot] = member;
        state.Total = static_cast<uint16_t>(state.Total + RateAt(*player, position));
        state.ConditionSum = static_cast<uint8_t>(state.ConditionSum + Field(*player, kFieldCondition));
        if (Field(*player, kFieldPosition, kRegisteredFallback) == static_cast<uint32_t>(position)) {
            ++state.AtPositionPicks;
        }
        if (state.Eligible[member] != 0) ++state.EligiblePicks;
    }
}

uint32_t FindSlotForHero(const LineupPlan& plan, const LineupState& state, const PlayerRecord& hero) {
    uint32_t chosen = kNoLineupSlot;
    int32_t smallest = 0;
    for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
        const int32_t position = plan.slots[s].position;
        if (!HasAptitude(hero, static_cast<uint32_t>(position))) continue;
        // A lost pick leaves a slot without a starter: nobody to compare with.
        const PlayerRecord* starter = state.GetMember(static_cast<uint32_t>(plan.MemberOrder[s]));
        if (starter == nullptr) continue;
        const int32_t difference = RateAt(*starter, position) - RateAt(hero, position);
        if (chosen == kNoLineupSlot || difference < smallest) {
            chosen = s;
            smallest = difference;
        }
    }
    return chosen != kNoLineupSlot && smallest <= kHeroMargin ? chosen : kNoLineupSlot;
}

// ---- the selection ----

void AutoSelectLineup(GameData* data, const MatchTeamData* match, LineupPlan& plan, const TeamRecord& team,
                      const LineupOptions& options, uint16_t fixtureId, bool inMatch) {
    const int32_t modeKind = modeenv::ModeKind();
    const uint16_t currentId = data != nullptr ? data->currentFixture.fixtureId : kNoId16;
    bool allPatterns = options.AllPatterns != 0 || fixtureId == currentId;
    if (fixtureId == kNoId16 &&
        (modeKind == kModeKindTrainingA || modeKind == kModeKindTrainingB ||
         (modeKind >= modeenv::kKindFirstOnline && modeKind <= modeenv::kKindLastOnline))) {
        allPatterns = true;
    }
    const int32_t kind = options.SelectionKind;
    if (kind < kSelectKeepStarters || kind > kSelectByCondition) return;
    const uint32_t squadSize = static_cast<uint8_t>(options.SquadSize);
    const ModeValues* mode = data != nullptr ? &data->randomBlock.modeValues : nullptr;
    const bool heroTournament =
        modeKind == modeenv::kKindTournamentHero && mode != nullptr && mode->tournamentOption == 1;

    // Base state: who may play.
    LineupState base;
    base.Reset();
    uint32_t eligibleCount = 0;
    int32_t hero = -1;
    const uint32_t memberCount = MemberCountOf(team);
    for (uint32_t i = 0; i < kLineupMemberCount; ++i) {
        const PlayerKey key = i < memberCount ? team.GetMember(i) : kInvalidPlayerKey;
        const PlayerRecord* player = FindMemberRecord(data, match, inMatch, key);
        base.Member[i] = player;
        if (player == nullptr) {
            // No player (or one the database lacks): never picked, listed nowhere.
            base.Used[i] = 1;
            continue;
        }
        const bool available = inMatch || data == nullptr || CanPlayerPlay(*data, key, fixtureId);
        if (available) {
            base.Eligible[i] = 1;
            ++eligibleCount;
        }
        if (!inMatch && mode != nullptr && key == mode->careerHeroKey) hero = static_cast<int32_t>(i);
    }

    // The old order.
    if (kind == kSelectKeepStarters) {
        for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
            const int32_t member = plan.MemberOrder[s];
            // A stored order may name one member in several slots: he keeps the first.
            const bool placedBefore = IsMemberIndex(member) && std::find(plan.MemberOrder, plan.MemberOrder + s,
                                                                         member) != plan.MemberOrder + s;
            if (IsMemberIndex(member) && base.Eligible[member] != 0 && !placedBefore) {
                base.SlotMember[s] = member;
                base.Used[member] = 1;
            } else {
                plan.MemberOrder[s] = kNoMember;
                base.SlotMember[s] = kNoMember;
                if (IsMemberIndex(member) && base.Member[member] != nullptr && !placedBefore) base.Used[member] = 0;
            }
        }
        for (uint32_t k = kLineupSlotCount; k < kLineupMemberCount; ++k) {
            const int32_t member = plan.MemberOrder[k];
            if (IsMemberIndex(member) && base.Member[member] != nullptr) base.Used[member] = 0;
        }
    } else {
        std::fill(std::begin(plan.MemberOrder), std::end(plan.MemberOrder), kNoMember);
    }

    // Fixed members.
    for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
        const int32_t member = options.FixedMembers[s];
        if (!IsMemberIndex(member) || base.Member[member] == nullptr || base.Eligible[member] == 0) continue;
        // One member, one slot: a fixed member leaves any slot the old order gave him.
        for (int32_t& other : base.SlotMember) {
            if (other == member) other = kNoMember;
        }
        PlaceDisplacing(base, s, member);
    }

    // The hero.
    const PlayerRecord* heroRecord = hero >= 0 ? base.Member[hero] : nullptr;
    if (heroRecord != nullptr && base.Eligible[hero] != 0 && base.Used[hero] == 0) {
        if (heroTournament) {
            if (Field(*heroRecord, kFieldPosition, kRegisteredFallback) == kPositionGoalkeeper) {
                PlaceDisplacing(base, 0, hero);
            }
        } else if (eligibleCount <= squadSize) {
            uint32_t bestSlot = 0;
            int32_t bestRating = -1;
            for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
                const int32_t rating = RateAt(*heroRecord, plan.slots[s].position);
                if (rating >= bestRating) {
                    bestRating = rating;
                    bestSlot = s;
                }
            }
            PlaceDisplacing(base, bestSlot, hero);
        }
    }

    // The fill patterns.
    LineupState best;
    best.Reset();
    for (uint32_t pattern = 0; pattern < kLineupPatternCount; ++pattern) {
        if (!allPatterns && pattern % 4 != 0) continue;
        LineupState copy = base;
        FillLineupPattern(copy, pattern, plan, options);
        if (IsBetterFill(copy, best, kind)) best = copy;
    }

    // Starters.
    for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
        plan.MemberOrder[s] = best.SlotMember[s];
        if (IsMemberIndex(best.SlotMember[s])) base.Used[best.SlotMember[s]] = 1;
    }

    // Kind 1 keeps the old bench order of those still free.
    if (kind == kSelectKeepStarters) {
        int32_t kept[kLineupMemberCount];
        uint32_t keptCount = 0;
        for (uint32_t k = kLineupSlotCount; k < kLineupMemberCount; ++k) {
            const int32_t member = plan.MemberOrder[k];
            if (IsEligibleFree(base, member) && base.Member[member] != nullptr) kept[keptCount++] = member;
            plan.MemberOrder[k] = kNoMember;
        }
        for (uint32_t n = 0; n < keptCount; ++n) plan.MemberOrder[kLineupSlotCount + n] = kept[n];
    }

    // Substitutes: chosen as if for a second and a third eleven.
    uint32_t k = kLineupSlotCount;
    for (; k < eligibleCount && k < kLineupMemberCount; ++k) {
        if (k % kLineupSlotCount == 0) std::fill(std::begin(base.SlotMember), std::end(base.SlotMember), kNoMember);
        uint32_t slot = PickNextLineupSlot(plan, base);
        if (slot >= kLineupSlotCount) slot = 0;
        int32_t member = plan.MemberOrder[k];
        if (!IsEligibleFree(base, member)) {
            member = PickLineupCandidate(static_cast<uint32_t>(plan.slots[slot].position), 0, base, options);
        }
        if (k < squadSize && member == hero && hero >= 0 && !heroTournament) {
            const uint32_t heroSlot = FindSlotForHero(plan, base, *heroRecord);
            if (heroSlot < kLineupSlotCount) {
                const int32_t displaced = plan.MemberOrder[heroSlot];
                plan.MemberOrder[heroSlot] = hero;
                base.Used[hero] = 1;
                member = displaced;
            } else {
                base.Used[hero] = 1;
                base.Eligible[hero] = 0;
            }
        }
        plan.MemberOrder[k] = member;
        base.SlotMember[slot] = member;
        if (IsMemberIndex(member)) base.Used[member] = 1;
    }

    // The rest: members who may not play, in index order.
    for (uint32_t m = 0; m < kLineupMemberCount && k < kLineupMemberCount; ++m) {
        if (base.Member[m] == nullptr || base.Eligible[m] != 0 || base.Used[m] != 0) continue;
        plan.MemberOrder[k++] = static_cast<int32_t>(m);
        base.Used[m] = 1;
    }

    const auto isStarter = [&](uint32_t entry) {
        const int32_t member = plan.MemberOrder[entry];
        return IsMemberIndex(member) && base.Eligible[member] != 0 && base.Member[member] != nullptr;
    };

    // Captain.
    if (FindStarterEntry(plan, plan.CaptainSlot) < 0) {
        int32_t captain = plan.MemberOrder[0];
        int32_t bestScore = 0;
        for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
            if (!isStarter(s)) continue;
            const int32_t score = RateCaptaincy(*base.Member[plan.MemberOrder[s]]);
            if (score > bestScore) {
                bestScore = score;
                captain = plan.MemberOrder[s];
            }
        }
        plan.CaptainSlot = captain;
    }

    // Set-piece takers.
    for (uint32_t role = 0; role < kSetPieceRoles; ++role) {
        const int32_t taker = plan.SetPieceSlots[role];
        if (FindStarterEntry(plan, taker) >= 0 && !(role == 2 && taker == plan.SetPieceSlots[1])) continue;
        int32_t chosen = plan.MemberOrder[0];
        int32_t bestScore = 0;
        for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
            if (!isStarter(s)) continue;
            const int32_t member = plan.MemberOrder[s];
            if (role == 2 && member == plan.SetPieceSlots[1]) continue;
            const int32_t score = role > 0 && plan.slots[s].position == static_cast<int32_t>(kPositionGoalkeeper)
                                      ? static_cast<int32_t>(kGoalkeeperSetPieceScore)
                                      : RateSetPieceTaker(*base.Member[member], role);
            if (score > bestScore) {
                bestScore = score;
                chosen = member;
            }
        }
        plan.SetPieceSlots[role] = chosen;
    }
}

void AutoSelectLineup(LineupPlan& plan, const TeamRecord& team, const LineupOptions& options, uint16_t fixtureId,
                      bool inMatch) {
    WorkDatabase* holder = GetWorkDatabase();
    if (holder == nullptr) return;
    AutoSelectLineup(holder->GetGameData(), holder->GetMatchTeamData(), plan, team, options, fixtureId, inMatch);
}

void ApplyAutoLineup(GameData& data, TeamRecord& team, const LineupOptions& options, uint16_t fixtureId) {
    if (options.SelectionKind < kSelectKeepStarters || options.SelectionKind > kSelectByCondition) return;
    LineupPlan plan;
    plan.Reset();
    for (uint32_t k = 0; k < kLineupMemberCount; ++k) {
        plan.MemberOrder[k] = static_cast<int32_t>(team.ReadWord(kTeamMemberOrderOffset + 4 * k));
    }
    for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
        team.GetFormationCoordinates(0, s, plan.slots[s].x, plan.slots[s].y);
        plan.slots[s].position = static_cast<int32_t>(team.GetFormationSlot(0, s));
    }
    plan.CaptainSlot = team.GetCaptainSlot();
    for (uint32_t role = 0; role < kSetPieceRoles; ++role) plan.SetPieceSlots[role] = team.GetSetPieceSlot(role);

    AutoSelectLineup(&data, nullptr, plan, team, options, fixtureId, false);

    for (uint32_t k = 0; k < kLineupMemberCount; ++k) {
        team.WriteWord(kTeamMemberOrderOffset + 4 * k, static_cast<uint32_t>(plan.MemberOrder[k]));
    }
    for (uint32_t role = 0; role < kSetPieceRoles; ++role) {
        team.SetSetPieceSlot(role, static_cast<uint8_t>(plan.SetPieceSlots[role]));
    }
    team.SetCaptainSlot(static_cast<uint8_t>(plan.CaptainSlot));
}

void ApplyAutoLineup(TeamRecord& team, const LineupOptions& options, uint16_t fixtureId) {
    WorkDatabase* holder = GetWorkDatabase();
    GameData* data = holder != nullptr ? holder->GetGameData() : nullptr;
    if (data != nullptr) ApplyAutoLineup(*data, team, options, fixtureId);
}

// ---- takers after a load ----

void ReassignSecondShortFreeKickTakers(GameData& data) {
    const uint32_t teamCount = TeamCountOf(data);
    for (uint32_t t = 0; t < teamCount; ++t) {
        TeamRecord& team = data.teams[t];
        if (team.GetKey() == kInvalidTeamKey) continue;
        const uint32_t memberCount = MemberCountOf(team);
        const uint8_t first = team.GetSetPieceSlot(0);
        const uint8_t second = team.GetSetPieceSlot(1);
        int32_t chosen = -1;
        int32_t bestScore = 0;
        for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
            const uint32_t member = team.ReadWord(kTeamMemberOrderOffset + 4 * s);
            if (member >= kLineupMemberCount || member >= memberCount || member == first || member == second) continue;
            const PlayerKey key = team.GetMember(member);
            const PlayerRecord* player = key == kInvalidPlayerKey ? nullptr : data.FindPlayer(key.first, key.id);
            if (player == nullptr) continue;
            const int32_t score = Field(*player, kFieldPosition, kRegisteredFallback) == kPositionGoalkeeper
                                      ? static_cast<int32_t>(kGoalkeeperSetPieceScore)
                                      : RateSetPieceTaker(*player, 2);
            if (score > bestScore) {
                bestScore = score;
                chosen = static_cast<int32_t>(member);
            }
        }
        if (chosen >= 0) team.SetSetPieceSlot(2, static_cast<uint8_t>(chosen));
    }
}

void ReassignSecondShortFreeKickTakers(WorkDatabase& holder) {
    if (GameData* data = holder.GetGameData()) ReassignSecondShortFreeKickTakers(*data);
}

}  // namespace tmpdb
