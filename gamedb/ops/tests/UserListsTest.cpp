// The first user's player lists, the mode event queue lists, award and notice queries, and the first user's
// tournament match days with their text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedb/competition/CompetitionName.h"
#include "gamedb/ops/RecordFields.h"
#include "gamedb/ops/UserLists.h"
#include "gamedb/ops/tests/CompetitionFixture.h"
#include "ui/text/tests/FormatRecorder.h"

namespace tmpdb::testing {
namespace {

constexpr TeamKey kUser = Club(3001);
constexpr uint32_t kDayListed = 10;  // the calendar day the tournament fixtures are listed on

std::vector<uint32_t> Ids(const PlayerKeyList& list) {
    std::vector<uint32_t> ids;
    for (const PlayerKey& key : list) ids.push_back(key.id);
    return ids;
}

class UserListsTest : public CompetitionFixture {
protected:
    PlayerKey Member(TeamKey team, uint32_t id) {
        const PlayerKey key = Build().AddPlayer(id, 9);
        Build().AddMember(team, key);
        return key;
    }
    PlayerRecord& Player(const PlayerKey& key) { return *Data().FindPlayer(key.first, key.id); }
    void Queue(uint32_t index, uint32_t kind, PlayerKey player) {
        Data().playerBlock.entries[index].value = kind;
        Data().playerBlock.entries[index].player = player;
    }
};

TEST_F(UserListsTest, WithoutAUserTeamNothingIsListed) {
    Build().AddTeam(kUser);
    Member(kUser, 1);
    Player({0, 1}).SetPackedField(kFieldDaysOut, 1);
    PlayerKeyList list;
    CollectUserNationalPlayers(Data(), list);
    CollectUserMembersWithField83(Data(), list);
    CollectUserSuspendedMembers(Data(), list);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(HasUserMembersWithField83(Data(), false));
    EXPECT_FALSE(HasUserSuspendedMembers(Data(), false));
    Build().SetUserTeam(kUser, 0);
    EXPECT_TRUE(HasUserMembersWithField83(Data(), false));
}

TEST_F(UserListsTest, MembersNationalPlayersAndTheUnavailable) {
    TeamRecord* team = Build().AddTeam(kUser);
    Build().SetUserTeam(kUser, 0);
    const PlayerKey a = Member(kUser, 1);
    const PlayerKey b = Member(kUser, 2);
    const PlayerKey c = Member(kUser, 3);
    team = Data().FindTeam(kUser.ToWord());
    team->SetMember(3, kInvalidPlayerKey);  // a reserved member slot
    team->SetMemberCount(4);
    PlayerKeyList members;
    EXPECT_EQ(CollectTeamMembers(members, *team), 3u);
    EXPECT_EQ(Ids(members), (std::vector<uint32_t>{1, 2, 3}));

    Build().AddTeam(Club(501), 204, 1);
    const PlayerKey outsider = Build().AddPlayer(9, 9);
    for (const PlayerKey key : {b, outsider}) Player(key).SetTeamKey(1, Club(501).ToWord());
    PlayerKeyList national;
    CollectUserNationalPlayers(Data(), national);
    EXPECT_EQ(Ids(national), (std::vector<uint32_t>{2}));

    Player(c).SetPackedField(kFieldDaysOut, 3);
    Player(a).SetPackedField(kFieldDaysOut, 1);
    PlayerKeyList out;
    CollectUserMembersWithField83(Data(), out);
    EXPECT_EQ(Ids(out), (std::vector<uint32_t>{1, 3}));
    EXPECT_TRUE(HasUserMembersWithField83(Data(), false));
    EXPECT_FALSE(HasUserMembersWithField83(Data(), true));  // no hero
    Build().Mode().careerHeroKey = {0xABC0000, 3};  // compared on the low 16 bits of the index
    EXPECT_TRUE(HasUserMembersWithField83(Data(), true));
}

TEST_F(UserListsTest, SuspendedForTodaysMatch) {
    Build().AddTeam(kUser);
    Build().AddTeam(Club(3002));
    Build().SetUserTeam(kUser, 0);
    Build().AddCompetition(17, 9, 1);
    Build().AddCompetition(46, 9, 3);
    Build().AddCompetition(1700, 9, 1, 17);  // a stage of 17: players register for the main id
    const PlayerKey banned = Member(kUser, 1);
    const PlayerKey free = Member(kUser, 2);
    const PlayerKey unregistered = Member(kUser, 3);
    for (const PlayerKey key : {banned, free}) Player(key).slots[4].competitionId = 17;
    WriteSlotField(Player(banned).slots[4], kSlotSecondCounterOffset, kSuspensionCount, 2);
    Player(unregistered).slots[0].competitionId = 18;
    WriteSlotField(Player(unregistered).slots[0], kSlotSecondCounterOffset, kSuspensionCount, 2);
    PlayerKeyList out;
    CollectUserSuspendedMembers(Data(), out);  // no match today
    EXPECT_TRUE(out.empty());
    Build().SetCurrentMatch(Listed(0, 1700, kUser, Club(3002)));
    CollectUserSuspendedMembers(Data(), out);
    EXPECT_EQ(Ids(out), (std::vector<uint32_t>{1}));
    EXPECT_TRUE(HasUserSuspendedMembers(Data(), false));
    Build().Mode().careerHeroKey = free;
    EXPECT_FALSE(HasUserSuspendedMembers(Data(), true));
    Build().SetCurrentMatch(Listed(0, 46, kUser, Club(3002)));
    EXPECT_FALSE(HasUserSuspendedMembers(Data(), false));
}

TEST_F(UserListsTest, ModeEventQueueLists) {
    Queue(0, 3, {0, 11});
    Queue(1, 0, kInvalidPlayerKey);
    Queue(2, 22, {0, 12});
    Queue(3, 23, {0, 13});
    Queue(4, 24, {0, 14});
    Queue(5, 25, {0, 15});
    Queue(6, 19, {0, 16});
    Queue(7, 3, {0, 17});
    Queue(99, 0, {0, 18});
    PlayerKeyList list;
    CollectModeEventKind3Players(Data(), list);
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{11, 17}));
    list.clear();
    CollectModeEventKind23Players(Data(), list);
    CollectModeEventKind19Players(Data(), list);
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{13, 16}));
    list.clear();
    CollectModeEventPlayers(Data(), list);
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{0, 12, 14, 15, 18}));
    EXPECT_EQ(list[0], kInvalidPlayerKey);  // invalid keys are kept

    PlayerCategoryList categories;
    CollectModeEventPlayerCategories(Data(), categories, false);
    ASSERT_EQ(categories.size(), 5u);
    const int32_t expected[] = {0, 1, 4, 2, 0};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(categories[i].category, expected[i]) << i;
    EXPECT_EQ(categories[0].player, kInvalidPlayerKey);
    categories.clear();
    CollectModeEventPlayerCategories(Data(), categories, true);
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0].player, (PlayerKey{0, 13}));
    EXPECT_EQ(categories[0].category, 3);
}

