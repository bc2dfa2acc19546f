// Automatic line-up selection: candidate ranking, fill patterns, the selection kinds, fixed members, the hero,
// captain and set-piece takers, and the role-2 reassignment after a load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "gamedb/ops/Lineup.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/ops/RecordFields.h"
#include "gamedb/ops/tests/CompetitionFixture.h"

namespace tmpdb::testing {
namespace {

constexpr int32_t kPlayerCareerMode = 15;  // kind 13
constexpr int32_t kHeroTournamentMode = 10;  // kind 10
constexpr TeamKey kTeam = Club(3001);
constexpr TeamKey kRival = Club(3002);

class LineupTest : public CompetitionFixture {
protected:
    void SetUp() override {
        CompetitionFixture::SetUp();
        Build().AddTeam(kTeam);
        Build().AddTeam(kRival);
        // Slot s plays position s: every slot its own position, the goalkeeper's first.
        Build().SetFormation(kTeam, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        Build().SetMemberOrder(kTeam, {});
        Build().AddCompetition(17, 9, 1).ruleA = 18;
    }

    TeamRecord& Team() { return *Data().FindTeam(kTeam.ToWord()); }
    PlayerRecord& Player(const PlayerKey& key) { return *Data().FindPlayer(key.first, key.id); }
    PlayerRecord& Member(uint32_t m) { return Player(Team().GetMember(m)); }
    int32_t Order(uint32_t k) { return GameDataBuilder::MemberOrderAt(Team(), k); }

    // A member registered at position, playing only there; its member index.
    uint32_t AddMember(uint32_t position, uint32_t ability = 70, uint32_t condition = kResetCondition,
                       uint32_t aptitudes = 0) {
        const PlayerKey key = Build().AddPlayer(nextId_++, position, ability, aptitudes, condition);
        Build().AddMember(kTeam, key);
        return MemberCountOf(Team()) - 1;
    }
    // One member for each of the eleven positions, then the given substitutes.
    void AddEleven(uint32_t ability = 70) {
        for (uint32_t position = 0; position < kLineupSlotCount; ++position) AddMember(position, ability);
    }

    static LineupOptions Options(int32_t kind, uint32_t squad = 18, uint8_t allPatterns = 0) {
        LineupOptions options{};
        options.AllPatterns = allPatterns;
        options.SelectionKind = kind;
        options.SquadSize = static_cast<int32_t>(squad);
        std::fill(std::begin(options.FixedMembers), std::end(options.FixedMembers), kNoMember);
        return options;
    }

    uint16_t Fixture() { return Listed(0, 17, kTeam, kRival); }

    // The starters, the listed members and their invariants.
    void ExpectSoundPlan(uint32_t eligibleStarters) {
        std::set<int32_t> seen;
        uint32_t starters = 0;
        for (uint32_t k = 0; k < kLineupMemberCount; ++k) {
            const int32_t member = Order(k);
            if (member == kNoMember) continue;
            EXPECT_TRUE(seen.insert(member).second) << "member " << member << " listed twice";
            EXPECT_LT(static_cast<uint32_t>(member), MemberCountOf(Team()));
            if (k < kLineupSlotCount) ++starters;
        }
        EXPECT_EQ(starters, eligibleStarters);
        const auto isStarter = [&](int32_t member) {
            for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
                if (Order(s) == member) return true;
            }
            return false;
        };
        EXPECT_TRUE(isStarter(Team().GetCaptainSlot()));
        for (uint32_t role = 0; role < kSetPieceRoleCount; ++role) {
            EXPECT_TRUE(isStarter(Team().GetSetPieceSlot(role))) << "role " << role;
        }
        EXPECT_NE(Team().GetSetPieceSlot(2), Team().GetSetPieceSlot(1));
    }

