// The colour tables: team colours and their scaling, uniform slots with their filters, and malformed files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gamedb/work/WorkDatabase.h"
#include "main/ColorTables.h"

namespace {

constexpr uint8_t kUntouched = 0xEE;

uint32_t KeyOf(uint16_t teamId) { return static_cast<uint32_t>(teamId) << 16; }

// A game data block holding the given team ids; every colour field starts as kUntouched.
std::unique_ptr<tmpdb::GameData> MakeTeams(std::initializer_list<uint16_t> teamIds) {
    auto data = std::make_unique<tmpdb::GameData>();
    for (uint16_t id : teamIds) {
        tmpdb::TeamRecord* team = data->AddTeam(KeyOf(id));
        std::memset(team->bytes + tmpdb::kTeamColorPresenceOffset, 0, 1);
        std::memset(team->bytes + tmpdb::kTeamColorsOffset, kUntouched, 18);
        std::memset(team->GetUniformSlots(), 0, tmpdb::kTeamUniformSlotCount * tmpdb::kTeamUniformSlotSize);
    }
    return data;
}

std::vector<uint8_t> TeamColorRecord(uint16_t baseId, uint8_t count, std::vector<uint8_t> colors) {
    std::vector<uint8_t> record(kTeamColorRecordSize, 0);
    record[0] = static_cast<uint8_t>(baseId);
    record[1] = static_cast<uint8_t>(baseId >> 8);
    record[2] = count;
    record[3] = 0x5A;  // reserved: never read
    for (size_t i = 0; i < colors.size() && i < 12; ++i) record[4 + i] = colors[i];
    return record;
}

struct Entry {
    uint8_t kind, flag, variant, value;
    uint8_t colors[6];
};

std::vector<uint8_t> UniColorRecord(uint32_t id, std::vector<Entry> entries, int countOverride = -1) {
    std::vector<uint8_t> record(kUniColorRecordSize, 0);
    for (int i = 0; i < 4; ++i) record[i] = static_cast<uint8_t>(id >> (8 * i));
    record[4] = static_cast<uint8_t>(countOverride >= 0 ? countOverride : static_cast<int>(entries.size()));
    for (size_t j = 0; j < entries.size() && j < 10; ++j) {
        uint8_t* at = record.data() + 5 + 8 * j;
        at[0] = static_cast<uint8_t>(entries[j].kind | (entries[j].flag << 3) | (entries[j].variant << 4));
        at[1] = entries[j].value;
        std::memcpy(at + 2, entries[j].colors, 6);
    }
    return record;
}

// Byte b of slot s of team id.
uint8_t SlotByte(tmpdb::GameData& data, uint16_t teamId, uint32_t slot, uint32_t byte) {
    return data.FindTeam(KeyOf(teamId))->GetUniformSlots()[slot * 8 + byte];
}

// Feeds bytes to a handler from an exactly sized heap block, so that any read past the end is caught.
template <class Apply>
void ApplyExact(const std::vector<uint8_t>& bytes, Apply apply) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
    apply(exact.get(), static_cast<uint64_t>(bytes.size()));
}

TEST(TeamColors, ScaledChannelIsTruncatedFromSinglePrecision) {
    const struct {
        uint8_t in, out;
    } cases[] = {{0, 30}, {255, 219}, {128, 124}, {1, 30}, {2, 31}, {100, 104}};
    for (const auto& c : cases) EXPECT_EQ(ScaleTeamColorChannel(c.in), c.out) << int(c.in);
}

