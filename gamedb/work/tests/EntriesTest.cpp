// Stadium, ball and boots entries (fields, names, master conversions) and the side lists of the game data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gamedb/master/MasterRecords.h"
#include "gamedb/work/GameData.h"
#include "gamedb/work/tests/GameDataSuite.h"

namespace tmpdb {
namespace {

template <class T>
T Zeroed() {
    T value;
    std::memset(&value, 0, sizeof(T));
    return value;
}

TEST(Entries, StadiumFieldsRoundTripWithinTheirBitsAndNeighboursKeepTheirValues) {
    struct Case {
        uint32_t field, value, stored;
    };
    const Case kCases[] = {
        {0, 0xBEEF, 0xBEEF}, {2, 0x3FFF, 0x3FFF}, {2, 0x4001, 1}, {3, 0x2ABC, 0x2ABC}, {4, 63, 63}, {4, 64, 0},
        {5, 511, 511},       {5, 512, 0},         {6, 7, 7},      {6, 9, 1},           {7, 1, 1},   {8, 999999, 999999},
        {8, 0x100000, 0},
    };
    for (const Case& c : kCases) {
        StadiumEntry entry = Zeroed<StadiumEntry>();
        // Every other field at its widest, so that a write that spills shows.
        for (uint32_t other : {0u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
            if (other != c.field) entry.SetEntryField(other, 0xFFFFFFFF);
        }
        StadiumEntry before = entry;
        ASSERT_TRUE(entry.SetEntryField(c.field, c.value));
        uint32_t out = 0;
        ASSERT_TRUE(entry.GetEntryField(c.field, out));
        EXPECT_EQ(out, c.stored) << "field " << c.field;
        for (uint32_t other : {0u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
            if (other == c.field) continue;
            uint32_t a = 0, b = 0;
            entry.GetEntryField(other, a);
            before.GetEntryField(other, b);
            EXPECT_EQ(a, b) << "field " << c.field << " moved field " << other;
        }
    }
    StadiumEntry entry = Zeroed<StadiumEntry>();
    uint32_t out = 77;
    EXPECT_FALSE(entry.GetEntryField(1, out));  // the name is not a number field
    EXPECT_FALSE(entry.SetEntryField(9, 1));
    EXPECT_EQ(out, 77u);
}

TEST(Entries, BallAndBootsFieldFourWidths) {
    BallEntry ball = Zeroed<BallEntry>();
    BootsEntry boots = Zeroed<BootsEntry>();
    uint32_t out = 0;
    ball.SetEntryField(4, 127);
    ball.GetEntryField(4, out);
    EXPECT_EQ(out, 63u);
    boots.SetEntryField(4, 127);
    boots.GetEntryField(4, out);
    EXPECT_EQ(out, 127u);
    boots.SetEntryField(3, 0x3FFF);
    boots.GetEntryField(4, out);
    EXPECT_EQ(out, 127u);  // field 3 sits below field 4 in the same word
    EXPECT_FALSE(ball.GetEntryField(5, out));
    std::string name = "unchanged";
    EXPECT_FALSE(ball.GetEntryName(0, name));
    EXPECT_EQ(name, "unchanged");
}

TEST(Entries, StadiumNamesFitUpToTheirWholeField) {
    StadiumEntry entry = Zeroed<StadiumEntry>();
    std::string name;
    EXPECT_TRUE(entry.SetEntryName(1, "Harrowfield Park"));
    EXPECT_TRUE(entry.GetEntryName(1, name));
    EXPECT_EQ(name, "Harrowfield Park");
    const std::string full(121, 'x');
    EXPECT_TRUE(entry.SetEntryName(1, full.c_str()));  // fills the field, unterminated
    EXPECT_TRUE(entry.GetEntryName(1, name));
    EXPECT_EQ(name, full);
    EXPECT_FALSE(entry.SetEntryName(1, std::string(122, 'y').c_str()));
    EXPECT_EQ(std::string(entry.name, 121), std::string(121, 'y'));  // cut to the field
    EXPECT_FALSE(entry.SetEntryName(0, "no"));
    EXPECT_EQ(entry.name[0], 'y');
}

TEST(Entries, MasterConversionsByKind) {
    MasterStadiumRecord stadium = Zeroed<MasterStadiumRecord>();
    stadium.word0 = 42000u | (0x1Du << 20) | (1u << 28);  // kind byte 0x1D keeps its low 3 bits: 5
    stadium.code = 0x3FF;
    stadium.stadiumId = 29;
    struct Case {
        uint32_t kind, capacity, field5, field6, id, flag;
    };
    const Case kCases[] = {
        {0, 42000, 0x1FF, 5, 29, 1}, {1, 0, 0, 0, 0, 0}, {2, 999999, 511, 7, 0xFFFF, 1}, {3, 35000, 0, 0, 1, 0},
    };
    for (const Case& c : kCases) {
        StadiumEntry entry = Zeroed<StadiumEntry>();
        entry.SetEntryField(3, 1234);
        entry.ConvertFromMaster(&stadium, c.kind);
        uint32_t capacity, field5, field6, id, flag, field3;
        entry.GetEntryField(8, capacity);
        entry.GetEntryField(5, field5);
        entry.GetEntryField(6, field6);
        entry.GetEntryField(0, id);
        entry.GetEntryField(7, flag);
        entry.GetEntryField(3, field3);
        EXPECT_EQ(capacity, c.capacity) << c.kind;
        EXPECT_EQ(field5, c.field5) << c.kind;
        EXPECT_EQ(field6, c.field6) << c.kind;
        EXPECT_EQ(id, c.id) << c.kind;
        EXPECT_EQ(flag, c.flag) << c.kind;
        EXPECT_EQ(field3, 1234u) << "kept";
    }

    MasterBallRecord ball = Zeroed<MasterBallRecord>();
    ball.ballId = 7;
    ball.category = 0xFF;
    std::memset(ball.name, 'b', sizeof(ball.name));  // no terminator
    BallEntry entry = Zeroed<BallEntry>();
    entry.ConvertFromMaster(&ball, 0);
    uint32_t category = 0;
    entry.GetEntryField(4, category);
    EXPECT_EQ(entry.id, 7);
    EXPECT_EQ(category, 63u);
    EXPECT_EQ(std::string(entry.name), std::string(135, 'b'));
    entry.ConvertFromMaster(&ball, 2);
    EXPECT_EQ(entry.id, 0xFFFF);

    MasterBootsRecord boots = Zeroed<MasterBootsRecord>();
    boots.bootsId = 3;
    boots.value = 200;
    std::strcpy(boots.name, "Velocita Pro");
    BootsEntry bootsEntry = Zeroed<BootsEntry>();
    bootsEntry.ConvertFromMaster(&boots, 0);
    uint32_t value = 0;
    bootsEntry.GetEntryField(4, value);
    EXPECT_EQ(value, 200u & 127u);
    EXPECT_STREQ(bootsEntry.name, "Velocita Pro");
    bootsEntry.ConvertFromMaster(&boots, 5);
    EXPECT_EQ(bootsEntry.id, 1);
}

TEST(SortedIdLists, AppendsAtThePoolEndOrShiftsLaterLists) {
    SortedIdLists lists = Zeroed<SortedIdLists>();
    lists.InsertListValue(2, 10);
    lists.InsertListValue(2, 20);  // lists 3-5 empty and 20 is not below 10: appended at the pool's end
    EXPECT_EQ(lists.total, 2u);
    EXPECT_EQ(lists.pool[1], 20u);
    lists.InsertListValue(4, 5);
    EXPECT_EQ(lists.starts[4], 2u);
    lists.InsertListValue(2, 30);  // list 4 holds values: list 2 grows in place, list 4 moves up
    EXPECT_EQ(lists.GetListCount(2), 3u);
    EXPECT_EQ(lists.GetListValue(2, 2), 30u);
    EXPECT_EQ(lists.starts[3], 3u);
    EXPECT_EQ(lists.starts[4], 3u);
    EXPECT_EQ(lists.starts[5], 4u);
    EXPECT_EQ(lists.GetListValue(4, 0), 5u);
    lists.InsertListValue(2, 15);  // lower bound inside the list
    const uint32_t expected[] = {10, 15, 20, 30};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(lists.GetListValue(2, i), expected[i]);
    lists.InsertListValue(0, 7);
    EXPECT_EQ(lists.starts[2], 1u);
    EXPECT_TRUE(lists.ListContains(2, 15));
    EXPECT_TRUE(lists.ListContains(4, 5));
    EXPECT_FALSE(lists.ListContains(4, 15));
    EXPECT_FALSE(lists.ListContains(1, 7));
    EXPECT_EQ(lists.GetListValue(6, 0), 0u);
    EXPECT_EQ(lists.GetListValue(2, 4), 0u);
    EXPECT_EQ(lists.GetListCount(6), 0u);
}

TEST(SortedIdLists, AFullPoolChangesNothing) {
    SortedIdLists lists = Zeroed<SortedIdLists>();
    for (uint32_t i = 0; i < kIdListPoolSize; ++i) lists.InsertListValue(5, i);
    ASSERT_EQ(lists.total, kIdListPoolSize);
    const SortedIdLists before = lists;
    lists.InsertListValue(0, 1);
    lists.InsertListValue(5, 1);
    EXPECT_EQ(std::memcmp(&lists, &before, sizeof(lists)), 0);
}

TEST(CompetitionEntryIndex, BoundsOfListsIndexesAndCounts) {
    CompetitionEntryIndex index = Zeroed<CompetitionEntryIndex>();
    index.ResetEntryIndex();
    EXPECT_EQ(index.GetEntry(59, 0), kNoEntry);
    index.SetEntryCount(5, 851);
    EXPECT_EQ(index.GetEntryCount(5), 0u);
    index.SetEntryCount(5, 850);
    index.SetEntry(5, 849, 12);
    index.SetEntry(60, 0, 12);
    index.SetEntry(5, 850, 12);
    EXPECT_EQ(index.GetEntry(5, 849), 12);
    EXPECT_EQ(index.GetEntry(60, 0), kNoEntry);
    EXPECT_EQ(index.GetEntryCount(60), 0u);
    index.ClearEntryIndex();
    EXPECT_EQ(index.entries[5][849], 0);
}

class SideLists : public testing::GameDataSuite {};

TEST_F(SideLists, BallsOfAKindExistAndAreOrderedByFieldFour) {
    const struct {
        uint16_t id;
        uint32_t field4;
    } kBalls[] = {{1, 30}, {4, 10}, {9, 20}};
    for (uint32_t i = 0; i < 3; ++i) {
        data_->balls[i].id = kBalls[i].id;
        data_->balls[i].SetEntryField(4, kBalls[i].field4);
    }
    data_->ballCount = 3;
    data_->ballKinds.AppendBallKind(1, 36);
    data_->ballKinds.AppendBallKind(5, 36);  // no such ball
    data_->ballKinds.AppendBallKind(4, 36);
    data_->ballKinds.AppendBallKind(9, 2);
    data_->ballKinds.AppendBallKind(9, 36 + 64);  // the kind keeps 6 bits
    IdVector ids = {99};
    data_->CollectBallsOfKind(36, ids);
    EXPECT_EQ(ids, (IdVector{4, 9, 1}));
    EXPECT_EQ(data_->FindBall(4), &data_->balls[1]);
    EXPECT_EQ(data_->FindBall(5), nullptr);
}

TEST_F(SideLists, StadiumsOfAGroupAreOrderedAndMustExist) {
    for (uint16_t i = 0; i < 3; ++i) data_->stadiums[i].id = static_cast<uint16_t>(10 + i);
    data_->stadiumCount = 3;
    data_->stadiumOrderList.AppendStadiumOrder(12, 1, 5);
    data_->stadiumOrderList.AppendStadiumOrder(10, 1, 2);
    data_->stadiumOrderList.AppendStadiumOrder(30, 1, 1);  // no such stadium
    data_->stadiumOrderList.AppendStadiumOrder(11, 2, 0);
    IdVector ids;
    data_->CollectStadiumsOfGroup(1, ids);
    EXPECT_EQ(ids, (IdVector{10, 12}));
    for (uint32_t i = 4; i < kStadiumOrderCapacity + 5; ++i) data_->stadiumOrderList.AppendStadiumOrder(10, 3, 0);
    EXPECT_EQ(data_->stadiumOrderList.count, kStadiumOrderCapacity);
}

TEST_F(SideLists, DisplayOrdersAndIndexedEntriesFallBackToEntryZero) {
    data_->SetStadiumOrder(3, 7);
    data_->SetStadiumOrder(40, 9);  // beyond the capacity: ignored
    data_->stadiumOrderCount = 4;
    EXPECT_EQ(data_->GetStadiumOrder(3), 7);
    EXPECT_EQ(data_->GetStadiumOrder(4), 0);
    data_->SetBootsOrder(99, 5);
    data_->bootsOrderCount = 100;
    EXPECT_EQ(data_->GetBootsOrder(99), 5);
    EXPECT_EQ(data_->GetStadiumEntry(40), &data_->stadiums[0]);
    EXPECT_EQ(data_->GetBallEntry(49), &data_->balls[49]);
    EXPECT_EQ(data_->GetBootsEntry(100), &data_->boots[0]);

    data_->countries[0].word = 3;
    data_->countries[1].word = 101 | (7u << 9);
    data_->countries[2].word = 102;
    data_->countryCount = 3;
    EXPECT_EQ(data_->GetCountry(101), &data_->countries[1]);
    EXPECT_EQ(data_->GetCountry(101 + 512), &data_->countries[1]);  // only the 9-bit id counts
    EXPECT_EQ(data_->GetCountry(50), &data_->countries[0]);
    EXPECT_EQ(data_->GetCountryByIndex(2), &data_->countries[2]);
    EXPECT_EQ(data_->GetCountryByIndex(3), &data_->countries[0]);
}

TEST(ModeSettings, ResetValuesAndTheLevelColumn) {
    ModeSettingsTable table = Zeroed<ModeSettingsTable>();
    table.ResetModeSettings();
    EXPECT_EQ(table.GetLevel(), 1);
    EXPECT_EQ(table.GetModeSettingValue(2), 180u);
    EXPECT_EQ(table.GetModeSettingValue(4), 60u);
    EXPECT_EQ(table.GetModeSettingValue(5), 0u);
    table.SetLevel(2);
    EXPECT_EQ(table.GetModeSettingValue(3), 240u);
    table.SetLevel(0);
    EXPECT_EQ(table.GetModeSettingValue(1), 45u);
    EXPECT_EQ(table.bytes[0], 24);
    EXPECT_EQ(table.bytes[3], 24);
    uint32_t word = 0;
    std::memcpy(&word, table.bytes + 544, 4);
    EXPECT_EQ(word, 0xFFFFFFFFu);
    std::memcpy(&word, table.bytes + 544 + 23 * 80 + 72, 4);
    EXPECT_EQ(word, 2u);
    EXPECT_EQ(table.bytes[544 + 76], 4);
}

}  // namespace
}  // namespace tmpdb