    uint32_t nextId_ = 1;
};

TEST_F(LineupTest, CandidateOrderPutsPlayersEligibleAndUnflaggedFirst) {
    const auto candidate = [](uint32_t id, uint8_t eligible, uint8_t flag, int16_t value) {
        LineupCandidate c;
        c.Reset();
        c.PlayerId = id;
        c.Eligible = eligible;
        c.Flag = flag;
        c.MemberIndex = static_cast<int32_t>(id);
        c.Kinds[0] = 2;
        c.Values[0] = value;
        return c;
    };
    LineupCandidate none;
    none.Reset();
    const LineupCandidate strong = candidate(1, 1, 0, 90);
    const LineupCandidate weak = candidate(2, 1, 0, 60);
    EXPECT_LT(CompareLineupCandidates(strong, weak), 0);
    EXPECT_GT(CompareLineupCandidates(weak, strong), 0);
    EXPECT_LT(CompareLineupCandidates(weak, none), 0);
    EXPECT_EQ(CompareLineupCandidates(none, none), 0);
    EXPECT_LT(CompareLineupCandidates(weak, candidate(3, 0, 0, 99)), 0);          // eligible first
    EXPECT_EQ(CompareLineupCandidates(candidate(3, 0, 0, 99), candidate(4, 0, 0, 40)), 0);
    EXPECT_LT(CompareLineupCandidates(weak, candidate(5, 1, 1, 99)), 0);          // last resort after
    EXPECT_EQ(CompareLineupCandidates(candidate(5, 1, 1, 99), candidate(6, 1, 1, 40)), 0);
    EXPECT_LT(CompareLineupCandidates(candidate(7, 1, 2, 99), weak), 0);          // a required member ranks as usual

    // Kind 3's tolerance: 10 points apart count as equal, 11 do not.
    LineupCandidate a = candidate(8, 1, 0, 80);
    LineupCandidate b = candidate(9, 1, 0, 70);
    a.Kinds[0] = b.Kinds[0] = 3;
    EXPECT_EQ(CompareLineupCandidates(a, b), 0);
    b.Values[0] = 69;
    EXPECT_LT(CompareLineupCandidates(a, b), 0);
}

TEST_F(LineupTest, RankingIsReproducibleWithTheNonTransitiveComparison) {
    // a ~ b and b ~ c within kind 3's tolerance, but a beats c: no strict weak order exists.
    const int16_t values[] = {80, 71, 62, 95, 40};
    std::vector<uint32_t> order = {0, 1, 2, 3, 4};
    std::vector<int32_t> first;
    do {
        LineupCandidate candidates[kLineupMemberCount];
        for (LineupCandidate& c : candidates) c.Reset();
        for (uint32_t n = 0; n < order.size(); ++n) {
            LineupCandidate& c = candidates[n];
            c.PlayerId = order[n] + 1;
            c.Eligible = 1;
            c.MemberIndex = static_cast<int32_t>(order[n]);
            c.Kinds[0] = 3;
            c.Values[0] = values[order[n]];
        }
        SortLineupCandidates(candidates);
        std::vector<int32_t> ranked;
        for (const LineupCandidate& c : candidates) ranked.push_back(c.MemberIndex);
        // Every candidate kept once, the empty entries last, the clear winner first, the clear loser last.
        std::vector<int32_t> sorted(ranked.begin(), ranked.begin() + 5);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int32_t>{0, 1, 2, 3, 4}));
        EXPECT_TRUE(std::all_of(ranked.begin() + 5, ranked.end(), [](int32_t m) { return m == kNoMember; }));
        EXPECT_EQ(ranked[0], 3);
        EXPECT_EQ(ranked[4], 4);
        // The same input always ranks the same.
        SortLineupCandidates(candidates);
        LineupCandidate again[kLineupMemberCount];
        std::copy(std::begin(candidates), std::end(candidates), std::begin(again));
        SortLineupCandidates(again);
        for (uint32_t n = 0; n < kLineupMemberCount; ++n) EXPECT_EQ(again[n].MemberIndex, candidates[n].MemberIndex);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(LineupTest, CriteriaListsAndValues) {
    const int32_t lists[][5] = {{2, 1, 3, 2}, {4, 1, 5, 6}, {1, 1, 6, 2}, {3, 1, 6, 2}};
    for (const auto& row : lists) {
        for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(GetLineupCriterion(row[0], n), row[n + 1]) << row[0];
    }
    EXPECT_EQ(GetLineupCriterion(2, 3), 4);
    EXPECT_EQ(GetLineupCriterion(4, 3), 4);
    EXPECT_EQ(GetLineupCriterion(1, 3), kLineupCriterionEnd);
    EXPECT_EQ(GetLineupCriterion(5, 0), kLineupCriterionEnd);

    const PlayerRecord& keeper = Player(Build().AddPlayer(100, 0, 70, 0, 4));
    const PlayerRecord& forward = Player(Build().AddPlayer(101, 9, 70, 1u << 10, 3));
    EXPECT_EQ(EvaluateLineupCriterion(keeper, 0, 0), 1);
    EXPECT_EQ(EvaluateLineupCriterion(keeper, 0, 9), 0);
    EXPECT_EQ(EvaluateLineupCriterion(forward, 1, 10), 1);
    EXPECT_EQ(EvaluateLineupCriterion(forward, 1, 3), 0);
    EXPECT_EQ(EvaluateLineupCriterion(forward, 2, 0), 1);  // an outfielder does not fit in goal
    EXPECT_EQ(EvaluateLineupCriterion(keeper, 3, 5), 1);   // a keeper fits only where he has an aptitude
    EXPECT_EQ(EvaluateLineupCriterion(forward, 2, 3), RatePlayer(forward, 3, kNormalCondition));  // outfield fits
    EXPECT_EQ(EvaluateLineupCriterion(keeper, 4, 0), 4);
    EXPECT_EQ(EvaluateLineupCriterion(forward, 0 + 4, 0), 0);
    EXPECT_EQ(EvaluateLineupCriterion(forward, 6, 9),
              (RatePlayer(forward, 9, kNormalCondition) + RatePlayer(forward, 9, 3)) / 2);
    EXPECT_EQ(EvaluateLineupCriterion(forward, 8, 9), 255);
}

TEST_F(LineupTest, KindsZeroAndFiveAndAboveLeaveTheRecordAlone) {
    AddEleven();
    Build().SetMemberOrder(kTeam, {3, 1});
    for (const int32_t kind : {0, 5, 6, -1}) {
        TeamRecord before = Team();
        ApplyAutoLineup(Data(), Team(), Options(kind, 18, 1), kNoId16);
        EXPECT_EQ(std::memcmp(&before, &Team(), sizeof(TeamRecord)), 0) << kind;
    }
}

TEST_F(LineupTest, FullSquadGetsElevenStartersKeeperFirstAndTakersAmongThem) {
    AddEleven();
    const uint32_t reserveKeeper = AddMember(0, 60);
    for (uint32_t position = 1; position < 8; ++position) AddMember(position, 65);
    for (const int32_t kind : {1, 2, 3, 4}) {
        Build().SetMemberOrder(kTeam, {});
        Team().SetCaptainSlot(255);
        for (uint32_t role = 0; role < kSetPieceRoleCount; ++role) Team().SetSetPieceSlot(role, 255);
        ApplyAutoLineup(Data(), Team(), Options(kind), Fixture());
        SCOPED_TRACE(kind);
        ExpectSoundPlan(11);
        for (uint32_t s = 0; s < kLineupSlotCount; ++s) EXPECT_EQ(Order(s), static_cast<int32_t>(s));  // the best
        // Every other member is listed after the eleven.
        std::set<int32_t> rest;
        for (uint32_t k = kLineupSlotCount; k < kLineupMemberCount; ++k) {
            if (Order(k) != kNoMember) rest.insert(Order(k));
        }
        EXPECT_EQ(rest.size(), 8u);
        EXPECT_EQ(rest.count(static_cast<int32_t>(reserveKeeper)), 1u);
    }
}

TEST_F(LineupTest, AKeeperTakesNoSetPieceButRoleZeroWhileOutfieldersScore) {
    AddEleven();
    for (const uint32_t kicking : {14u, 23u, 26u, 27u, 32u}) Member(0).SetPackedField(kicking, 99);
    for (uint32_t role = 0; role < kSetPieceRoleCount; ++role) Team().SetSetPieceSlot(role, 255);  // as callers do
    ApplyAutoLineup(Data(), Team(), Options(kSelectFresh), kNoId16);
    EXPECT_EQ(Team().GetSetPieceSlot(0), 0);  // the best long kicker is the keeper
    for (uint32_t role = 1; role < kSetPieceRoleCount; ++role) EXPECT_NE(Team().GetSetPieceSlot(role), 0) << role;
}

TEST_F(LineupTest, KeepStartersReplacesOnlyThoseWhoMayNotPlay) {
    AddEleven(70);
    for (uint32_t position = 1; position < kLineupSlotCount; ++position) AddMember(position, 90);  // better subs
    const uint16_t fixture = Fixture();
    // The current eleven are the weaker ones; kind 1 keeps them while they may play.
    Build().SetMemberOrder(kTeam, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 19, 18});
    ApplyAutoLineup(Data(), Team(), Options(kSelectKeepStarters), fixture);
    for (uint32_t s = 0; s < kLineupSlotCount; ++s) EXPECT_EQ(Order(s), static_cast<int32_t>(s));
    EXPECT_EQ(Order(11), 20);  // the old bench order stays
    EXPECT_EQ(Order(12), 19);
    EXPECT_EQ(Order(13), 18);
    ExpectSoundPlan(11);