TEST(TeamColors, CountThreeSetsBitsZeroToTwoAndBothTeamColoursAndLeavesTheFourthAlone) {
    auto data = MakeTeams({7, 7 | 0x2000, 8});
    const auto record = TeamColorRecord(7, 3, {255, 0, 128, 10, 20, 30, 0, 255, 0});
    impl::ApplyTeamColorsTo(*data, record.data(), record.size(), 0);

    for (uint16_t id : {uint16_t(7), uint16_t(7 | 0x2000)}) {
        const uint8_t* team = data->FindTeam(KeyOf(id))->bytes;
        EXPECT_EQ(team[tmpdb::kTeamColorPresenceOffset], 0x37) << id;  // bits 0, 1, 2, 4, 5
        const uint8_t teamColors[6] = {255, 0, 128, 10, 20, 30};
        EXPECT_EQ(std::memcmp(team + tmpdb::kTeamColorsOffset, teamColors, 6), 0) << id;
        const uint8_t scaled[9] = {219, 30, 124, 37, 44, 52, 30, 219, 30};
        EXPECT_EQ(std::memcmp(team + tmpdb::kTeamScaledColorsOffset, scaled, 9), 0) << id;
        for (int c = 9; c < 12; ++c) EXPECT_EQ(team[tmpdb::kTeamScaledColorsOffset + c], kUntouched) << id;
    }
    EXPECT_EQ(data->FindTeam(KeyOf(8))->bytes[tmpdb::kTeamColorPresenceOffset], 0);
}

TEST(TeamColors, TeamFortyFiveChangesOnlyFromDataPackVersionFiveHundred) {
    const struct {
        int32_t version;
        bool changed;
    } cases[] = {{0, false}, {499, false}, {500, true}, {612, true}};
    for (const auto& c : cases) {
        auto data = MakeTeams({45, 45 | 0x1000});
        const auto record = TeamColorRecord(45, 1, {1, 2, 3});
        impl::ApplyTeamColorsTo(*data, record.data(), record.size(), c.version);
        EXPECT_EQ(data->FindTeam(KeyOf(45))->bytes[tmpdb::kTeamColorPresenceOffset] != 0, c.changed) << c.version;
        // Its variants are other teams: their second word is not 45.
        EXPECT_EQ(data->FindTeam(KeyOf(45 | 0x1000))->bytes[tmpdb::kTeamColorPresenceOffset], 0x11) << c.version;
    }
}

TEST(TeamColors, MalformedFilesReadNoFurtherThanWholeRecords) {
    auto data = MakeTeams({3});
    std::vector<uint8_t> bytes = TeamColorRecord(3, 200, {9, 9, 9, 8, 8, 8, 7, 7, 7, 6, 6, 6});  // count above 4
    const std::vector<uint8_t> partial = TeamColorRecord(3, 1, {1, 1, 1});
    bytes.insert(bytes.end(), partial.begin(), partial.begin() + 15);  // a record cut short by one byte
    ApplyExact(bytes, [&](const uint8_t* p, uint64_t n) { impl::ApplyTeamColorsTo(*data, p, n, 0); });
    const uint8_t* team = data->FindTeam(KeyOf(3))->bytes;
    EXPECT_EQ(team[tmpdb::kTeamColorPresenceOffset], 0x3F);
    EXPECT_EQ(team[tmpdb::kTeamColorsOffset], 9);  // the partial record was not applied
    EXPECT_EQ(team[tmpdb::kTeamScaledColorsOffset + 9], ScaleTeamColorChannel(6));

    for (size_t size : {size_t(0), size_t(1), size_t(15)}) {
        auto empty = MakeTeams({3});
        ApplyExact(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size)),
                   [&](const uint8_t* p, uint64_t n) { impl::ApplyTeamColorsTo(*empty, p, n, 0); });
        EXPECT_EQ(empty->FindTeam(KeyOf(3))->bytes[tmpdb::kTeamColorPresenceOffset], 0) << size;
    }
    impl::ApplyTeamColorsTo(*data, nullptr, 64, 0);  // no data: nothing, no crash
}

TEST(UniformColors, EntriesArePackedIntoSlotsKeepingTheHoldFlag) {
    auto data = MakeTeams({20});
    data->FindTeam(KeyOf(20))->GetUniformSlots()[1 * 8 + 1] = 0x00;
    data->FindTeam(KeyOf(20))->GetUniformSlots()[0 * 8 + 1] = 0x00;
    const auto record = UniColorRecord(20, {{1, 1, 0, 5, {1, 2, 3, 4, 5, 6}}, {7, 0, 0, 30, {9, 9, 9, 9, 9, 9}}});
    impl::ApplyUniformColorsTo(*data, record.data(), record.size(), 0);
    EXPECT_EQ(SlotByte(*data, 20, 0, 0), 0x18);  // variant 0, flag bit 3, kind 1 in bits 4-7
    EXPECT_EQ(SlotByte(*data, 20, 0, 1), 5 << 1);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(SlotByte(*data, 20, 0, 2 + c), c + 1);
    EXPECT_EQ(SlotByte(*data, 20, 1, 0), 0x70);
    EXPECT_EQ(SlotByte(*data, 20, 1, 1), 0);  // value 30 is not a slot value: byte 1 stays
    EXPECT_EQ(SlotByte(*data, 20, 1, 2), 9);
}