TEST_F(UserListsTest, HeroInTheFirstAwardRecordOfAKind) {
    const PlayerKey hero{0, 77};
    Build().AddAwardEntry(5, 1, {0, 70}).AddAwardEntry(5, 2, hero).AddAwardEntry(6, 1, hero);
    EXPECT_FALSE(IsHeroInAwardList(Data(), 5, 2));  // no hero yet
    Build().Mode().careerHeroKey = hero;
    EXPECT_TRUE(IsHeroInAwardList(Data(), 5, 2));
    EXPECT_FALSE(IsHeroInAwardList(Data(), 5, 1));
    EXPECT_TRUE(IsHeroInAwardList(Data(), 6, 1));
    EXPECT_FALSE(IsHeroInAwardList(Data(), 7, 1));
    // A later record of the same kind is not examined.
    TitleTable::Entry& later = Data().titleTable.entries[49];
    later.id = 5;
    later.items[0] = {1, hero, kInvalidTeamKey, 0};
    EXPECT_FALSE(IsHeroInAwardList(Data(), 5, 1));

    NoticeList notices;
    Build().Mode().noticeSlots[2] = 8;
    Build().Mode().noticeSlots[0] = 4;
    CollectNoticeSlots(Data(), notices);
    EXPECT_EQ(std::vector<int32_t>(notices.begin(), notices.end()), (std::vector<int32_t>{4, 8}));
}

