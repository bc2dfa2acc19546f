// National-team competitions and squads: the candidate list's order and exclusions, the squad grouped by position,
// the national competitions of the season and of today, and the member exchange with its registrations.
#include <gtest/gtest.h>

#include <vector>

#include "gamedb/ops/NationalSquads.h"
#include "gamedb/ops/RecordFields.h"
#include "gamedb/ops/tests/EconomyFixture.h"

namespace tmpdb::testing {
namespace {

constexpr uint16_t kNation = 5;
constexpr uint32_t kTable2 = 2u << 28;

class NationalSquadsTest : public EconomyFixture {
protected:
    PlayerKey Player(uint32_t id, uint16_t nationality = kNation, uint32_t position = 6) {
        const PlayerKey key = Build().AddPlayer(id, position);
        SetPlayerNationality(Record(key), nationality);
        return key;
    }
    std::vector<uint32_t> Candidates(std::span<const PlayerKey> fixed, bool keepVariants) {
        PlayerKeyList out;
        CollectNationalSquadCandidates(Data(), out, kNation, fixed, keepVariants);
        std::vector<uint32_t> ids;
        for (const PlayerKey& key : out) ids.push_back(key.id);
        return ids;
    }
};

TEST_F(NationalSquadsTest, CandidateOrderAndExclusions) {
    Build().AddTeam(Club(10));
    Build().AddTeam(Club(58));
    Build().AddTeam(Club(140));
    Build().AddTeam(Club(20));
    const PlayerKey fixed = Player(1);
    const PlayerKey club = Player(2);
    const PlayerKey late = Player(3);
    const PlayerKey excluded = Player(4);
    const PlayerKey regional = Player(5);
    const PlayerKey noTeam = Player(6);
    const PlayerKey foreign = Player(7, 9);
    const PlayerKey deleted = Player(8);
    Player(kTable2 | 9);  // a player of table 2 without a team
    const PlayerKey variant = Player(1u | (1u << 18));
    Build().AddMember(Club(10), club).AddMember(Club(10), foreign).AddMember(Club(10), variant);
    Build().AddMember(Club(58), late).AddMember(Club(140), excluded).AddMember(Club(20), regional);
    Build().AddMember(Club(10), deleted);
    Data().idLists.InsertListValue(5, deleted.id);
    Build().SetRegionList(56, {20});
    const PlayerKey fixedList[] = {fixed};

    // While mode data are made: fixed, table 2, club players, team 58, no team; variants, excluded teams, region 56
    // and the delete list left out.
    Data().modeDataState = kModeDataBuilding;
    EXPECT_EQ(Candidates(fixedList, false), (std::vector<uint32_t>{1, kTable2 | 9, 2, 3, 6}));
    EXPECT_EQ(Candidates(fixedList, true), (std::vector<uint32_t>{1, kTable2 | 9, 2, variant.id, 3, 6}))
        << "with the variants kept, bit 18 makes another player";
    // Once the mode data are in use the club and late passes test nationality only: the excluded team's, the
    // region's and the deleted members come back, and no base id is checked against the list.
    Data().modeDataState = kModeDataInUse;
    const std::vector<uint32_t> inUse = Candidates(fixedList, false);
    EXPECT_EQ(inUse, (std::vector<uint32_t>{1, kTable2 | 9, 2, 4, 5, deleted.id, variant.id, 3, 6, kTable2 | 9}));
    static_cast<void>(noTeam);
}

TEST_F(NationalSquadsTest, GroupedByPosition) {
    AddUserClub(100, 0);
    std::vector<PlayerKey> keys;
    const uint32_t positions[] = {9, 0, 3, 14, 5, 1, 12, 0, 8};
    const uint8_t shirts[] = {9, 12, 4, 99, 8, 2, 11, 1, 6};
    for (uint32_t i = 0; i < 9; ++i) {
        keys.push_back(Player(500 + i, kNation, positions[i]));
        Build().AddMember(Club(100), keys.back());
        Data().FindTeam(Club(100).ToWord())->SetMemberNumber(i, shirts[i]);
    }
    Record(keys[3]).SetPackedField(kFieldPosition, 14);
    PlayerKeyList list(keys.begin(), keys.end());
    GroupSizeList sizes = {7};
    GroupSquadByPosition(Data(), list, sizes);
    EXPECT_EQ(list, (PlayerKeyList{keys[7], keys[1], keys[5], keys[2], keys[8], keys[4], keys[0], keys[6]}));
    EXPECT_EQ(sizes, (GroupSizeList{7, 2, 2, 2, 2}));
}

TEST_F(NationalSquadsTest, CompetitionsOfTheSeasonAndOfToday) {
    Build().AddTeam(Club(900), kNation, 1);
    const PlayerKey key = Player(1);
    Record(key).SetTeamKey(1, Club(900).ToWord());
    Build().AddCompetition(43, 1, 2);
    Build().SetEntries(43, {Club(900)});
    Build().AddCompetition(41, 1, 2);
    Build().AddCompetition(38, 1, 2);
    Build().SetEntries(38, {Club(901), Club(900)});
    struct Case {
        uint16_t season;
        CompetitionIdList32 ids;
    };
    for (const Case& c : {Case{0, {56, 34}}, Case{1, {56}}, Case{2, {56, 43}}, Case{3, {56, 38}}, Case{4, {56, 34}}}) {
        Data().calendar.seasonIndex = c.season;
        CompetitionIdList32 ids;
        CollectNationalTeamCompetitions(Data(), Record(key), ids);
        EXPECT_EQ(ids, c.ids) << "season " << c.season;
    }
    CompetitionIdList32 none;
    CollectNationalTeamCompetitions(Data(), Record(Player(2)), none);
    EXPECT_TRUE(none.empty()) << "no national team";

    // Today's: event 24 (day 22) 56; event 26 (day 329 in phase 1) 34 for a player, 35 for the user's team.
    Build().Mode().nationalTeamKey = Club(900);
    Data().FindTeam(Club(900).ToWord())->SetRegion(2);
    Data().calendar.seasonIndex = 0;
    Data().calendar.currentDay = 22;
    EXPECT_EQ(GetNationalTeamCompetitionOfToday(Data(), Record(key)), 56);
    EXPECT_EQ(GetUserNationalCompetitionOfToday(Data()), 56);
    Data().calendar.currentDay = 329;
    EXPECT_EQ(GetNationalTeamCompetitionOfToday(Data(), Record(key)), 34);
    EXPECT_EQ(GetUserNationalCompetitionOfToday(Data()), 35);
    // Event 28 (day 329 in phase 3): by entry for the player, by Region for the user's team.
    Data().calendar.seasonIndex = 2;
    EXPECT_EQ(GetNationalTeamCompetitionOfToday(Data(), Record(key)), 43);
    EXPECT_EQ(GetUserNationalCompetitionOfToday(Data()), 43);
    Data().FindTeam(Club(900).ToWord())->SetRegion(4);
    EXPECT_EQ(GetUserNationalCompetitionOfToday(Data()), 45);
    // Event 30 (day 204 in phase 4).
    Data().calendar.seasonIndex = 3;
    Data().calendar.currentDay = 204;
    EXPECT_EQ(GetNationalTeamCompetitionOfToday(Data(), Record(key)), 38);
    EXPECT_EQ(GetUserNationalCompetitionOfToday(Data()), 39);
    Data().calendar.currentDay = 5;
    EXPECT_EQ(GetNationalTeamCompetitionOfToday(Data(), Record(key)), kNoId16);
    EXPECT_EQ(GetUserNationalCompetitionOfToday(Data()), kNoId16);
}

TEST_F(NationalSquadsTest, MemberExchange) {
    Build().AddTeam(Club(900), kNation, 1);
    Build().Mode().nationalTeamKey = Club(900);
    const PlayerKey outgoing = Player(1);
    const PlayerKey incoming = Player(2);
    const PlayerKey other = Player(3);
    Build().AddMember(Club(900), outgoing).AddMember(Club(900), other);
    ModeValues& mode = Build().Mode();
    for (PlayerKey& slot : mode.nationalSquadKeys) slot = {0, 99};
    mode.nationalSquadKeys[4] = outgoing;
    mode.nationalSquadKeys[9] = kInvalidPlayerKey;
    // Today is an event-24 day: the incoming player is registered for competition 56 with clean counters.
    Build().AddCompetition(56, 28, 2);
    Data().calendar.currentDay = 22;
    CompetitionSlot& slot = Record(incoming).slots[3];
    slot.competitionId = 56;
    WriteSlotWord(slot, kSlotStatisticsOffset, 0xFFFFFFFF);
    WriteSlotWord(slot, kSlotFirstCounterOffset, 0xFFFFFFFF);
    WriteSlotWord(slot, kSlotSecondCounterOffset, 0xFFFFFFFF);
    ReplaceNationalTeamMember(Data(), outgoing, incoming);
    const TeamRecord& team = *Data().FindTeam(Club(900).ToWord());
    ASSERT_EQ(MemberCountOf(team), 2u);
    EXPECT_EQ(team.GetMember(0), other);
    EXPECT_EQ(team.GetMember(1), incoming);
    EXPECT_EQ(Record(outgoing).GetTeamKey(1), kInvalidTeamKeyWord);
    EXPECT_EQ(Record(incoming).GetTeamKey(1), Club(900).ToWord());
    EXPECT_EQ(ReadSlotWord(slot, kSlotStatisticsOffset), 0u);
    EXPECT_EQ(ReadSlotWord(slot, kSlotFirstCounterOffset), 0u);
    EXPECT_EQ(ReadSlotWord(slot, kSlotSecondCounterOffset), 0xFFFFF007u) << "bits 0-2 and 12-31 kept";
    EXPECT_EQ(mode.nationalSquadKeys[4], incoming) << "the outgoing entry emptied, then the first empty filled";
    EXPECT_EQ(mode.nationalSquadKeys[9], kInvalidPlayerKey);

    // Not in the squad list: the incoming player goes into the first empty entry. Without a slot for today's
    // competition a free slot takes it.
    const PlayerKey third = Player(4);
    ReplaceNationalTeamMember(Data(), other, third);
    EXPECT_EQ(mode.nationalSquadKeys[9], third);
    EXPECT_NE(FindPlayerCompetitionSlot(Record(third), 56), nullptr);
    // No national team: nothing at all.
    mode.nationalTeamKey = kInvalidTeamKey;
    ReplaceNationalTeamMember(Data(), third, other);
    EXPECT_EQ(Record(third).GetTeamKey(1), Club(900).ToWord());
}

TEST_F(NationalSquadsTest, Mode35RegistersTheSeasonsCompetitions) {
    SetGameMode(kFebruaryCareerMode);
    Build().AddTeam(Club(900), kNation, 1);
    Build().Mode().nationalTeamKey = Club(900);
    Build().AddCompetition(56, 28, 2);
    Build().AddCompetition(34, 33, 2);
    const PlayerKey incoming = Player(2);
    ReplaceNationalTeamMember(Data(), kInvalidPlayerKey, incoming);
    EXPECT_EQ(Record(incoming).GetTeamKey(1), kInvalidTeamKeyWord) << "an outgoing player without a record stops it";
    const PlayerKey outgoing = Player(1);
    ReplaceNationalTeamMember(Data(), outgoing, incoming);
    EXPECT_NE(FindPlayerCompetitionSlot(Record(incoming), 56), nullptr);
    EXPECT_NE(FindPlayerCompetitionSlot(Record(incoming), 34), nullptr) << "season phase 1";
}

}  // namespace
}  // namespace tmpdb::testing