TEST(UniformColors, AVariantOfSixOrMoreNamesTheBaseTeam) {
    auto data = MakeTeams({30});
    // Variant 6 counts as 0 for the lookup: both entries name team 30 and fill its slots 0 and 1.
    const auto record = UniColorRecord(30, {{0, 0, 0, 1, {}}, {1, 0, 6, 2, {}}});
    impl::ApplyUniformColorsTo(*data, record.data(), record.size(), 0);
    EXPECT_EQ(SlotByte(*data, 30, 0, 1), 2);
    EXPECT_EQ(SlotByte(*data, 30, 1, 0), 0x16);  // variant 6 kept in bits 0-2 as 6 & 7
    EXPECT_EQ(SlotByte(*data, 30, 2, 0), 0);
}

TEST(UniformColors, DataPackGroupsOpenByMajorVersionAndSkippedEntriesLeaveNoGap) {
    const struct {
        int32_t version;
        uint8_t slot0Kind, slot1Kind;  // bits 4-7 of the first two slots of team 100
        uint8_t team52Slot0Kind;
    } cases[] = {
        {0, 1, 0, 1},      // groups closed: kinds 2 and 3 of record 100 are skipped, kind 1 takes slot 0
        {400, 2, 3, 1},    // 4.00: groups 0-2 open, group 3 (record 52) still closed
        {500, 2, 3, 2},
    };
    for (const auto& c : cases) {
        auto data = MakeTeams({100, 52});
        std::vector<uint8_t> bytes = UniColorRecord(100, {{2, 0, 0, 1, {}}, {3, 0, 0, 2, {}}, {1, 0, 0, 3, {}}});
        const auto team52 = UniColorRecord(52, {{2, 0, 0, 4, {}}, {1, 0, 0, 5, {}}});
        bytes.insert(bytes.end(), team52.begin(), team52.end());
        impl::ApplyUniformColorsTo(*data, bytes.data(), bytes.size(), c.version);
        EXPECT_EQ(SlotByte(*data, 100, 0, 0) >> 4, c.slot0Kind) << c.version;
        EXPECT_EQ(SlotByte(*data, 100, 1, 0) >> 4, c.slot1Kind) << c.version;
        EXPECT_EQ(SlotByte(*data, 52, 0, 0) >> 4, c.team52Slot0Kind) << c.version;
    }
}

TEST(UniformColors, AHeldSlotSkipsItsEntryAndLaterEntriesMoveDown) {
    auto data = MakeTeams({40});
    uint8_t* slots = data->FindTeam(KeyOf(40))->GetUniformSlots();
    slots[1 * 8 + 1] = 0x01;  // slot 1 held
    const auto record = UniColorRecord(40, {{1, 0, 0, 3, {}}, {2, 0, 0, 4, {}}, {3, 0, 0, 5, {}}});
    impl::ApplyUniformColorsTo(*data, record.data(), record.size(), 0);
    EXPECT_EQ(slots[0] >> 4, 1);
    // Entry 1 is skipped (its own index is held); entry 2 lands in slot 1, whose hold flag is kept.
    EXPECT_EQ(slots[8] >> 4, 3);
    EXPECT_EQ(slots[9], (5 << 1) | 1);
    EXPECT_EQ(slots[16], 0);
}