    // Starter 5 is marked unavailable and starter 7 suspended in the league: both replaced, both listed last.
    Member(5).SetPackedField(kFieldDaysOut, 1);
    CompetitionSlot& slot = Member(7).slots[0];
    slot.competitionId = 17;
    WriteSlotField(slot, kSlotSecondCounterOffset, kSuspensionCount, 1);
    ApplyAutoLineup(Data(), Team(), Options(kSelectKeepStarters), fixture);
    EXPECT_EQ(Order(5), 15);  // the substitute registered at position 5
    EXPECT_EQ(Order(7), 17);
    for (const uint32_t s : {0u, 1u, 2u, 3u, 4u, 6u, 8u, 9u, 10u}) EXPECT_EQ(Order(s), static_cast<int32_t>(s));
    std::vector<int32_t> tail;
    for (uint32_t k = kLineupSlotCount; k < kLineupMemberCount; ++k) {
        if (Order(k) != kNoMember) tail.push_back(Order(k));
    }
    ASSERT_GE(tail.size(), 2u);
    EXPECT_EQ(tail[tail.size() - 2], 5);  // the ones who may not play, in index order, after the substitutes
    EXPECT_EQ(tail.back(), 7);
    ExpectSoundPlan(11);

    // Without a fixture the suspension does not count: member 7 is a substitute again; 5 still may not play.
    ApplyAutoLineup(Data(), Team(), Options(kSelectFresh), kNoId16);
    tail.clear();
    for (uint32_t k = kLineupSlotCount; k < kLineupMemberCount; ++k) {
        if (Order(k) != kNoMember) tail.push_back(Order(k));
    }
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail.back(), 5);
    EXPECT_NE(std::find(tail.begin(), tail.end(), 7), tail.end());
}

