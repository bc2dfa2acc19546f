// The record fields the queries read: a team's competition registrations and season competitions within its
// 1,312 bytes, and the counters of a player's competition slot.
#include <gtest/gtest.h>

#include <cstring>

#include "gamedb/ops/RecordFields.h"
#include "gamedb/work/GameData.h"
#include "gamedb/work/TeamRecord.h"

namespace tmpdb {
namespace {

TEST(TeamCompetitionSlots, AResetTeamIsRegisteredNowhere) {
    TeamRecord team;
    std::memset(team.bytes, 0x11, sizeof(team.bytes));
    team.Reset();
    for (uint32_t n = 0; n < kTeamCompetitionSlotCount; ++n) {
        EXPECT_EQ(team.GetCompetitionSlot(n).competitionId, kNoCompetition) << n;
    }
    EXPECT_EQ(team.GetSeasonCompetition(0), kNoCompetition);
    EXPECT_EQ(team.GetSeasonCompetition(1), kNoCompetition);
    EXPECT_FALSE(team.HasCompetitionSlot(0));
    EXPECT_EQ(team.FindCompetitionSlot(0), kTeamCompetitionSlotCount);
    EXPECT_EQ(team.GetKey(), kInvalidTeamKey);
    EXPECT_EQ(team.GetUserSlot(), kNoUserSlot);
}

TEST(TeamCompetitionSlots, SlotsRoundTripInTheirOwnBytes) {
    TeamRecord team;
    team.Reset();
    // Fill the fields around the slots; none of them may change.
    for (uint32_t n = 0; n < kTeamMemberCapacity; ++n) team.SetMember(n, {n, 1000 + n});
    team.SetUserSlot(3);
    team.SetRegion(17);
    team.SetSetPieceSlot(5, 9);
    team.SetTeamFlags(0xABCD);
    std::strcpy(team.GetName(), "Sample Club");
    std::strcpy(team.GetShortName(), "ABC");
    const TeamRecord before = team;

    for (uint32_t n = 0; n < kTeamCompetitionSlotCount; ++n) {
        const uint8_t b = static_cast<uint8_t>(n);
        team.SetCompetitionSlot(n, {static_cast<uint16_t>(100 + n), {b, static_cast<uint8_t>(b + 1), 250, 255},
                                    {n * 1000003u, 0xFFFFFFu - n}});
    }
    team.SetSeasonCompetition(0, 34);
    team.SetSeasonCompetition(1, 36);
    team.SetSeasonCompetition(2, 99);  // ignored
    team.SetCompetitionSlot(15, {7, {}, {}});  // ignored
    for (uint32_t n = 0; n < kTeamCompetitionSlotCount; ++n) {
        const TeamCompetitionSlot slot = team.GetCompetitionSlot(n);
        EXPECT_EQ(slot.competitionId, 100 + n);
        EXPECT_EQ(slot.counters[0], n);
        EXPECT_EQ(slot.counters[1], n + 1);
        EXPECT_EQ(slot.counters[2], 250);
        EXPECT_EQ(slot.counters[3], 255);
        EXPECT_EQ(slot.words[0], n * 1000003u);
        EXPECT_EQ(slot.words[1], 0xFFFFFFu - n);
        EXPECT_EQ(team.FindCompetitionSlot(static_cast<uint16_t>(100 + n)), n);
    }
    EXPECT_EQ(team.GetCompetitionSlot(15).competitionId, kNoCompetition);
    EXPECT_EQ(team.GetSeasonCompetition(0), 34);
    EXPECT_EQ(team.GetSeasonCompetition(1), 36);
    EXPECT_EQ(team.GetSeasonCompetition(2), kNoCompetition);

    // The other fields are where they were.
    for (uint32_t n = 0; n < kTeamMemberCapacity; ++n) EXPECT_EQ(team.GetMember(n), before.GetMember(n)) << n;
    EXPECT_EQ(team.GetUserSlot(), 3u);
    EXPECT_EQ(team.GetRegion(), 17u);
    EXPECT_EQ(team.GetSetPieceSlot(5), 9);
    EXPECT_EQ(team.GetTeamFlags(), 0xABCD);
    EXPECT_STREQ(team.GetName(), before.GetName());
    EXPECT_STREQ(team.GetShortName(), "ABC");
    EXPECT_EQ(std::memcmp(team.bytes + kTeamTacticsOffset, before.bytes + kTeamTacticsOffset,
                          kTeamRecordSize - kTeamTacticsOffset),
              0);
}

TEST(TeamCompetitionSlots, WordsAboveTwentyFourBitsStoreTheMaximum) {
    TeamRecord team;
    team.Reset();
    team.SetCompetitionSlot(4, {26, {}, {0x1000000u, 0xFFFFFFFFu}});
    EXPECT_EQ(team.GetCompetitionSlot(4).words[0], kTeamCompetitionWordMax);
    EXPECT_EQ(team.GetCompetitionSlot(4).words[1], kTeamCompetitionWordMax);
    EXPECT_EQ(team.GetCompetitionSlot(5).words[0], 0u);  // the neighbour keeps its words
}

TEST(PlayerSlotFields, FieldsKeepTheirNeighbours) {
    CompetitionSlot slot{};
    WriteSlotWord(slot, kSlotFirstCounterOffset, 0xFFFFFFFFu);
    WriteSlotField(slot, kSlotFirstCounterOffset, kCardCount, 5);
    EXPECT_EQ(ReadSlotWord(slot, kSlotFirstCounterOffset), (0xFFFFFFFFu & ~(0xFu << 26)) | (5u << 26));
    WriteSlotField(slot, kSlotFirstCounterOffset, kCardCount, 0x1F);  // cut to 4 bits
    EXPECT_EQ(ReadSlotField(slot, kSlotFirstCounterOffset, kCardCount), 0xFu);
    EXPECT_EQ(ReadSlotField(slot, kSlotFirstCounterOffset, kSuspensionExempt), 1u);
    WriteSlotField(slot, kSlotStatisticsOffset, kAppearances, 63);
    EXPECT_EQ(ReadSlotWord(slot, kSlotStatisticsOffset), 63u << 26);  // the two totals stay 0
    EXPECT_EQ(slot.competitionId, 0);  // the words never reach the id
    PlayerRecord player;
    player.Reset();
    SetListingState(player, 4);
    SetPlayerClass(player, 4);
    EXPECT_EQ(player.flags400, (4u << 14) | (4u << 18));
    player.slots[6].competitionId = 26;
    EXPECT_EQ(FindPlayerCompetitionSlot(player, 26), &player.slots[6]);
    FreeCompetitionSlot(player.slots[6]);
    EXPECT_EQ(player.slots[6].competitionId, kNoCompetition);
    EXPECT_EQ(FindPlayerCompetitionSlot(player, 26), nullptr);
}

}  // namespace
}  // namespace tmpdb
