// The game data block: sorted players and teams with their reserves, direct mode, finders and getters, the
// allocators, the resets and the id helpers. One block (about 19 MB, heap 28) serves the whole suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "gamedb/work/tests/GameDataSuite.h"

namespace tmpdb {
namespace {

PlayerRecord Player(uint32_t first, uint32_t id, uint32_t marker = 0) {
    PlayerRecord record;
    record.Reset();
    record.keyFirst = static_cast<uint16_t>(first);
    record.keyId = id;
    record.word56 = marker;
    return record;
}

uint32_t TeamKeyWord(uint16_t first, uint16_t second) { return TeamKey{first, second}.ToWord(); }

class GameDataTest : public testing::GameDataSuite {
protected:

    // Sorted players {0, 1..count} (word56 = their index), straight into the array.
    static void FillSortedPlayers(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) data_->players[i] = Player(0, i + 1, i);
        data_->playerCount = count;
    }
};

TEST_F(GameDataTest, PlayersInsertedInAnyOrderAreKeptSortedAndFound) {
    std::vector<uint32_t> ids(200);
    std::iota(ids.begin(), ids.end(), 1);
    std::shuffle(ids.begin(), ids.end(), std::mt19937(3));
    for (uint32_t id : ids) data_->InsertPlayer(Player(id % 3, id * 7, id));
    ASSERT_EQ(data_->playerCount, 200u);
    for (uint32_t i = 1; i < data_->playerCount; ++i) {
        const PlayerRecord& a = data_->players[i - 1];
        const PlayerRecord& b = data_->players[i];
        EXPECT_TRUE(PlayerKeyLess(a.keyFirst, a.keyId, b.keyFirst, b.keyId)) << i;
    }
    for (uint32_t id : ids) {
        PlayerRecord* found = data_->FindPlayer(id % 3, id * 7);
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(found->word56, id);
    }
    // Only the low 16 bits of the first word count.
    EXPECT_EQ(data_->FindPlayer(0x10001, 7), data_->FindPlayer(1, 7));

    // An equal key replaces its record in place.
    data_->InsertPlayer(Player(1, 7, 999));
    EXPECT_EQ(data_->playerCount, 200u);
    EXPECT_EQ(data_->FindPlayer(1, 7)->word56, 999u);
}

TEST_F(GameDataTest, InsertingAKeyThatSortsFirstMovesEveryRecordUpAndNeverTheReserve) {
    FillSortedPlayers(100);
    data_->players[kPlayerReserveFirst + 5] = Player(0, 0, 555);  // {0, 0} sorts before every sorted key
    const PlayerRecord reserveBefore = data_->players[kPlayerReserveFirst + 5];
    data_->InsertPlayer(Player(0, 0, 777));
    ASSERT_EQ(data_->playerCount, 101u);
    EXPECT_EQ(data_->players[0].word56, 777u);
    for (uint32_t i = 1; i <= 100; ++i) EXPECT_EQ(data_->players[i].keyId, i) << i;
    EXPECT_EQ(std::memcmp(&data_->players[kPlayerReserveFirst + 5], &reserveBefore, sizeof(PlayerRecord)), 0);
    EXPECT_EQ(data_->FindPlayer(0, 0)->word56, 777u);  // the sorted part is searched before the reserve
}

TEST_F(GameDataTest, InsertPlayerDoesNothingAtTwentyFiveThousandRecords) {
    FillSortedPlayers(kMaxSortedPlayers);
    const PlayerRecord last = data_->players[kMaxSortedPlayers - 1];
    data_->InsertPlayer(Player(0, 0, 1));              // would sort first
    data_->InsertPlayer(Player(0, kMaxSortedPlayers, 1));  // an existing key is not replaced either
    EXPECT_EQ(data_->playerCount, kMaxSortedPlayers);
    EXPECT_EQ(data_->players[0].keyId, 1u);
    EXPECT_EQ(data_->players[kMaxSortedPlayers - 1].word56, last.word56);
    EXPECT_EQ(data_->players[kMaxSortedPlayers].keyFirst, kInvalidPlayerFirst);
}

TEST_F(GameDataTest, RemovingASortedPlayerShiftsTheRestDownAndResetsTheFreedSlot) {
    FillSortedPlayers(10);
    data_->RemovePlayer(0, 4);
    ASSERT_EQ(data_->playerCount, 9u);
    const uint32_t expected[] = {1, 2, 3, 5, 6, 7, 8, 9, 10};
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(data_->players[i].keyId, expected[i]) << i;
    EXPECT_EQ(data_->players[9].keyFirst, kInvalidPlayerFirst);
    EXPECT_EQ(data_->players[9].keyId, 0u);
    EXPECT_EQ(data_->FindPlayer(0, 4), nullptr);

    data_->RemovePlayer(0, 4);  // unknown now: nothing
    EXPECT_EQ(data_->playerCount, 9u);
}

// A key held only by a reserve record: the reserve record is reset in place; the sorted part and its count stay.
TEST_F(GameDataTest, RemovingAReserveHeldKeyResetsThatRecordAndKeepsTheSortedPart) {
    FillSortedPlayers(10);
    data_->players[kPlayerCapacity - 1] = Player(3, 0x5000, 42);
    ASSERT_NE(data_->FindPlayer(3, 0x5000), nullptr);
    data_->RemovePlayer(3, 0x5000);
    EXPECT_EQ(data_->playerCount, 10u);
    EXPECT_EQ(data_->players[9].keyId, 10u);  // the last sorted record is not lost
    EXPECT_EQ(data_->players[kPlayerCapacity - 1].keyFirst, kInvalidPlayerFirst);
    EXPECT_EQ(data_->FindPlayer(3, 0x5000), nullptr);
}

TEST_F(GameDataTest, SearchModeFindersAndGettersWithTheReserveAndTheFallback) {
    FillSortedPlayers(10);
    data_->players[kPlayerReserveFirst] = Player(2, 0x30000001, 1);
    data_->players[kPlayerCapacity - 1] = Player(2, 0x30000002, 2);
    EXPECT_EQ(data_->FindPlayer(2, 0x30000001), &data_->players[kPlayerReserveFirst]);
    EXPECT_EQ(data_->GetPlayer(2, 0x30000002), &data_->players[kPlayerCapacity - 1]);
    EXPECT_EQ(data_->FindPlayer(0, 11), nullptr);
    EXPECT_EQ(data_->GetPlayer(0, 11), &data_->dummyPlayers[3]);
    EXPECT_EQ(data_->GetPlayerSorted(0, 11), &data_->dummyPlayers[3]);
    // Free records carry the invalid key; it finds none of them.
    EXPECT_EQ(data_->FindPlayer(kInvalidPlayerFirst, 0), nullptr);
    EXPECT_EQ(data_->GetPlayer(kInvalidPlayerFirst, 0), &data_->dummyPlayers[3]);
    EXPECT_TRUE(data_->ContainsPlayer({2, 0x30000002}));
    EXPECT_FALSE(data_->ContainsPlayer({0, 11}));
}

TEST_F(GameDataTest, DirectModeUsesTheFirstWordAsIndex) {
    FillSortedPlayers(20);
    data_->modeDataState = kModeDataInUse;
    EXPECT_EQ(data_->GetPlayer(kPlayerCapacity - 1, 0), &data_->players[kPlayerCapacity - 1]);
    EXPECT_EQ(data_->GetPlayer(kPlayerCapacity, 0), &data_->players[0]);
    EXPECT_EQ(data_->FindPlayer(kPlayerCapacity, 0), nullptr);
    EXPECT_EQ(data_->FindPlayer(7, 0xABC), &data_->players[7]);  // the packed id does not matter
    EXPECT_EQ(data_->GetPlayerSorted(0, 3), &data_->players[2]);  // sorted lookup whatever the mode

    for (uint32_t i = 0; i < kTeamRecordCapacity; ++i) data_->teams[i].SetKey({static_cast<uint16_t>(i), 9});
    EXPECT_EQ(data_->GetTeam(TeamKeyWord(852, 1)), &data_->teams[852]);
    EXPECT_EQ(data_->GetTeam(TeamKeyWord(853, 1)), &data_->teams[0]);
    EXPECT_EQ(data_->FindTeam(TeamKeyWord(853, 1)), nullptr);
    EXPECT_EQ(data_->FindTeam(TeamKeyWord(4, 0x7777)), &data_->teams[4]);
    EXPECT_EQ(data_->FindTeam(kInvalidTeamKeyWord), nullptr);

    // Insertion may only append; removal is refused.
    data_->InsertPlayer(Player(0, 0, 1));
    EXPECT_EQ(data_->playerCount, 20u);
    data_->InsertPlayer(Player(0, 100, 1));
    EXPECT_EQ(data_->playerCount, 21u);
    data_->RemovePlayer(0, 5);
    EXPECT_EQ(data_->playerCount, 21u);

    data_->players[30].keyFirst = 30;
    data_->players[30].keyId = 0x10000099;
    EXPECT_EQ(data_->FindPlayerIndexByPackedId(0x10000099, 0), 30);
    EXPECT_EQ(data_->FindPlayerIndexByPackedId(0x10000099, 31), 0xFFFF);
    data_->modeDataState = kModeDataBuilding;
    EXPECT_EQ(data_->FindPlayerIndexByPackedId(0x10000099, 0), 0xFFFF);
}

TEST_F(GameDataTest, TeamsAreSortedByBothHalvesAndTheReserveIsSearchedLastMatchWinning) {
    for (uint16_t id : {1254, 2, 127, 1}) ASSERT_NE(data_->AddTeam(TeamKeyWord(0, id)), nullptr);
    ASSERT_NE(data_->AddTeam(TeamKeyWord(1, 1)), nullptr);  // the first half orders first
    ASSERT_EQ(data_->teamCount, 5u);
    const uint32_t expected[] = {TeamKeyWord(0, 1), TeamKeyWord(0, 2), TeamKeyWord(0, 127), TeamKeyWord(0, 1254),
                                 TeamKeyWord(1, 1)};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(data_->teams[i].GetKeyWord(), expected[i]) << i;
    EXPECT_EQ(data_->AddTeam(TeamKeyWord(0, 2)), &data_->teams[1]);  // an existing key is not added twice
    EXPECT_EQ(data_->FindTeam(0x007F0000), &data_->teams[2]);
    EXPECT_EQ(data_->FindTeam(0x007F0001), nullptr);  // both halves must match
    EXPECT_EQ(data_->GetTeam(0x00050000), &data_->teams[0]);

    data_->teams[kTeamReserveFirst].SetKey({0, 500});
    data_->teams[kTeamReserveFirst + 1].SetKey({0, 500});
    EXPECT_EQ(data_->FindTeam(TeamKeyWord(0, 500)), &data_->teams[kTeamReserveFirst + 1]);
    EXPECT_EQ(data_->FindTeam(kInvalidTeamKeyWord), nullptr);
}

TEST_F(GameDataTest, AddTeamStopsBeforeTheReserve) {
    for (uint32_t i = 0; i < kTeamReserveFirst; ++i) ASSERT_NE(data_->AddTeam(TeamKeyWord(0, static_cast<uint16_t>(i + 1))), nullptr);
    EXPECT_EQ(data_->AddTeam(TeamKeyWord(0, 4000)), nullptr);
    EXPECT_EQ(data_->teamCount, kTeamReserveFirst);
    EXPECT_EQ(data_->teams[kTeamReserveFirst].GetKeyWord(), kInvalidTeamKeyWord);
}

TEST_F(GameDataTest, TeamOfAUser) {
    TeamRecord* a = data_->AddTeam(TeamKeyWord(0, 10));
    TeamRecord* b = data_->AddTeam(TeamKeyWord(0, 20));
    a->SetUserSlot(1);
    b->SetUserSlot(1);
    b->SetTeamKind(1);
    uint32_t key = 0;
    data_->FindTeamOfUser(key, 1, 0);
    EXPECT_EQ(key, TeamKeyWord(0, 10));
    data_->FindTeamOfUser(key, 1, 1);  // only teams of kind 1
    EXPECT_EQ(key, TeamKeyWord(0, 20));
    data_->FindTeamOfUser(key, 2, 0);
    EXPECT_EQ(key, kInvalidTeamKeyWord);
    a->SetUserSlot(kNoUserSlot);
    data_->FindTeamOfUser(key, kNoUserSlot, 0);  // 255 names no user, even though team 10 now has it
    EXPECT_EQ(key, kInvalidTeamKeyWord);
}

TEST_F(GameDataTest, CompetitionsBySortedIdAndInDirectModeByScan) {
    const uint16_t ids[] = {3, 17, 40};
    for (uint32_t i = 0; i < 3; ++i) data_->competitions[i].id = ids[i];
    data_->competitionCount = 3;
    EXPECT_EQ(data_->FindCompetition(17), &data_->competitions[1]);
    EXPECT_EQ(data_->FindCompetition(18), nullptr);
    EXPECT_EQ(data_->GetCompetition(18), &data_->competitions[0]);
    data_->competitions[150].id = 90;  // beyond the count: only a direct-mode scan sees it
    EXPECT_EQ(data_->FindCompetition(90), nullptr);
    data_->modeDataState = kModeDataInUse;
    EXPECT_EQ(data_->FindCompetition(90), &data_->competitions[150]);
}

TEST_F(GameDataTest, FixturesAndStandingsAllocation) {
    for (uint32_t i = 0; i < kFixtureCapacity; ++i) {
        FixtureRecord* fixture = data_->AllocateFixture();
        ASSERT_NE(fixture, nullptr) << i;
        ASSERT_EQ(fixture->fixtureId, i);
    }
    EXPECT_EQ(data_->AllocateFixture(), nullptr);
    EXPECT_EQ(data_->FindFixture(6499), &data_->fixtures[6499]);
    data_->fixtures[10].Reset();
    EXPECT_EQ(data_->AllocateFixture(), &data_->fixtures[10]);
    EXPECT_EQ(data_->GetFixture(0xFFFF), &data_->fixtures[0]);

    StandingsRecord* standings = data_->AllocateStandings(17);
    ASSERT_NE(standings, nullptr);
    EXPECT_EQ(data_->FindStandings(17), standings);
    EXPECT_EQ(data_->standingsCount, 1u);
    data_->standingsCount = kStandingsCapacity;  // counted full although free records remain
    EXPECT_EQ(data_->AllocateStandings(18), nullptr);
    data_->ResetStandings();
    EXPECT_EQ(data_->standingsCount, 0u);
    EXPECT_EQ(data_->FindStandings(17), nullptr);
    EXPECT_EQ(data_->GetStandings(17), &data_->standings[0]);
}

TEST_F(GameDataTest, RecountCountsValidKeysOverTheWholeArrays) {
    FillSortedPlayers(5);
    data_->players[kPlayerReserveFirst + 1] = Player(0, 77);
    data_->AddTeam(TeamKeyWord(0, 1));
    data_->teams[kTeamReserveFirst].SetKey({0, 9});
    data_->competitions[199].id = 5;
    data_->playerCount = data_->teamCount = data_->competitionCount = 0;
    data_->Recount();
    EXPECT_EQ(data_->playerCount, 6u);
    EXPECT_EQ(data_->teamCount, 2u);
    EXPECT_EQ(data_->competitionCount, 1u);
}

TEST_F(GameDataTest, TeamPairsInEitherOrderWithTheVariantBitsCleared) {
    data_->teamPairs[0] = {1, 5, 7u | (2u << 9)};
    data_->teamPairs[1] = {3, 4, 300u | (1u << 9) | (1u << 11)};
    data_->teamPairCount = 2;
    uint32_t value = 0, grade = 0;
    EXPECT_TRUE(data_->FindTeamPair(1, 5, value, grade));
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(grade, 2u);
    EXPECT_TRUE(data_->FindTeamPair(0x4004, 0x1003, value, grade));  // variants dropped, B then A
    EXPECT_EQ(value, 300u);
    EXPECT_EQ(grade, 1u);
    EXPECT_TRUE(data_->FindTeamPairByKeys(TeamKeyWord(9, 5), TeamKeyWord(9, 1), value, grade));
    value = grade = 99;
    EXPECT_FALSE(data_->FindTeamPair(1, 4, value, grade));
    EXPECT_EQ(value, 99u);
}

TEST_F(GameDataTest, ResetsClearTheirMembersAndKeepTheRest) {
    FillSortedPlayers(3);
    data_->AddTeam(TeamKeyWord(0, 8));
    data_->AllocateFixture();
    data_->bootsCount = 4;
    data_->stadiumCount = 2;
    data_->randomBlock.random[0] = 99;
    data_->nextTeamIndex = 12;

    data_->ClearForReimport();
    EXPECT_EQ(data_->playerCount, 0u);
    EXPECT_EQ(data_->teamCount, 0u);
    EXPECT_EQ(data_->players[0].keyFirst, kInvalidPlayerFirst);
    EXPECT_EQ(data_->stadiumCount, 0u);
    EXPECT_EQ(data_->bootsCount, 4u);           // boots are not re-imported by the login reload
    EXPECT_EQ(data_->fixtures[0].fixtureId, 0); // nor is the schedule touched
    EXPECT_EQ(data_->entryIndex.GetEntry(0, 0), kNoEntry);

    data_->randomBlock.random[0] = 99;
    data_->ResetForModeLoad(true);
    EXPECT_EQ(data_->randomBlock.random[0], 99u);  // kept
    EXPECT_EQ(data_->fixtures[0].fixtureId, kNoId16);
    EXPECT_EQ(data_->nextTeamIndex, 0u);
    data_->ResetForModeLoad(false);
    EXPECT_EQ(data_->randomBlock.random[0], 13u);
}

TEST_F(GameDataTest, ConstructionGivesTheInitialValues) {
    EXPECT_EQ(data_->modeDataState, kModeDataNone);
    EXPECT_EQ(data_->fixtures[0].fixtureId, kNoId16);
    EXPECT_EQ(data_->fixtures[0].byte36, 15);
    EXPECT_EQ(data_->fixtures[0].value46, -2);
    EXPECT_EQ(data_->fixtures[0].value68, 51u);
    EXPECT_EQ(data_->fixtures[0].kind, -1);
    EXPECT_EQ(data_->fixtures[0].homeTeam, kInvalidTeamKey);
    EXPECT_EQ(data_->standings[0].value4, 51u);
    EXPECT_EQ(data_->standings[0].tableB[31].rank, -1);
    EXPECT_EQ(data_->calendar.days[364].fixtureIds[199], kNoId16);
    EXPECT_EQ(data_->teamListA.entries[599].team, kInvalidTeamKey);
    EXPECT_EQ(data_->titleTable.entries[49].items[91].value, 14u);
    EXPECT_EQ(data_->modeSettings.GetLevel(), 1);
    EXPECT_EQ(data_->largeBlock.players[99].player, kInvalidPlayerKey);
    EXPECT_EQ(data_->teams[0].GetUserSlot(), kNoUserSlot);
    EXPECT_EQ(data_->dummyPlayers[3].keyFirst, kInvalidPlayerFirst);
}

TEST(GameDataLayout, TheSavedLeadingPartEndsAtTheEntryIndex) {
    EXPECT_EQ(kGameDataLeadingPartSize, offsetof(GameData, entryIndex) + sizeof(CompetitionEntryIndex));
    EXPECT_EQ(offsetof(GameData, players), 0u);
    EXPECT_LT(offsetof(GameData, teams), offsetof(GameData, competitions));
    EXPECT_GT(sizeof(GameData), 18u * 1024 * 1024);
}

TEST(IdHelpers, KindsNumbersAndKeys) {
    EXPECT_EQ(MakeId(5, 6), 5u);  // kind 6 is made as 0
    EXPECT_EQ(MakeId(0x1FFFFFFF, 5), 0x5FFFFFFFu);
    EXPECT_EQ(GetIdKind(0x60000000), 0u);
    EXPECT_EQ(GetIdKind(0x5FFFFFFF), 5u);
    EXPECT_EQ(GetIdKind2(0x30000001, 99), 3u);
    EXPECT_EQ(ClearIdKind(0x5ABCDEF1), 0x0ABCDEF1u);
    uint32_t out = 0;
    ClearIdKind(0x1000000F, out);
    EXPECT_EQ(out, 0xFu);
    MakeId(12, 2, out);
    EXPECT_EQ(out, 0x2000000Cu);
    EXPECT_TRUE(IsIdOfKind(0x20000001, 2));
    EXPECT_TRUE(IsKindOfId(2, 0x20000001));
    EXPECT_FALSE(IsIdOfKind(0x70000001, 7));
    EXPECT_EQ(ClearIdFlags(0x54E6), 0x04E6);
    EXPECT_EQ(GetIdKind16(0x54E6), 5u);
    EXPECT_EQ(GetIdKind16(0x6000), 0u);
    EXPECT_EQ(MakeId16(0x14E6, 3), 0x34E6);
    EXPECT_EQ(MakeId16(1, 7), 1);
    PlayerKey key{};
    MakePlayerKey(key, 4, 0x30000010);
    EXPECT_EQ(key.first, 4u);
    EXPECT_EQ(key.id, 0x10u);
    MakePlayerKey(key, 4, 0x10, 2);
    EXPECT_EQ(key.id, 0x20000010u);
}

}  // namespace
}  // namespace tmpdb