TEST_F(LineupTest, AStoredOrderNamingAMemberTwiceKeepsHimOnce) {
    AddEleven();
    for (uint32_t position = 1; position < 6; ++position) AddMember(position, 60);
    Build().SetMemberOrder(kTeam, {0, 0, 0, 3, 3, 5, 6, 7, 8, 9, 10});  // as a damaged save may hold
    ApplyAutoLineup(Data(), Team(), Options(kSelectKeepStarters), kNoId16);
    ExpectSoundPlan(11);
    EXPECT_EQ(Order(0), 0);
    EXPECT_EQ(Order(3), 3);
    for (uint32_t s = 5; s < kLineupSlotCount; ++s) EXPECT_EQ(Order(s), static_cast<int32_t>(s));
}

TEST_F(LineupTest, ExactlyElevenEligibleHaveNoSubstitutesAndTheRestFollowInIndexOrder) {
    AddMember(4, 80);  // member 0: unavailable
    AddEleven();       // members 1-11
    AddMember(9, 80);  // member 12: unavailable
    Member(0).SetPackedField(kFieldDaysOut, 3);
    Member(12).SetPackedField(kFieldDaysOut, 3);
    ApplyAutoLineup(Data(), Team(), Options(kSelectByRating), kNoId16);
    for (uint32_t s = 0; s < kLineupSlotCount; ++s) EXPECT_EQ(Order(s), static_cast<int32_t>(s + 1));
    EXPECT_EQ(Order(11), 0);
    EXPECT_EQ(Order(12), 12);
    for (uint32_t k = 13; k < kLineupMemberCount; ++k) EXPECT_EQ(Order(k), kNoMember);
}

