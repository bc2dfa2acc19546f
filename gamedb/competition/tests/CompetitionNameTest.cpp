// Competition display names: own name, kind texts, the fixed texts of kinds 28-32, names after a parent,
// "No Name"; the mode data's team slots; and the forms that read the work database's own block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "gamedb/competition/CompetitionName.h"
#include "gamedb/work/WorkDatabase.h"
#include "gamedb/work/tests/GameDataSuite.h"
#include "sys/environment/GameEnvironment.h"
#include "ui/text/StringTable.h"

namespace tmpdb {
namespace {

// Every text id of these groups reads as its own hexadecimal number, so a name shows which ids built it.
constexpr uint16_t kTextGroups[] = {0x1D, 0x4B, 0x50, 0x51, 0x66, 0x281, 0x3A2, 0x400, 0x401, 0x406, 0x40B};
constexpr uint32_t kEntriesPerGroup = 0x200;

std::string Hex(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof(text), "%X", id);
    return text;
}

class CompetitionNameTest : public testing::GameDataSuite {
protected:
    void PrepareTest() override {
        menucomponent::StringManager* manager = menucomponent::StringManager::Create();
        ASSERT_NE(manager, nullptr);
        for (const uint16_t group : kTextGroups) {
            for (uint32_t entry = 0; entry < kEntriesPerGroup; ++entry) {
                const uint32_t id = static_cast<uint32_t>(group) << 16 | entry;
                manager->AddText(id, Hex(id));
            }
        }
    }
    void TearDown() override { menucomponent::StringManager::Destroy(); }