class TournamentDaysTest : public CompetitionFixture {
protected:
    void SetUp() override {
        CompetitionFixture::SetUp();
        SetGameMode(kTournamentMode);
        Build().SetCalendar(0, 300);
        for (const uint16_t id : {34, 36, 56, 73, 74}) Build().AddCompetition(id, 28, 3);
        Build().AddCompetition(3600, 28, 2, 36);
    }
    TeamKey UserTeam(uint16_t id, uint32_t region) {
        const TeamKey key{0, id};
        TeamRecord* team = Build().AddTeam(key, 204, 1);
        team->SetRegion(region);
        Build().SetUserTeam(key, 0);
        return key;
    }
    std::vector<uint16_t> Fixtures(int32_t day) {
        CompetitionIdList out;
        CollectUserFixturesOfDay(Data(), day, out);
        return {out.begin(), out.end()};
    }
};

TEST_F(TournamentDaysTest, RegionZeroQualifiesOnThreeDays) {
    const TeamKey nation = UserTeam(501, 0);
    std::vector<uint16_t> qualifiers;
    for (uint32_t stage = 0; stage < 6; ++stage) {
        qualifiers.push_back(Listed(kDayListed, 3600, nation, Club(502), false, stage));
    }
    for (int32_t day = 0; day < 300; ++day) {
        const std::vector<uint16_t> found = Fixtures(day);
        if (day == 81) {
            EXPECT_EQ(found, (std::vector<uint16_t>{qualifiers[0], qualifiers[1]}));
        } else if (day == 121) {
            EXPECT_EQ(found, (std::vector<uint16_t>{qualifiers[2], qualifiers[3]}));
        } else if (day == 161) {
            EXPECT_EQ(found, (std::vector<uint16_t>{qualifiers[4], qualifiers[5]}));
        } else {
            EXPECT_TRUE(found.empty()) << day;
        }
    }
    // Played fixtures are not open.
    Data().GetFixture(qualifiers[2])->played = 1;
    EXPECT_EQ(Fixtures(121), (std::vector<uint16_t>{qualifiers[3]}));
}

TEST_F(TournamentDaysTest, TheFinalsDayAndTheHostsOwnDays) {
    const TeamKey nation = UserTeam(501, 2);
    const uint16_t finals = Listed(kDayListed, 56, nation, Club(502), false, 0);
    const uint16_t withOption = Listed(kDayListed, 74, nation, Club(502), false, 0);
    EXPECT_EQ(Fixtures(289), (std::vector<uint16_t>{finals}));
    Build().Mode().tournamentOption = 1;
    EXPECT_EQ(Fixtures(289), (std::vector<uint16_t>{withOption}));

    Build().SetUserTeam(nation, kNoUser);
    const TeamKey host = UserTeam(1141, 2);
    const uint16_t a = Listed(kDayListed, 56, host, Club(502), false, 0);
    const uint16_t b = Listed(kDayListed, 73, host, Club(503), false, 49);
    const uint16_t c = Listed(kDayListed, 56, host, Club(504), false, 1);
    EXPECT_EQ(Fixtures(195), (std::vector<uint16_t>{a, b}));
    EXPECT_EQ(Fixtures(289), (std::vector<uint16_t>{c}));  // no replacement by 74 for the host
    EXPECT_TRUE(Fixtures(81).empty());
    Build().SetUserTeam(host, kNoUser);
    EXPECT_TRUE(Fixtures(195).empty());  // no user team
}

TEST_F(TournamentDaysTest, DayText) {
    menucomponent::testing::ScopedFormatRecorder recorder;
    const TeamKey nation = UserTeam(501, 0);
    const uint16_t first = Listed(kDayListed, 3600, nation, Club(502), false, 0);
    const uint16_t second = Listed(kDayListed, 3600, nation, Club(503), false, 1);
    const std::string group = GetCompetitionName(Data(), *Data().GetCompetition(3600), 0);
    const std::string finals = GetCompetitionName(Data(), *Data().GetCompetition(34), 0);
    ASSERT_FALSE(group.empty());
    EXPECT_EQ(BuildDayMatchText(Data(), 81), group + " #60948498(1)\n" + group + " #60948498(2)\n");
    Data().GetFixture(first)->played = 1;
    Data().GetFixture(second)->played = 1;
    EXPECT_EQ(BuildDayMatchText(Data(), 81), finals);  // all played
    EXPECT_EQ(BuildDayMatchText(Data(), 82), finals);
    // Regions 27 and 45, 59-64 show no match day; neither does a fixture without a round.
    Data().GetCompetition(3600)->kind = 61;
    Data().GetFixture(first)->played = 0;
    EXPECT_EQ(BuildDayMatchText(Data(), 81), GetCompetitionName(Data(), *Data().GetCompetition(3600), 0) + " \n");
}

}  // namespace
}  // namespace tmpdb::testing