TEST_F(LineupTest, FixedMembersWhoMayPlayTakeTheirSlots) {
    AddEleven(80);
    const uint32_t fixedForward = AddMember(9, 50);
    const uint32_t absent = AddMember(10, 50);
    Member(absent).SetPackedField(kFieldDaysOut, 1);
    LineupOptions options = Options(kSelectFresh);
    options.FixedMembers[9] = static_cast<int32_t>(fixedForward);
    options.FixedMembers[10] = static_cast<int32_t>(absent);  // ignored: he may not play
    options.FixedMembers[3] = 40;                             // not a member index: ignored
    ApplyAutoLineup(Data(), Team(), options, kNoId16);
    EXPECT_EQ(Order(9), static_cast<int32_t>(fixedForward));
    EXPECT_EQ(Order(10), 10);
    EXPECT_EQ(Order(3), 3);
    ExpectSoundPlan(11);
}

TEST_F(LineupTest, PatternBitsChooseTheSecondBestAtPicksOneToFour) {
    // Two candidates for every position; slot demand is equal everywhere, so after the goalkeeper the later
    // slots are filled first: pick i (1-10) fills slot 11 - i.
    std::vector<uint32_t> strong(kLineupSlotCount);
    std::vector<uint32_t> weak(kLineupSlotCount);
    for (uint32_t p = 0; p < kLineupSlotCount; ++p) {
        strong[p] = AddMember(p, 80);
        weak[p] = AddMember(p, 60);
    }
    LineupPlan plan;
    plan.Reset();
    for (uint32_t s = 0; s < kLineupSlotCount; ++s) plan.slots[s].position = static_cast<int32_t>(s);
    const LineupOptions options = Options(kSelectFresh);
    LineupState base;
    base.Reset();
    for (uint32_t m = 0; m < MemberCountOf(Team()); ++m) {
        base.Member[m] = &Member(m);
        base.Eligible[m] = 1;
    }
    for (uint32_t m = MemberCountOf(Team()); m < kLineupMemberCount; ++m) base.Used[m] = 1;
    for (uint32_t pattern = 0; pattern < kLineupPatternCount; ++pattern) {
        LineupState state = base;
        FillLineupPattern(state, pattern, plan, options);
        EXPECT_EQ(state.SlotMember[0], static_cast<int32_t>(strong[0])) << pattern;
        for (uint32_t pick = 1; pick <= 4; ++pick) {
            const uint32_t slot = kLineupSlotCount - pick;
            const bool second = ((pattern >> (4 - pick)) & 1u) != 0;
            EXPECT_EQ(state.SlotMember[slot], static_cast<int32_t>(second ? weak[slot] : strong[slot]))
                << "pattern " << pattern << " pick " << pick;
        }
        for (uint32_t slot = 1; slot <= 6; ++slot) {
            EXPECT_EQ(state.SlotMember[slot], static_cast<int32_t>(strong[slot]));
        }
        EXPECT_EQ(state.EligiblePicks, 11);
        EXPECT_EQ(state.AtPositionPicks, 11);
    }
    LineupState beyond = base;
    FillLineupPattern(beyond, 16, plan, options);
    EXPECT_EQ(beyond.SlotMember[0], kNoMember);
}

