// Mode save snapshots: the save-kind sizes, each layout's sections at the block offsets the format gives, the
// round trip of records and counts for every layout, the free records a save writes past the counts, loads of
// blocks whose later slots the save never wrote, and the hero restore from a career block.
#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "gamedb/save/ModeSnapshot.h"
#include "gamedb/work/tests/GameDataSuite.h"

namespace tmpdb {
namespace {

uint32_t Read32(const uint8_t* at) {
    uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}
uint16_t Read16(const uint8_t* at) {
    uint16_t value = 0;
    std::memcpy(&value, at, 2);
    return value;
}

TEST(SaveDataSize, EveryKindHasItsBlockSize) {
    const uint32_t expected[34] = {
        2729280, 2729280, 2729280, 2729280, 2729280, 2729280, 2729280,           // 0-6
        9847136, 9847136, 9847136, 9847136,                                     // 7-10
        17442144, 17442144, 17442144, 17442144, 17442144, 17442144, 17442144, 17442144,  // 11-18
        17056, 2872732, 4726400, 4726400, 98584, 65537, 65537, 262145, 1048577, 5316136,  // 19-28
        0, 0, 2704, 460948, 10077224,                                            // 29-33
    };
    for (uint32_t kind = 0; kind < 34; ++kind) {
        EXPECT_EQ(GetSaveDataSize(kind, false), expected[kind]) << kind;
        EXPECT_EQ(GetSaveDataSize(kind, true), expected[kind] + 40) << kind;
    }
    EXPECT_EQ(GetSaveDataSize(11, true), 17442184u);
    EXPECT_EQ(GetSaveDataSize(33, false), 10077224u);
    EXPECT_EQ(GetSaveDataSize(29, true), 40u);
    for (uint32_t kind : {34u, 35u, 1000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(GetSaveDataSize(kind, true), 0u) << kind;
        EXPECT_EQ(GetSaveDataSize(kind, false), 0u) << kind;
    }
}

TEST(ModeSnapshotLayout, KindsMapToTheirLayoutsAndTheLayoutsEndAtTheirSize) {
    struct Case {
        uint32_t firstKind;
        uint32_t lastKind;
        ModeSnapshotLayout layout;
    };
    const Case cases[] = {{0, 6, ModeSnapshotLayout::kCup},
                          {7, 10, ModeSnapshotLayout::kLeague},
                          {11, 18, ModeSnapshotLayout::kCareer},
                          {33, 33, ModeSnapshotLayout::kWorldTournament}};
    for (const Case& c : cases) {
        for (uint32_t kind = c.firstKind; kind <= c.lastKind; ++kind) {
            ModeSnapshotLayout layout{};
            ASSERT_TRUE(GetModeSnapshotLayout(kind, &layout)) << kind;
            EXPECT_EQ(layout, c.layout) << kind;
            const ModeSnapshotLayoutInfo& info = GetModeSnapshotLayoutInfo(layout);
            EXPECT_EQ(info.dataBytes, GetSaveDataSize(kind, false));
            const SnapshotSectionAt& last = info.sections.back();
            EXPECT_EQ(last.offset + GetSnapshotSectionBytes(info, last.section), info.dataBytes + 40);
        }
    }
    for (uint32_t kind : {19u, 20u, 28u, 32u, 34u}) {
        ModeSnapshotLayout layout = ModeSnapshotLayout::kCup;
        EXPECT_FALSE(GetModeSnapshotLayout(kind, &layout)) << kind;
    }
    // Which blocks each layout carries.
    auto has = [](ModeSnapshotLayout layout, SnapshotSection section) {
        for (const SnapshotSectionAt& at : GetModeSnapshotLayoutInfo(layout).sections) {
            if (at.section == section) return true;
        }
        return false;
    };
    for (SnapshotSection s : {SnapshotSection::kBlockD, SnapshotSection::kBlockH, SnapshotSection::kBlockI,
                              SnapshotSection::kBlockJ}) {
        EXPECT_FALSE(has(ModeSnapshotLayout::kLeague, s));
    }
    EXPECT_TRUE(has(ModeSnapshotLayout::kWorldTournament, SnapshotSection::kBlockJ));
    for (SnapshotSection s : {SnapshotSection::kBlockD, SnapshotSection::kBlockE, SnapshotSection::kBlockF,
                              SnapshotSection::kBlockG, SnapshotSection::kBlockH, SnapshotSection::kBlockI}) {
        EXPECT_FALSE(has(ModeSnapshotLayout::kWorldTournament, s));
    }
}

// One game data block and one save block of the largest layout for the whole suite.
class ModeSnapshotTest : public testing::GameDataSuite {
protected:
    static void SetUpTestSuite() {
        GameDataSuite::SetUpTestSuite();
        block_ = new std::vector<uint8_t>(GetSaveDataSize(11, true));
    }
    static void TearDownTestSuite() {
        GameDataSuite::TearDownTestSuite();
        delete block_;
        block_ = nullptr;
    }

    static PlayerRecord Player(uint32_t index) {
        PlayerRecord player;
        player.Reset();
        player.keyFirst = static_cast<uint16_t>(index);
        player.keyId = 0x10000000u + index;
        player.word56 = index * 3 + 1;
        std::snprintf(player.name, sizeof(player.name), "Player %u", index);
        player.SetTeamKey(0, TeamKey{static_cast<uint16_t>(index % 7), 0x55}.ToWord());
        return player;
    }

    // players, teams and competitions 0 .. n-1 with the counts, standings for the competitions, and every
    // fixed section marked.
    static void Fill(uint32_t players, uint32_t teams, uint32_t competitions, uint8_t seed) {
        GameData& data = *data_;
        for (uint32_t i = 0; i < players; ++i) data.players[i] = Player(i + seed);
        for (uint32_t i = 0; i < teams; ++i) {
            data.teams[i].Reset();
            data.teams[i].SetKey(TeamKey{static_cast<uint16_t>(i), static_cast<uint16_t>(100 + seed)});
            data.teams[i].bytes[700] = static_cast<uint8_t>(i + seed);
        }
        for (uint32_t i = 0; i < competitions; ++i) {
            data.competitions[i].Reset();
            data.competitions[i].id = static_cast<uint16_t>(i + seed);
            data.competitions[i].kind = i * 11;
            data.standings[i].Reset();
            data.standings[i].competitionId = static_cast<uint16_t>(i + seed);
            data.standings[i].value4 = i;
        }
        data.playerCount = players;
        data.teamCount = teams;
        data.competitionCount = competitions;
        data.standingsCount = competitions;
        data.currentFixture.competitionId = static_cast<uint16_t>(900 + seed);
        data.fixtures[6499].fixtureId = 6499;
        data.fixtures[6499].value68 = seed;
        data.calendar.currentDay = static_cast<uint16_t>(200 + seed);
        data.calendar.days[364].count = seed;
        data.randomBlock.random[0] = 0xA0000000u + seed;
        data.randomBlock.selections[31][199].a = seed;
        data.entryIndex.SetEntryCount(59, 17);
        data.entryIndex.SetEntry(59, 849, static_cast<uint16_t>(seed));
        data.playerBlock.words[20] = seed;
        data.titleTable.entries[49].items[91].a = seed;
        data.fourEntryTable.entries[3].value = 40u + seed;
        data.teamListA.count = 599;
        data.teamListB.count = 299;
        data.slotTable24.entries[23].b = seed;
        data.tableGroup.runs[1][35][15] = seed;
        data.entries184.tail[31] = seed;
        data.largeBlock.words[1] = seed;
        data.nextPlayerIndex = 5000u + seed;
        data.nextTeamIndex = 600u + seed;
    }

    static std::vector<uint8_t>* block_;
};
std::vector<uint8_t>* ModeSnapshotTest::block_ = nullptr;

TEST_F(ModeSnapshotTest, SectionsLieAtTheCareerBlockOffsets) {
    Fill(30, 12, 5, 9);
    uint8_t* const block = block_->data();
    std::memset(block, 0xEE, 40);
    ASSERT_TRUE(SaveModeSnapshot(ModeSnapshotLayout::kCareer, *data_, block));
    for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(block[i], 0xEE) << "header byte " << i;
    // Record sections: key words where the record format puts them.
    EXPECT_EQ(Read16(block + 40 + 29 * 404 + 40), 29 + 9);                  // player 29's first key half
    EXPECT_EQ(Read32(block + 40 + 29 * 404 + 44), 0x10000000u + 29 + 9);     // and packed id
    EXPECT_EQ(Read16(block + 10139228 + 11 * 1312 + 2), 100 + 9);            // team 11's second half
    EXPECT_EQ(Read16(block + 11258364 + 4 * 22352), 4 + 9);                  // competition 4's id
    EXPECT_EQ(Read16(block + 15728764), 900 + 9);                            // current fixture's competition
    EXPECT_EQ(Read32(block + 15728844 + 6499 * 80 + 68), 9u);                // fixture 6,499's value at 68
    EXPECT_EQ(Read16(block + 16248844 + 365 * 402), 200 + 9);                // calendar's current day
    EXPECT_EQ(Read16(block + 16395580 + 4 * 3212), 4 + 9);                   // standings 4's competition
    EXPECT_EQ(Read32(block + 17037980), 0xA0000000u + 9);                    // block A: first generator word
    EXPECT_EQ(Read32(block + 17037980 + 83376 - 8), 9u);                     // block A: last selection
    EXPECT_EQ(Read16(block + 17121356 + 102120 - 2), 17);                    // block B: list 59's count
    EXPECT_EQ(Read32(block + 17223476 + 96 + 20 * 4), 9u);                  // block C: word 20
    EXPECT_EQ(Read32(block + 17228396 + 92200 - 4), 9u);                     // block D: last title item's word
    EXPECT_EQ(Read32(block + 17228396 + 92200 + 3 * 132), 40u + 9);          // block D: 4-entry table entry 3
    EXPECT_EQ(Read32(block + 17321124 + 16800), 599u);                       // block E: the count
    EXPECT_EQ(Read32(block + 17337928 + 8400), 299u);                        // block F: the count
    EXPECT_EQ(Read32(block + 17346332 + 23 * 12 + 8), 9u);                   // block G: entry 23's last word
    EXPECT_EQ(Read32(block + 17346620), 0u);                                 // padding
    EXPECT_EQ(block[17346624 + 61008 - 1], 9);                               // block H: last run byte
    EXPECT_EQ(block[17436256 + 5919], 9);                                    // block I: last word byte
    EXPECT_EQ(Read32(block + 17442176), 5000u + 9);                          // counters
    EXPECT_EQ(Read32(block + 17442180), 600u + 9);
}

TEST_F(ModeSnapshotTest, WorldTournamentCarriesBlockJBetweenCAndB) {
    Fill(10, 3, 2, 4);
    std::vector<uint8_t> block(GetSaveDataSize(33, true));
    ASSERT_TRUE(SaveModeSnapshot(ModeSnapshotLayout::kWorldTournament, *data_, block.data()));
    EXPECT_EQ(Read32(block.data() + 8220416), 0xA0000000u + 4);
    EXPECT_EQ(Read32(block.data() + 8303792 + 96 + 80), 4u);
    EXPECT_EQ(Read32(block.data() + 8308712 + 1666424 - 4), 4u);  // block J's last word
    EXPECT_EQ(Read16(block.data() + 9975136 + 102120 - 2), 17);
    EXPECT_EQ(Read32(block.data() + 10077256), 5004u);
    EXPECT_EQ(Read16(block.data() + 7393000), 904);
}

TEST_F(ModeSnapshotTest, EveryLayoutRestoresRecordsAndCounts) {
    struct Case {
        ModeSnapshotLayout layout;
        uint32_t kind;
        uint32_t players, teams, competitions;
    };
    const Case cases[] = {
        {ModeSnapshotLayout::kCup, 0, 1920, 60, 40},           // full capacities
        {ModeSnapshotLayout::kCup, 6, 300, 20, 8},
        {ModeSnapshotLayout::kLeague, 7, 1000, 450, 17},
        {ModeSnapshotLayout::kCareer, 11, 25097, 853, 200},     // the whole arrays
        {ModeSnapshotLayout::kCareer, 18, 4000, 100, 30},
        {ModeSnapshotLayout::kWorldTournament, 33, 13000, 40, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        data_->Reset();
        Fill(c.players, c.teams, c.competitions, 3);
        const uint32_t size = GetSaveDataSize(c.kind, true);
        std::vector<uint8_t> block(size, 0xCD);
        ASSERT_TRUE(SaveModeSnapshot(c.layout, *data_, block.data()));
        // What the load must give back: a copy of the data as saved.
        std::vector<uint8_t> saved(sizeof(GameData));
        std::memcpy(saved.data(), data_, sizeof(GameData));
        const GameData& before = *reinterpret_cast<const GameData*>(saved.data());

        Fill(c.players / 2, c.teams / 2, c.competitions / 2, 77);  // something else in the way
        LoadModeSnapshot(c.layout, block.data(), *data_);

        EXPECT_EQ(data_->playerCount, c.players);
        EXPECT_EQ(data_->teamCount, c.teams);
        EXPECT_EQ(data_->competitionCount, c.competitions);
        EXPECT_EQ(data_->standingsCount, c.competitions);
        EXPECT_EQ(std::memcmp(data_->players, before.players, c.players * sizeof(PlayerRecord)), 0);
        EXPECT_EQ(std::memcmp(data_->teams, before.teams, c.teams * sizeof(TeamRecord)), 0);
        EXPECT_EQ(std::memcmp(data_->competitions, before.competitions, c.competitions * sizeof(CompetitionRecord)),
                  0);
        EXPECT_EQ(std::memcmp(data_->standings, before.standings, c.competitions * sizeof(StandingsRecord)), 0);
        EXPECT_EQ(std::memcmp(&data_->currentFixture, &before.currentFixture, sizeof(FixtureRecord)), 0);
        EXPECT_EQ(std::memcmp(data_->fixtures, before.fixtures, sizeof(before.fixtures)), 0);
        EXPECT_EQ(std::memcmp(&data_->calendar, &before.calendar, sizeof(Calendar)), 0);
        EXPECT_EQ(std::memcmp(&data_->randomBlock, &before.randomBlock, sizeof(RandomBlock)), 0);
        EXPECT_EQ(std::memcmp(&data_->entryIndex, &before.entryIndex, sizeof(CompetitionEntryIndex)), 0);
        EXPECT_EQ(data_->nextPlayerIndex, before.nextPlayerIndex);
        EXPECT_EQ(data_->nextTeamIndex, before.nextTeamIndex);
        if (c.layout == ModeSnapshotLayout::kCareer) {
            EXPECT_EQ(std::memcmp(&data_->titleTable, &before.titleTable, sizeof(TitleTable)), 0);
            EXPECT_EQ(std::memcmp(&data_->fourEntryTable, &before.fourEntryTable, sizeof(FourEntryTable)), 0);
            EXPECT_EQ(std::memcmp(&data_->tableGroup, &before.tableGroup, sizeof(TableGroup)), 0);
            EXPECT_EQ(std::memcmp(&data_->entries184, &before.entries184, sizeof(Entries184)), 0);
        }
        if (c.layout != ModeSnapshotLayout::kCup) {
            EXPECT_EQ(std::memcmp(&data_->playerBlock, &before.playerBlock, sizeof(PlayerBlock)), 0);
        }
        if (c.layout == ModeSnapshotLayout::kWorldTournament) {
            EXPECT_EQ(std::memcmp(&data_->largeBlock, &before.largeBlock, sizeof(LargeBlock)), 0);
        }
        // The slots past the counts are free, and lookups find what was saved.
        PlayerRecord free;
        free.Reset();
        if (c.players < kPlayerCapacity) {
            EXPECT_EQ(std::memcmp(&data_->players[c.players], &free, sizeof(free)), 0);
        }
        const uint32_t last = c.players - 1 + 3;
        EXPECT_EQ(data_->FindPlayerSorted(last, 0x10000000u + last), &data_->players[c.players - 1]);
    }
}

TEST_F(ModeSnapshotTest, ASaveWritesFreeRecordsPastTheCountsOverWhateverTheBlockHeld) {
    // An earlier, larger save in the same buffer, then a smaller one.
    Fill(900, 50, 30, 1);
    std::vector<uint8_t> block(GetSaveDataSize(0, true), 0xAB);
    ASSERT_TRUE(SaveModeSnapshot(ModeSnapshotLayout::kCup, *data_, block.data()));
    data_->Reset();
    Fill(120, 6, 3, 2);
    ASSERT_TRUE(SaveModeSnapshot(ModeSnapshotLayout::kCup, *data_, block.data()));

    PlayerRecord freePlayer;
    freePlayer.Reset();
    TeamRecord freeTeam;
    freeTeam.Reset();
    CompetitionRecord freeCompetition;
    freeCompetition.Reset();
    StandingsRecord freeStandings;
    freeStandings.Reset();
    for (uint32_t slot = 120; slot < 1920; ++slot) {
        ASSERT_EQ(std::memcmp(block.data() + 40 + slot * 404, &freePlayer, 404), 0) << slot;
    }
    for (uint32_t slot = 6; slot < 60; ++slot) {
        ASSERT_EQ(std::memcmp(block.data() + 775720 + slot * 1312, &freeTeam, 1312), 0) << slot;
    }
    for (uint32_t slot = 3; slot < 40; ++slot) {
        ASSERT_EQ(std::memcmp(block.data() + 854440 + slot * 22352, &freeCompetition, 22352), 0) << slot;
        ASSERT_EQ(std::memcmp(block.data() + 2415336 + slot * 3212, &freeStandings, 3212), 0) << slot;
    }
    // Loading gives the second save's counts, not the first's.
    LoadModeSnapshot(ModeSnapshotLayout::kCup, block.data(), *data_);
    EXPECT_EQ(data_->playerCount, 120u);
    EXPECT_EQ(data_->teamCount, 6u);
    EXPECT_EQ(data_->competitionCount, 3u);
    EXPECT_EQ(data_->standingsCount, 3u);
}

TEST_F(ModeSnapshotTest, ALoadStopsAtTheFirstSlotTheSaveDidNotFill) {
    // A block whose record slots past the saved ones were never written: zeros, or garbage after a free slot.
    Fill(50, 5, 4, 6);
    std::vector<uint8_t> block(GetSaveDataSize(7, true), 0);
    ASSERT_TRUE(SaveModeSnapshot(ModeSnapshotLayout::kLeague, *data_, block.data()));
    const ModeSnapshotLayoutInfo& info = GetModeSnapshotLayoutInfo(ModeSnapshotLayout::kLeague);
    auto sectionAt = [&](SnapshotSection section) {
        for (const SnapshotSectionAt& at : info.sections) {
            if (at.section == section) return at.offset;
        }
        return 0u;
    };
    // Zeros from slot 50 (players) and 5 (teams) on; a stray record after the first free competition.
    std::memset(block.data() + sectionAt(SnapshotSection::kPlayers) + 50 * 404, 0, (14400 - 50) * 404);
    std::memset(block.data() + sectionAt(SnapshotSection::kTeams) + 5 * 1312, 0, (450 - 5) * 1312);
    const uint32_t competitions = sectionAt(SnapshotSection::kCompetitions);
    std::memcpy(block.data() + competitions + 6 * 22352, block.data() + competitions, 22352);
    // Stale standings past the competitions.
    const uint32_t standings = sectionAt(SnapshotSection::kStandings);
    std::memcpy(block.data() + standings + 9 * 3212, block.data() + standings, 3212);

    LoadModeSnapshot(ModeSnapshotLayout::kLeague, block.data(), *data_);
    EXPECT_EQ(data_->playerCount, 50u);
    EXPECT_EQ(data_->teamCount, 5u);
    EXPECT_EQ(data_->competitionCount, 4u);
    EXPECT_EQ(data_->standingsCount, 4u);
    PlayerRecord freePlayer;
    freePlayer.Reset();
    EXPECT_EQ(std::memcmp(&data_->players[50], &freePlayer, sizeof(freePlayer)), 0);
    EXPECT_EQ(data_->teams[5].GetKeyWord(), kInvalidTeamKeyWord);
    EXPECT_EQ(data_->competitions[6].id, kNoId16);
    EXPECT_EQ(data_->standings[9].competitionId, kNoId16);
}

TEST_F(ModeSnapshotTest, LoadingACupBlockLeavesPlayersFromItsCapacityOnReset) {
    Fill(25097, 10, 2, 1);  // a full database in the way of the load
    Fill(1920, 10, 2, 1);
    data_->playerCount = 1920;
    std::vector<uint8_t> block(GetSaveDataSize(0, true));
    ASSERT_TRUE(SaveModeSnapshot(ModeSnapshotLayout::kCup, *data_, block.data()));
    for (uint32_t i = 1920; i < kPlayerCapacity; ++i) data_->players[i] = Player(i);
    LoadModeSnapshot(ModeSnapshotLayout::kCup, block.data(), *data_);
    PlayerRecord freePlayer;
    freePlayer.Reset();
    for (uint32_t i = 1920; i < kPlayerCapacity; ++i) {
        ASSERT_EQ(std::memcmp(&data_->players[i], &freePlayer, sizeof(freePlayer)), 0) << i;
    }
    EXPECT_EQ(data_->playerCount, 1920u);
}

TEST_F(ModeSnapshotTest, CountsAboveTheCapacityAreCutAndReported) {
    Fill(2000, 70, 45, 2);
    std::vector<uint8_t> block(GetSaveDataSize(0, true));
    EXPECT_FALSE(SaveModeSnapshot(ModeSnapshotLayout::kCup, *data_, block.data()));
    LoadModeSnapshot(ModeSnapshotLayout::kCup, block.data(), *data_);
    EXPECT_EQ(data_->playerCount, 1920u);
    EXPECT_EQ(data_->teamCount, 60u);
    EXPECT_EQ(data_->competitionCount, 40u);
}

TEST_F(ModeSnapshotTest, TheHeroOfACareerBlockComesBackWithItsTeamAndFlag) {
    Fill(500, 10, 2, 0);
    data_->playerBlock.heroIndex = 321;
    data_->randomBlock.heroFlag = 7;
    data_->playerBlock.words[0] = 0x600D;
    uint8_t* const block = block_->data();
    ASSERT_TRUE(SaveModeSnapshot(ModeSnapshotLayout::kCareer, *data_, block));
    EXPECT_EQ(Read16(block + 17226356), 321);
    EXPECT_EQ(block[17069825], 7);

    data_->Reset();
    ASSERT_TRUE(RestoreHeroFromCareerSnapshot(block, *data_));
    const PlayerRecord expected = Player(321);
    EXPECT_EQ(std::memcmp(&data_->playerBlock.player, &expected, sizeof(expected)), 0);
    EXPECT_EQ(data_->playerBlock.player.GetTeamKey(0), expected.GetTeamKey(0));
    EXPECT_EQ(data_->playerBlock.words[0], 0x600Du);
    EXPECT_EQ(data_->playerBlock.heroIndex, 321);
    EXPECT_EQ(data_->randomBlock.heroFlag, 1);  // any non-zero byte reads as 1
    EXPECT_EQ(data_->playerCount, 0u);          // nothing else is loaded

    block[17069825] = 0;
    ASSERT_TRUE(RestoreHeroFromCareerSnapshot(block, *data_));
    EXPECT_EQ(data_->randomBlock.heroFlag, 0);

    // A stored index past the career's players is refused rather than read beyond the block.
    block[17226356] = 0xFF;
    block[17226357] = 0xFF;
    data_->playerBlock.player.Reset();
    EXPECT_FALSE(RestoreHeroFromCareerSnapshot(block, *data_));
    EXPECT_EQ(data_->playerBlock.heroIndex, 0xFFFF);
}

}  // namespace
}  // namespace tmpdb
