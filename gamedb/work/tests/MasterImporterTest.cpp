// The master importer: master player conversion, dummy players, team names by language, the colour overrides
// and the tables each request asks for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamedb/master/MasterRecords.h"
#include "gamedb/master/MasterTable.h"
#include "gamedb/work/MasterImporter.h"
#include "gamedb/work/tests/GameDataSuite.h"
#include "sys/services/Language.h"

namespace tmpdb {
namespace {

template <class T>
T Zeroed() {
    T value;
    std::memset(&value, 0, sizeof(T));
    return value;
}

// Sets language for one test and puts the previous one back.
class LanguageScope {
public:
    explicit LanguageScope(int32_t language) : saved_(sys::GetTextLanguage()) { sys::SetTextLanguage(language, true); }
    ~LanguageScope() { sys::SetTextLanguage(saved_, true); }

private:
    int32_t saved_;
};

uint32_t Field(const PlayerRecord& record, uint32_t id) {
    uint32_t value = 0xDEADBEEF;
    record.GetPackedField(id, value);
    return value;
}

PlayerRecord Converted(const MasterPlayerRecord& master, uint32_t variant = 0) {
    PlayerRecord record;
    record.Reset();
    MasterImporter::ConvertPlayer(record, master, variant);
    return record;
}

TEST(ConvertPlayer, KeyOriginNamesAndTheValueAtByte52) {
    LanguageScope english(0);
    MasterPlayerRecord master = Zeroed<MasterPlayerRecord>();
    master.words[0] = 0x1234567 | (1u << 18) | 0x30000000u;  // bit 18 set; bits 28-31 are not part of the id
    master.words[1] = 0xFFFF;                                 // the uint16 at byte 4
    std::strcpy(master.name, "Ulric Stavmont");
    std::strcpy(master.nameJpn, "Japanese Name");
    std::strcpy(master.shortName, "Stavmont");
    const PlayerRecord record = Converted(master, 3);
    EXPECT_EQ(record.keyFirst, 0);
    EXPECT_EQ(record.keyId, 0x30000000u | ((0x1234567u | (1u << 18)) & 0x0FFFFFFFu));
    EXPECT_EQ(record.origin, ((0x1234567u | (1u << 18)) & 0x0FFBFFFFu) | 0x80000000u);
    EXPECT_EQ(record.masterValue, 0x1FF);
    EXPECT_STREQ(record.name, "Ulric Stavmont");
    EXPECT_STREQ(record.shortName, "Stavmont");

    EXPECT_EQ(Converted(master, 7).keyId >> 28, 0u);  // variant 7 is id kind 0
    master.words[0] = 5;
    EXPECT_EQ(Converted(master, 7).origin, 5u);
}

TEST(ConvertPlayer, NamesByLanguageAndTheDummyNameWhenEmpty) {
    MasterPlayerRecord master = Zeroed<MasterPlayerRecord>();
    master.words[0] = 42;
    std::strcpy(master.nameJpn, "Japanese Name");
    {
        LanguageScope english(0);  // the name at byte 136 is empty: the one at byte 44 is not used
        EXPECT_STREQ(Converted(master).name, "Dummy000042");
    }
    {
        LanguageScope japanese(5);
        EXPECT_STREQ(Converted(master).name, "Japanese Name");
    }
    master.words[0] = 12345678;
    LanguageScope german(2);
    EXPECT_STREQ(Converted(master).name, "Dummy12345678");
}

TEST(ConvertPlayer, NameFieldsWithoutATerminatorAreCutAndTerminated) {
    LanguageScope english(0);
    MasterPlayerRecord master = Zeroed<MasterPlayerRecord>();
    std::memset(master.name, 'N', sizeof(master.name));
    std::memset(master.shortName, 'S', sizeof(master.shortName));
    std::memset(master.unread106, 'X', sizeof(master.unread106));  // what follows the short name is never read
    std::memset(master.unread182, 'X', sizeof(master.unread182));
    const PlayerRecord record = Converted(master);
    EXPECT_EQ(std::string(record.name), std::string(45, 'N'));
    EXPECT_EQ(std::string(record.shortName), std::string(15, 'S'));
}

TEST(ConvertPlayer, MasterFieldsConvertByTheirRules) {
    MasterPlayerRecord master = Zeroed<MasterPlayerRecord>();
    SetMasterBits(master.words, {3, 16, 7}, 48);  // height 180
    SetMasterBits(master.words, {8, 18, 6}, 2);   // age 17
    SetMasterBits(master.words, {9, 27, 2}, 2);   // favoured foot 2 stores its low bit: 0
    SetMasterBits(master.words, {4, 24, 6}, 59);  // mental strength 99
    SetMasterBits(master.words, {2, 0, 8}, 0xFF); // byte 8 into the 7-bit field 50
    SetMasterBits(master.words, {9, 0, 4}, 11);   // registered position
    SetMasterBits(master.words, {10, 29, 1}, 1);  // the last skill bit is field 53
    const PlayerRecord record = Converted(master);
    EXPECT_EQ(Field(record, kFieldHeight), 180u);
    EXPECT_EQ(Field(record, kFieldAge), 17u);
    EXPECT_EQ(Field(record, kFieldFavouredFoot), 0u);
    EXPECT_EQ(Field(record, 14), 99u);
    EXPECT_EQ(Field(record, 50), 127u);
    EXPECT_EQ(Field(record, kFieldPosition), 11u);
    EXPECT_EQ(Field(record, 53), 1u);
    EXPECT_EQ(Field(record, kFieldWeight), 30u);  // nothing stored: the minimum
    // Fields 83-86 have no master source and keep the cleared record's values.
    EXPECT_EQ(Field(record, kFieldDaysOut), 0u);
    EXPECT_EQ(Field(record, kFieldMatchFitness), 100u);
    EXPECT_EQ(Field(record, kFieldCondition), 2u);
    EXPECT_EQ(Field(record, kFieldLevel), 2u);
}

// Each row of the conversion reads its own bits: all of a source's bits set reach exactly its work field.
TEST(ConvertPlayer, EverySourceReachesOnlyItsWorkField) {
    for (const MasterPlayerField& row : kMasterPlayerFields) {
        MasterPlayerRecord master = Zeroed<MasterPlayerRecord>();
        SetMasterBits(master.words, row.source, 0xFFFFFFFF);
        PlayerRecord record;
        record.Reset();
        MasterImporter::ConvertFromMaster(record, master, kConvertFromRecord);
        PlayerRecord baseline;
        baseline.Reset();
        MasterImporter::ConvertFromMaster(baseline, Zeroed<MasterPlayerRecord>(), kConvertFromRecord);
        const uint32_t raw = (1u << row.source.width) - 1u;
        const uint32_t width = kPackedFields[row.workField].width;
        EXPECT_EQ(Field(record, row.workField), (raw + row.addend) & ((1u << width) - 1u)) << "field " << +row.workField;
        for (uint32_t other = 0; other < kPackedFieldCount; ++other) {
            if (other == row.workField) continue;
            EXPECT_EQ(Field(record, other), Field(baseline, other)) << +row.workField << "/" << other;
        }
    }
}

TEST(ConvertPlayer, ConstantColumnsByKind) {
    const MasterPlayerRecord blank = Zeroed<MasterPlayerRecord>();
    struct Case {
        uint32_t kind, field, expected;
    };
    const Case kCases[] = {
        {1, kFieldHeight, 132}, {2, kFieldHeight, 220}, {3, kFieldHeight, 180}, {7, kFieldWeight, 75},
        {2, 50, 127},           {2, 48, 3},             {2, kFieldFavouredFoot, 0}, {3, 43, 2},
        {3, 37, 1},             {3, 44, 4},             {2, kFieldPosition, 12},    {1, 14, 40},
        {2, 79, 63},            {3, 80, 17},
    };
    for (const Case& c : kCases) {
        PlayerRecord record;
        record.Reset();
        MasterImporter::ConvertFromMaster(record, blank, c.kind);
        EXPECT_EQ(Field(record, c.field), c.expected) << "kind " << c.kind << " field " << c.field;
    }
}

class ImporterWithData : public testing::GameDataSuite {};

TEST_F(ImporterWithData, DummyPlayers) {
    MasterImporter importer;
    importer.CreateDummyPlayers();  // no target: nothing
    CreateDummyPlayers(*data_);
    for (uint32_t i = 0; i < kDummyPlayerCount; ++i) {
        const PlayerRecord& dummy = data_->dummyPlayers[i];
        EXPECT_EQ(dummy.keyFirst, kInvalidPlayerFirst) << i;
        EXPECT_EQ(dummy.keyId, 0u);
        EXPECT_STREQ(dummy.name, "DUMMY");
        EXPECT_STREQ(dummy.shortName, "DUMMY");
        EXPECT_EQ(dummy.origin, 0u);
    }
    const PlayerRecord& strongest = data_->dummyPlayers[1];
    const PlayerRecord& weakest = data_->dummyPlayers[2];
    for (uint32_t i = 0; i < kAbilityCount; ++i) {
        const uint32_t id = AbilityFieldId(i);
        if (kPackedFields[id].width != 7) continue;
        EXPECT_EQ(Field(strongest, id), 99u) << id;
        EXPECT_EQ(Field(weakest, id), 40u) << id;
    }
    EXPECT_EQ(Field(weakest, kFieldPosition), 0u);
    EXPECT_EQ(Field(weakest, kFieldAge), 15u);
    EXPECT_EQ(Field(strongest, kFieldAge), 63u);
    EXPECT_EQ(Field(data_->dummyPlayers[0], kFieldAge), 17u);
    EXPECT_EQ(Field(data_->dummyPlayers[0], kFieldPosition), 12u);
    for (uint32_t id = 1; id <= 13; ++id) EXPECT_EQ(Field(data_->dummyPlayers[3], id), 1u) << id;
    EXPECT_EQ(Field(data_->dummyPlayers[0], 1), 0u);
    EXPECT_EQ(data_->GetPlayer(0, 1), &data_->dummyPlayers[3]);
}

TEST_F(ImporterWithData, ColourOverridesOfTheTwoTeams) {
    data_->AddTeam(kColourFixTeamA);
    data_->AddTeam(kColourFixTeamB);
    data_->AddTeam(0x00010000);  // sorts first: the records above move up one slot
    TeamRecord* a = data_->FindTeam(kColourFixTeamA);
    TeamRecord* b = data_->FindTeam(kColourFixTeamB);
    TeamRecord* other = data_->FindTeam(0x00010000);
    for (TeamRecord* team : {a, b, other}) std::memset(team->GetUniformSlots(), 0xFF, 3 * kTeamUniformSlotSize);
    ApplyTeamColourFixes(*data_);
    const uint8_t expectedA[3][8] = {{0x00, 0x01, 0x9F, 0x22, 0x27, 0x9F, 0x22, 0x27},
                                     {0x10, 0x01, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7},
                                     {0x08, 0x01, 0x9B, 0xDD, 0x55, 0x21, 0x28, 0x2F}};
    const uint8_t expectedB[3][8] = {{0x00, 0x01, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7},
                                     {0x10, 0x01, 0x0C, 0xB3, 0xD5, 0x0C, 0xB3, 0xD5},
                                     {0x08, 0x01, 0xF3, 0xBD, 0x43, 0xF3, 0xBD, 0x43}};
    EXPECT_EQ(std::memcmp(a->GetUniformSlots(), expectedA, sizeof(expectedA)), 0);
    EXPECT_EQ(std::memcmp(b->GetUniformSlots(), expectedB, sizeof(expectedB)), 0);
    EXPECT_EQ(other->GetUniformSlots()[0], 0xFF);
    EXPECT_EQ(a->GetUniformSlots()[3 * 8], 0);  // descriptor 3 is not touched

    data_->Reset();  // without the two teams nothing happens
    ApplyTeamColourFixes(*data_);
    EXPECT_EQ(data_->teamCount, 0u);
}

TEST(SelectTeamName, TheCurrentLanguagesColumnElseTheDefault) {
    MasterTeamRecord team = Zeroed<MasterTeamRecord>();
    std::strcpy(team.nameDefault, "Corvale Athletic");
    std::strcpy(team.nameJpn, "jpn name");
    std::strcpy(team.nameGer, "ger name");
    std::strcpy(team.nameUse, "use name");
    const struct {
        int32_t language;
        const char* expected;
    } kCases[] = {
        {0, "Corvale Athletic"}, {5, "jpn name"}, {2, "ger name"}, {8, "use name"},
        {9, "Corvale Athletic"},  // "pol" has no column of its own
        {1, "Corvale Athletic"},  // "fra" has a column, but it is empty
    };
    for (const auto& c : kCases) {
        LanguageScope language(c.language);
        EXPECT_EQ(MasterImporter::SelectTeamName(team), c.expected) << c.language;
    }
    std::memset(team.nameDefault, 'T', sizeof(team.nameDefault));  // no terminator: 69 characters
    LanguageScope english(0);
    EXPECT_EQ(MasterImporter::SelectTeamName(team), std::string(69, 'T'));
}

std::vector<uint32_t> Requested(const MasterImporter& importer) {
    return {importer.GetRequestedTables(), importer.GetRequestedTables() + importer.GetRequestedCount()};
}

std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
    std::vector<uint32_t> values;
    for (uint32_t i = first; i <= last; ++i) values.push_back(i);
    return values;
}

std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// No data-file service runs here: every request ends at once, which is all these tests need.
TEST_F(ImporterWithData, EachRequestAsksForItsTablesInOrder) {
    MasterImporter importer;
    importer.Start(data_);
    EXPECT_EQ(importer.GetState(), MasterImporter::State::kFullImport);
    EXPECT_FALSE(importer.IsDone());
    EXPECT_EQ(importer.GetTarget(), data_);
    const std::vector<uint32_t> full =
        Join({Range(0, 24), Range(30, 62), Range(69, 74), Range(63, 68), Range(75, 98)});
    ASSERT_EQ(full.size(), kFullImportTableCount);
    EXPECT_EQ(Requested(importer), full);
    MasterTableSet* set = GetMasterTableSet();
    ASSERT_NE(set, nullptr);
    for (uint32_t i = 25; i <= 29; ++i) EXPECT_EQ(set->GetTable(i), nullptr) << i;
    EXPECT_NE(set->GetTable(98), nullptr);

    importer.Release();
    EXPECT_EQ(GetMasterTableSet(), nullptr);
    EXPECT_EQ(importer.GetTarget(), nullptr);
    importer.Release();  // nothing held: safe

    importer.StartNameReload(data_);
    EXPECT_EQ(Requested(importer), Join({Range(36, 41), Range(63, 68), Range(87, 88), Range(93, 98)}));
    EXPECT_EQ(importer.GetState(), MasterImporter::State::kFullImport);  // the name reload keeps the state

    data_->AddTeam(0x00050000);
    importer.StartLoginReload(data_);
    std::vector<uint32_t> login;
    for (uint32_t index : full) {
        const bool skipped = index == 4 || index == 5 || (index >= 42 && index <= 47) || (index >= 53 && index <= 57);
        if (!skipped) login.push_back(index);
    }
    ASSERT_EQ(login.size(), kLoginReloadTableCount);
    EXPECT_EQ(Requested(importer), login);
    EXPECT_EQ(data_->teamCount, 0u);  // cleared for the re-import
    importer.SetDone();
    EXPECT_TRUE(importer.IsDone());
}

}  // namespace
}  // namespace tmpdb