TEST_F(LineupTest, AllPatternsModeTriesTheOddPatterns) {
    // At every outfield position the first-ranked candidate (fresh, condition 4) rates lower at the normal
    // condition than the second: taking the second-best raises the total, so the best fill takes it at every
    // pick the tried patterns allow: picks 1-4 with all sixteen, only picks 1 and 2 with patterns 0, 4, 8, 12.
    AddMember(0, 80);
    std::vector<uint32_t> fresh(kLineupSlotCount, 0);
    for (uint32_t p = 1; p < kLineupSlotCount; ++p) {
        fresh[p] = AddMember(p, 70, 4);
        AddMember(p, 72, kNormalCondition);
    }
    const PlayerRecord& freshOne = Member(fresh[1]);
    const PlayerRecord& steadyOne = Member(fresh[1] + 1);
    ASSERT_LT(RatePlayer(freshOne, 1, kNormalCondition), RatePlayer(steadyOne, 1, kNormalCondition));
    ASSERT_GT(EvaluateLineupCriterion(freshOne, 6, 1), EvaluateLineupCriterion(steadyOne, 6, 1));

    const auto countSecondBest = [&]() {
        uint32_t count = 0;
        for (uint32_t s = 1; s < kLineupSlotCount; ++s) count += Order(s) == static_cast<int32_t>(fresh[s] + 1) ? 1 : 0;
        return count;
    };
    const uint16_t fixture = Fixture();
    ApplyAutoLineup(Data(), Team(), Options(kSelectFresh, 18, 0), fixture);
    EXPECT_EQ(countSecondBest(), 2u);
    ApplyAutoLineup(Data(), Team(), Options(kSelectFresh, 18, 1), fixture);
    EXPECT_EQ(countSecondBest(), 4u);
    // The fixture of today's match of the users is selected with every pattern.
    Data().currentFixture.fixtureId = fixture;
    ApplyAutoLineup(Data(), Team(), Options(kSelectFresh, 18, 0), fixture);
    EXPECT_EQ(countSecondBest(), 4u);
    // So is a selection for no fixture in the training modes.
    Data().currentFixture.fixtureId = 77;
    ApplyAutoLineup(Data(), Team(), Options(kSelectFresh, 18, 0), kNoId16);
    EXPECT_EQ(countSecondBest(), 2u);
    SetGameMode(16);  // kind 6
    ApplyAutoLineup(Data(), Team(), Options(kSelectFresh, 18, 0), kNoId16);
    EXPECT_EQ(countSecondBest(), 4u);
}

TEST_F(LineupTest, HeroWithinFivePointsDisplacesTheStarter) {
    SetGameMode(kPlayerCareerMode);
    AddEleven(80);
    for (uint32_t position = 1; position < 8; ++position) AddMember(position, 60);  // 18 eligible so far
    const PlayerRecord& starter = Member(9);
    struct Case {
        uint32_t ability;
        bool starts;
    };
    for (const Case c : {Case{79, true}, Case{60, false}}) {
        const uint32_t hero = AddMember(9, c.ability);  // 19 eligible: above the squad limit
        Build().Mode().careerHeroKey = Team().GetMember(hero);
        const int32_t gap = RatePlayer(starter, 9, kNormalCondition) - RatePlayer(Member(hero), 9, kNormalCondition);
        ASSERT_EQ(gap <= 5, c.starts) << gap;
        Build().SetMemberOrder(kTeam, {});
        ApplyAutoLineup(Data(), Team(), Options(kSelectFresh, 18), kNoId16);
        SCOPED_TRACE(c.ability);
        if (c.starts) {
            EXPECT_EQ(Order(9), static_cast<int32_t>(hero));
            bool starterOnBench = false;
            for (uint32_t k = kLineupSlotCount; k < kLineupMemberCount; ++k) starterOnBench |= Order(k) == 9;
            EXPECT_TRUE(starterOnBench);
        } else {
            EXPECT_EQ(Order(9), 9);
        }
        ExpectSoundPlan(11);
        // Within the squad limit the hero is put straight into his best slot.
        Member(hero).SetPackedField(kFieldDaysOut, 0);
        for (uint32_t m = 11; m < 18; ++m) Member(m).SetPackedField(kFieldDaysOut, 1);  // 12 eligible
        uint32_t bestSlot = 0;
        int32_t bestRating = -1;
        for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
            const int32_t rating = RatePlayer(Member(hero), s, kNormalCondition);
            if (rating >= bestRating) {
                bestRating = rating;
                bestSlot = s;
            }
        }
        ApplyAutoLineup(Data(), Team(), Options(kSelectFresh, 18), kNoId16);
        EXPECT_EQ(Order(bestSlot), static_cast<int32_t>(hero));
        for (uint32_t m = 11; m < 18; ++m) Member(m).SetPackedField(kFieldDaysOut, 0);
        Member(hero).SetPackedField(kFieldDaysOut, 1);  // out of the next case
    }

    // In the hero tournament a goalkeeping hero takes slot 0; an outfield one gets no special place.
    SetGameMode(kHeroTournamentMode);
    Build().Mode().tournamentOption = 1;
    const uint32_t keeperHero = AddMember(0, 50);
    Build().Mode().careerHeroKey = Team().GetMember(keeperHero);
    ApplyAutoLineup(Data(), Team(), Options(kSelectFresh, 18), kNoId16);
    EXPECT_EQ(Order(0), static_cast<int32_t>(keeperHero));
}