    static CompetitionRecord& AddCompetition(uint16_t id, uint32_t kind, const char* ownName = "") {
        CompetitionRecord& record = data_->competitions[data_->competitionCount++];
        record.Reset();
        record.id = id;
        record.kind = kind;
        const size_t length = std::min(std::strlen(ownName), sizeof(record.name) - 1);
        std::memcpy(record.name, ownName, length);
        return record;
    }
};

TEST_F(CompetitionNameTest, KindRowsGiveThePlainOrFlaggedText) {
    struct Case {
        uint32_t kind;
        uint8_t flag;
        const char* name;
    };
    const Case cases[] = {
        {1, 0, "6600D6"},    {1, 1, "500068"},    {1, 2, "500068"},   {5, 0, "4B0030"},    {48, 1, "50006B"},
        {6, 0, "3A2005B"},   {22, 1, "50007A"},   {49, 0, "660107"},  {57, 1, "500081"},   {27, 0, "660001"},
        {27, 1, "500041"},   {33, 0, "660002"},   {45, 0, "281006E"}, {46, 1, "510142"},   {59, 0, "400000F"},
        {64, 1, "4010009"},  {50, 0, "4060004"},  {65, 1, "40B0007"}, {53, 0, "4060007"},  {24, 255, "500072"},
    };
    for (const Case& c : cases) {
        data_->competitionCount = 0;
        const CompetitionRecord& record = AddCompetition(10, c.kind);
        EXPECT_EQ(GetCompetitionName(*data_, record, c.flag), c.name) << "kind " << c.kind << " flag " << int(c.flag);
    }
}

TEST_F(CompetitionNameTest, EachOfThe61RowsNamesItsOwnKind) {
    const std::span<const CompetitionNameRow> rows = GetCompetitionNameRows();
    ASSERT_EQ(rows.size(), 61u);
    std::set<uint32_t> kinds;
    for (const CompetitionNameRow& row : rows) {
        EXPECT_TRUE(kinds.insert(row.kind).second) << "kind " << row.kind << " twice";
        if (row.kind >= 28 && row.kind <= 32) continue;  // fixed texts, below
        data_->competitionCount = 0;
        const CompetitionRecord& record = AddCompetition(10, row.kind);
        EXPECT_EQ(GetCompetitionName(*data_, record, 0), Hex(row.plainTextId)) << row.kind;
        EXPECT_EQ(GetCompetitionName(*data_, record, 1), Hex(row.flaggedTextId)) << row.kind;
    }
}

TEST_F(CompetitionNameTest, OwnNameWinsExceptForKinds28To32) {
    AddCompetition(10, 1, "Premier Cup");
    EXPECT_EQ(GetCompetitionName(*data_, data_->competitions[0], 1), "Premier Cup");

    struct Case {
        uint32_t kind;
        uint8_t flag;
        const char* name;
    };
    const Case cases[] = {
        {28, 0, "6600DB"}, {28, 1, "50009D"}, {28, 2, "6600DB"},  // only flag 1 takes the flagged form
        {29, 0, "6600DD"}, {29, 1, "50009F"}, {30, 0, "6600DE"},  {30, 1, "5000A0"},
        {31, 0, "6600DF"}, {31, 1, "5000A1"}, {32, 0, "6600DC"},  {32, 1, "50009E"},
    };
    for (const Case& c : cases) {
        data_->competitionCount = 0;
        const CompetitionRecord& record = AddCompetition(10, c.kind, "Own Name");
        EXPECT_EQ(GetCompetitionName(*data_, record, c.flag), c.name) << "kind " << c.kind << " flag " << int(c.flag);
    }
}

TEST_F(CompetitionNameTest, Kind31TakesItsModeTextInModeKinds9And10) {
    sys::GameEnvironment environment;
    const CompetitionRecord& record = AddCompetition(10, 31);
    std::set<int32_t> modeKindsSeen;
    for (int32_t mode = 0; mode < sys::kGameModeCount; ++mode) {
        environment.gameModeId = mode;
        const int32_t modeKind = sys::GameEnvironment::ModeKindOf(mode);
        modeKindsSeen.insert(modeKind);
        const bool own = modeKind == 9 || modeKind == 10;
        EXPECT_EQ(GetCompetitionName(*data_, record, 1), own ? "4010003" : "5000A1") << "mode " << mode;
        EXPECT_EQ(GetCompetitionName(*data_, record, 0), own ? "400000E" : "6600DF") << "mode " << mode;
    }
    EXPECT_TRUE(modeKindsSeen.count(9) == 1 || modeKindsSeen.count(10) == 1);
}

TEST_F(CompetitionNameTest, ChildCompetitionsTakeTheParentNameAndASuffix) {
    AddCompetition(30, 20, "Parent League");
    AddCompetition(51, 28);  // a parent of kind 28: its fixed text
    AddCompetition(67, 23);  // a parent without an own name
    AddCompetition(3000, 1);
    AddCompetition(3001, 1, "ignored own name");
    AddCompetition(5100, 1);
    AddCompetition(6701, 1);
    struct Case {
        uint16_t id;
        uint8_t flag;
        const char* name;
    };
    const Case cases[] = {
        {3000, 0, "Parent League 3A2006D"}, {3000, 1, "Parent League 5000A4"},
        {3001, 0, "Parent League 3A2006E"}, {3001, 7, "Parent League 5000A5"},
        {5100, 0, "6600DB 3A2006F"},
        {5100, 2, "50009D 50007C"},  // the parent is named with the flag reduced to 1
        {6701, 0, "3A2006A 3A20072"},       {6701, 1, "50007B 5000A8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetCompetitionName(*data_, *data_->FindCompetition(c.id), c.flag), c.name) << c.id;
    }
}

TEST_F(CompetitionNameTest, MissingParentFallsBackWithoutLoopingThroughChildren) {
    // No competition 30: GetCompetition falls back to the first record, itself named after competition 30.
    AddCompetition(3000, 1);
    EXPECT_EQ(GetCompetitionName(*data_, data_->competitions[0], 0), "6600D6 3A2006D");
}

TEST_F(CompetitionNameTest, NoTextAtAllGivesNoName) {
    AddCompetition(10, 99);  // a kind without a row
    EXPECT_EQ(GetCompetitionName(*data_, data_->competitions[0], 0), "No Name");
    AddCompetition(11, 1);
    menucomponent::StringManager::Destroy();  // no string table: every text is empty
    EXPECT_EQ(GetCompetitionName(*data_, data_->competitions[1], 0), "No Name");
    data_->competitionCount = 0;  // even a child's name is its parent's "No Name" with an empty suffix
    AddCompetition(30, 7);
    AddCompetition(3000, 7);
    EXPECT_EQ(GetCompetitionName(*data_, data_->competitions[1], 0), "No Name ");
}

TEST_F(CompetitionNameTest, OwnNameFillingItsFieldIsReadUpToTheFieldEnd) {
    CompetitionRecord& record = AddCompetition(10, 1);
    std::memset(record.name, 'A', sizeof(record.name));  // no terminator
    record.decisionRule = 0x42424242;
    EXPECT_EQ(GetCompetitionName(*data_, record, 0), std::string(kCompetitionNameBytes, 'A'));
}

TEST_F(CompetitionNameTest, ModeTeamSlotsReadTheModeDataTable) {
    data_->randomBlock.teams[3] = TeamKey{7, 8};
    data_->randomBlock.teams[31] = TeamKey{9, 10};
    EXPECT_EQ(GetModeTeamSlot(*data_, 3), (TeamKey{7, 8}));
    EXPECT_EQ(GetModeTeamSlot(*data_, 31), (TeamKey{9, 10}));
    EXPECT_EQ(GetModeTeamSlot(*data_, 0).ToWord(), kInvalidTeamKeyWord);
    EXPECT_EQ(GetModeTeamSlot(*data_, 32).ToWord(), kInvalidTeamKeyWord);
    EXPECT_EQ(GetModeTeamSlot(*data_, 255).ToWord(), kInvalidTeamKeyWord);
}

// The forms without a block read the work database's; without a holder they answer their fall-backs.
TEST_F(CompetitionNameTest, WorkDatabaseFormsReadTheHolderOrFallBack) {
    ASSERT_EQ(GetWorkDatabase(), nullptr);
    AddCompetition(3000, 1);
    FixtureRecord fixture;
    fixture.Reset();
    fixture.fixtureId = 5;
    fixture.competitionId = 3000;
    fixture.homeTeam = TeamKey{0, 10};
    fixture.kind = kFixtureSingleMatch;
    KnockoutTie tie{};
    tie.SetLegByKind(kFixtureSingleMatch, 5);
    EXPECT_EQ(GetCompetitionName(data_->competitions[0], 0), "6600D6");  // no parent step without a holder
    EXPECT_EQ(fixture.GetSideUserSlot(0), 0u);
    EXPECT_FALSE(fixture.MustBeDecided());
    EXPECT_EQ(tie.FindLegOfKind(kFixtureSingleMatch), kNoId16);
    EXPECT_EQ(GetModeTeamSlot(0).ToWord(), kInvalidTeamKeyWord);

    WorkDatabase* database = CreateWorkDatabase();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(GetCompetitionName(data_->competitions[0], 0), "6600D6");  // a holder without its blocks yet
    EXPECT_FALSE(fixture.MustBeDecided());
    ASSERT_TRUE(database->StartLoad());  // builds the blocks; the import would run in the frames' steps
    ASSERT_NE(database->GetGameData(), nullptr);
    GameData& work = *database->GetGameData();
    work.Reset();
    CompetitionRecord& parent = work.competitions[0];
    parent.Reset();
    parent.id = 30;
    std::strcpy(parent.name, "Work Parent");
    CompetitionRecord& child = work.competitions[1];
    child.Reset();
    child.id = 3000;
    child.kind = 1;
    child.decisionRule = 2;
    work.competitionCount = 2;
    work.AddTeam(TeamKey{0, 10}.ToWord())->SetUserSlot(4);
    work.fixtures[5] = fixture;
    work.randomBlock.teams[0] = TeamKey{1, 2};

    EXPECT_EQ(GetCompetitionName(child, 0), "Work Parent 3A2006D");
    EXPECT_EQ(fixture.GetSideUserSlot(0), 4u);
    EXPECT_TRUE(fixture.MustBeDecided());
    EXPECT_EQ(tie.FindLegOfKind(kFixtureSingleMatch), 5);
    EXPECT_TRUE(tie.HasSingleMatch());
    EXPECT_EQ(GetModeTeamSlot(0), (TeamKey{1, 2}));
    DestroyWorkDatabase();
}

}  // namespace
}  // namespace tmpdb