TEST(UniformColors, RecordTwentyTwoONineGivesKindOneTeamsTheBuiltInEntries) {
    auto data = MakeTeams({2209 & 0xfff, (2209 & 0xfff) | 0x1000});
    std::vector<Entry> entries;
    for (uint8_t j = 0; j < 6; ++j) entries.push_back({0, 0, static_cast<uint8_t>(j < 3 ? 0 : 1), j, {}});
    const auto record = UniColorRecord(2209, entries);
    impl::ApplyUniformColorsTo(*data, record.data(), record.size(), 100);
    // Id kind 1 (variant 1 in bits 12-15 of the team id, the top four bits of the key word).
    const uint16_t kindOne = (2209 & 0xfff) | 0x1000;
    // Built-in 10 00 0b ...: kind 0, variant 1, so the slot packs variant 1 into bits 0-2.
    EXPECT_EQ(SlotByte(*data, kindOne, 0, 0), 0x01);
    EXPECT_EQ(SlotByte(*data, kindOne, 0, 2), 0x0b);
    EXPECT_EQ(SlotByte(*data, kindOne, 2, 0), 0x21);  // 12 00 ...: kind 2, open from major version 1
    EXPECT_EQ(SlotByte(*data, kindOne, 3, 0), 0x09);  // 18 00 ...: the flag in bit 3
    EXPECT_EQ(SlotByte(*data, kindOne, 3, 7), 0x43);
    EXPECT_EQ(SlotByte(*data, kindOne, 4, 0), 0);  // entries 4 and later skipped
    // The kind-0 team takes the file's entries.
    EXPECT_EQ(SlotByte(*data, 2209 & 0xfff, 5, 1), 5 << 1);
}

TEST(UniformColors, RecordFiftyTwoEntryEightIsTheKindEightPart) {
    auto data = MakeTeams({52});
    std::vector<Entry> entries(10, Entry{1, 0, 0, 0, {}});
    entries[8] = Entry{0, 1, 0, 7, {}};  // byte 0 exactly 8
    const auto record = UniColorRecord(52, entries);
    for (int32_t version : {0, 500}) {
        auto copy = MakeTeams({52});
        impl::ApplyUniformColorsTo(*copy, record.data(), record.size(), version);
        // {52, 8} is in group 3: closed below 5.00, so entry 9 moves up into slot 8.
        EXPECT_EQ(SlotByte(*copy, 52, 8, 0), version >= 500 ? 0x80 : 0x10) << version;
        EXPECT_EQ(SlotByte(*copy, 52, 8, 1), version >= 500 ? 7 << 1 : 0) << version;
    }
}

TEST(UniformColors, MalformedFilesAreReadOnlyInWholeRecordsAndCountsAreCapped) {
    auto data = MakeTeams({60});
    std::vector<Entry> entries(10, Entry{2, 0, 0, 1, {}});
    std::vector<uint8_t> bytes = UniColorRecord(60, entries, 255);  // count above 10
    bytes.resize(bytes.size() + kUniColorRecordSize - 1, 0x3C);       // a trailing partial record
    ApplyExact(bytes, [&](const uint8_t* p, uint64_t n) { impl::ApplyUniformColorsTo(*data, p, n, 0); });
    for (uint32_t slot = 0; slot < 10; ++slot) EXPECT_EQ(SlotByte(*data, 60, slot, 0), 0x20) << slot;

    auto unknown = MakeTeams({61});
    const auto other = UniColorRecord(62, {{1, 0, 0, 1, {}}});
    impl::ApplyUniformColorsTo(*unknown, other.data(), other.size(), 0);
    EXPECT_EQ(SlotByte(*unknown, 61, 0, 0), 0);
}

TEST(UniformSlotSetters, PackKindAndValueAndIgnoreOutOfRangeArguments) {
    uint8_t slots[80] = {};
    slots[3 * 8 + 1] = 0x01;
    EXPECT_FALSE(SetUniformSlotKind(slots, 3, 0xF, 3, 9));
    EXPECT_EQ(slots[24], 0x7 | 0x8 | 0x90);
    SetUniformSlotValue(slots, 3, 23);
    EXPECT_EQ(slots[25], (23 << 1) | 1);
    SetUniformSlotValue(slots, 3, 24);  // out of range: unchanged
    EXPECT_EQ(slots[25], (23 << 1) | 1);
    uint8_t guard[81] = {};
    EXPECT_FALSE(SetUniformSlotKind(guard, 10, 1, 1, 1));
    SetUniformSlotValue(guard, 10, 1);
    for (uint8_t b : guard) EXPECT_EQ(b, 0);
}

}  // namespace