TEST_F(LineupTest, HeroSlotSearchSkipsEmptySlots) {
    AddEleven(80);
    const uint32_t hero = AddMember(4, 80, kNormalCondition, (1u << 3) | (1u << 5));
    LineupPlan plan;
    plan.Reset();
    LineupState state;
    state.Reset();
    for (uint32_t m = 0; m < MemberCountOf(Team()); ++m) state.Member[m] = &Member(m);
    for (uint32_t s = 0; s < kLineupSlotCount; ++s) {
        plan.slots[s].position = static_cast<int32_t>(s);
        plan.MemberOrder[s] = static_cast<int32_t>(s);
    }
    plan.MemberOrder[4] = kNoMember;  // a lost pick left slot 4 without a starter
    const uint32_t slot = FindSlotForHero(plan, state, Member(hero));
    EXPECT_NE(slot, 4u);
    EXPECT_TRUE(slot == 3 || slot == 5) << slot;
    plan.MemberOrder[3] = plan.MemberOrder[5] = kNoMember;
    EXPECT_EQ(FindSlotForHero(plan, state, Member(hero)), kNoLineupSlot);
}

TEST_F(LineupTest, TeamWithoutPlayersKeepsAnEmptyLineup) {
    AddMember(3);
    Member(0).SetPackedField(kFieldDaysOut, 1);
    ApplyAutoLineup(Data(), Team(), Options(kSelectFresh, 18, 1), kNoId16);
    for (uint32_t s = 0; s < kLineupSlotCount; ++s) EXPECT_EQ(Order(s), kNoMember);
    EXPECT_EQ(Order(11), 0);
    EXPECT_EQ(Team().GetCaptainSlot(), 255);
}

TEST_F(LineupTest, InMatchSelectionReadsNoDatabase) {
    AddEleven();
    LineupPlan plan;
    plan.Reset();
    for (uint32_t s = 0; s < kLineupSlotCount; ++s) plan.slots[s].position = static_cast<int32_t>(s);
    // Without the match's team data no member has a record: nobody is placed, and nothing crashes.
    AutoSelectLineup(&Data(), nullptr, plan, Team(), Options(kSelectFresh), kNoId16, true);
    for (uint32_t k = 0; k < kLineupMemberCount; ++k) EXPECT_EQ(plan.MemberOrder[k], kNoMember);
}

TEST_F(LineupTest, SecondShortFreeKickTakerAfterALoad) {
    AddEleven();
    Build().SetMemberOrder(kTeam, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    Member(9).SetPackedField(26, 99);
    Member(9).SetPackedField(27, 99);
    Member(10).SetPackedField(26, 95);
    Member(10).SetPackedField(27, 95);
    Team().SetSetPieceSlot(0, 9);
    Team().SetSetPieceSlot(1, 3);
    Team().SetSetPieceSlot(2, 9);
    ReassignSecondShortFreeKickTakers(Data());
    const uint8_t taker = Team().GetSetPieceSlot(2);
    EXPECT_NE(taker, 9);
    EXPECT_NE(taker, 3);
    int32_t best = 0;
    uint8_t expected = 255;
    for (uint32_t m = 1; m < kLineupSlotCount; ++m) {  // the keeper scores 1
        if (m == 9 || m == 3) continue;
        const int32_t score = RateSetPieceTaker(Member(m), 2);
        if (score > best) {
            best = score;
            expected = static_cast<uint8_t>(m);
        }
    }
    EXPECT_EQ(taker, expected);

    // A team whose only starters are the two takers keeps its slot.
    Build().SetMemberOrder(kTeam, {9, 3});
    Team().SetSetPieceSlot(2, 200);
    ReassignSecondShortFreeKickTakers(Data());
    EXPECT_EQ(Team().GetSetPieceSlot(2), 200);
}

}  // namespace
}  // namespace tmpdb::testing
