// Number and money texts, database message texts and the negotiation screen player texts, compared as the message
// ids and arguments the recorder renders ("#id(args)").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "gamedb/ops/CareerGrowth.h"
#include "gamedb/ops/MessageTexts.h"
#include "gamedb/ops/NegotiationTexts.h"
#include "gamedb/ops/NumberTexts.h"
#include "gamedb/ops/tests/EconomyFixture.h"

namespace tmpdb::testing {
namespace {

std::string Number(int64_t value) { return Rendered(kNumberTextId, std::to_string(value)); }
const std::string kSeparator = Rendered(kGroupSeparatorTextId);

class DatabaseTextsTest : public EconomyFixture {};

TEST_F(DatabaseTextsTest, NumberTexts) {
    struct Case {
        int64_t value;
        bool grouped;
        std::string text;
    };
    const Case cases[] = {
        {0, true, "0"},
        {0, false, "0"},
        {1234567, true, Number(1) + kSeparator + "234" + kSeparator + "567"},
        {1000, true, Number(1) + kSeparator + "000"},
        {999, true, Number(999)},
        {-5, true, "-" + Number(5)},
        {-5, false, "-5"},
        {1000000000000000, true, Number(1) + kSeparator + "000" + kSeparator + "000" + kSeparator + "000" + kSeparator +
                                     "000" + kSeparator + "000"},
        {INT64_MAX, false, "9223372036854775807"},
        {INT64_MIN, false, "-9223372036854775808"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatNumberText(c.value, c.grouped), c.text) << c.value;
    // Beyond ten quadrillion minus one the magnitude is shown as 9 999 999 999 999 999, sign kept; INT64_MIN is
    // limited before its magnitude is taken.
    const std::string nines =
        Number(9) + kSeparator + "999" + kSeparator + "999" + kSeparator + "999" + kSeparator + "999" + kSeparator + "999";
    EXPECT_EQ(FormatNumberText(INT64_MAX, true), nines);
    EXPECT_EQ(FormatNumberText(INT64_MIN, true), "-" + nines);
    EXPECT_EQ(FormatNumberText(10000000000000000, true), nines);
    EXPECT_EQ(FormatNumberText(9999999999999999, true), nines);
}

TEST_F(DatabaseTextsTest, MoneyTexts) {
    const uint32_t currencies[] = {0x1D00FF, 0x1D0101, 0x1D0100, 0x1D0102, 0x1D0217, 0x2D0073};
    for (int32_t unit = 0; unit < 6; ++unit) {
        Build().Mode().moneyUnit = unit;
        EXPECT_EQ(FormatMoneyText(Data(), -1500, true, false), Rendered(currencies[unit]) + "-" + Number(1) + kSeparator + "500");
        EXPECT_EQ(FormatMoneyText(Data(), -1500, false, false), Rendered(currencies[unit]) + "-1500");
    }
    Build().Mode().moneyUnit = 9;
    EXPECT_EQ(FormatMoneyText(Data(), 7, false, false), "7") << "an unknown unit has no currency text";
    EXPECT_EQ(FormatMoneyText(Data(), 1500, false, true), Rendered(kPlusTextId) + Number(1) + kSeparator + "500");
    EXPECT_EQ(FormatMoneyText(Data(), -1500, false, true), Rendered(kMinusTextId) + Number(1) + kSeparator + "500");
    EXPECT_EQ(FormatMoneyText(Data(), 0, true, true), "0");
    EXPECT_EQ(FormatMoneyText(Data(), INT64_MIN, true, true).substr(0, Rendered(kMinusTextId).size()),
              Rendered(kMinusTextId));
}

TEST_F(DatabaseTextsTest, FixtureRoundTexts) {
    std::string text;
    EXPECT_EQ(BuildFixtureRoundText(Data(), text, kNoId16, true, false), Rendered(0x190053));
    EXPECT_EQ(BuildFixtureRoundText(Data(), text, kNoId16, true, true), Rendered(0x5100BF));

    Build().AddCompetition(4, 2, 3);
    Build().AddCompetition(40, 15, 3);
    Build().AddCompetition(17, 11, 1);
    Build().AddCompetition(8, 5, 2);
    Build().AddCompetition(20, 16, 2);
    Build().AddCompetition(801, 5, 2, 8);
    Build().AddCompetition(90, 4, 4);
    struct Case {
        uint16_t competition;
        uint32_t stage;
        int32_t leg;
        bool withLeg;
        bool setB;
        std::string text;
    };
    const Case cases[] = {
        {4, 49, kFixtureSecondLeg, true, false, Rendered(0x3A2001D) + " " + Rendered(0x3A20016)},
        {4, 49, kFixtureSecondLeg, false, false, Rendered(0x3A2001D) + " "},
        {4, 48, kFixtureFirstLeg, true, true, Rendered(0x510010) + " " + Rendered(0x51002A)},
        {4, 42, kFixtureSingleMatch, true, false, Rendered(0x3A20017) + " "},
        {40, 42, kFixtureSingleMatch, false, false, Rendered(0x190000) + " "},
        {40, 44, kFixtureSingleMatch, false, false, Rendered(0x19008F, "3") + " "},
        {40, 46, kFixtureSingleMatch, false, true, Rendered(0x5100C0, "5") + " "},
        {40, 50, kFixtureSingleMatch, false, false, Rendered(0x190021) + " "},
        {40, 51, kFixtureSingleMatch, false, false, " "},
        {17, 2, kFixtureSingleMatch, true, false, Rendered(0x3A20012, "3") + " "},
        {801, 0, kFixtureFirstLeg, true, false, Rendered(0x3A2005E) + " " + " " + Rendered(0x3A20015)},
        {20, 4, kFixtureSingleMatch, false, false, Rendered(0x3A20011) + " " + Rendered(0x3A20012, "5") + " "},
        {90, 49, kFixtureSecondLeg, true, false, ""},
    };
    for (const Case& c : cases) {
        FixtureSpec fixture;
        fixture.competitionId = c.competition;
        fixture.stageKind = c.stage;
        fixture.leg = c.leg;
        const uint16_t id = Build().AddFixture(fixture);
        EXPECT_EQ(BuildFixtureRoundText(Data(), text, id, c.withLeg, c.setB), c.text) << c.competition << "/" << c.stage;
    }
    // Round 42 of a later stage of 32 entrants, and of region 8 and 65.
    Build().AddCompetition(41, 15, 3);
    Build().LinkStages(41, 40, kNoId16);
    Data().FindCompetition(41)->teams.count = 32;
    Build().AddCompetition(16, 8, 3);
    Build().AddCompetition(75, 65, 3);
    const std::pair<uint16_t, std::string> round42[] = {
        {41, Rendered(0x3A20018)}, {16, Rendered(0x4E0007)}, {75, Rendered(0x19008F, "3")}};
    for (const auto& [competition, expected] : round42) {
        FixtureSpec fixture;
        fixture.competitionId = competition;
        fixture.stageKind = 42;
        EXPECT_EQ(BuildFixtureRoundText(Data(), text, Build().AddFixture(fixture), false, false), expected + " ")
            << competition;
    }
}

TEST_F(DatabaseTextsTest, SmallTables) {
    std::string text;
    EXPECT_EQ(GetTeamResultText(text, 0), Rendered(0x3A20020));
    EXPECT_EQ(GetTeamResultText(text, 10), Rendered(0x6C0062));
    EXPECT_EQ(GetTeamResultText(text, 11), "");
    EXPECT_EQ(GetMonthText(text, 1), Rendered(0x19019C));
    EXPECT_EQ(GetMonthText(text, 12), Rendered(0x1901A7));
    EXPECT_EQ(GetMonthText(text, 13), Rendered(0));
    EXPECT_EQ(GetMonthText(text, 0), Rendered(0));
    EXPECT_EQ(GetSkillNameText(text, 13), Rendered(0x25001B));
    EXPECT_EQ(GetSkillNameText(text, 19), Rendered(0x1600052));
    EXPECT_EQ(GetSkillNameText(text, 20), "");
    EXPECT_EQ(GetSkillNameText(text, -1), "");
    EXPECT_EQ(GetSeasonRecordKindText(text, 3, false), Rendered(0x1D01F5));
    EXPECT_EQ(GetSeasonRecordKindText(text, 3, true), Rendered(0x1D0229));
    EXPECT_EQ(GetSeasonRecordKindText(text, 7, true), Rendered(0x240037));
    EXPECT_EQ(GetSeasonRecordKindText(text, 8, false), "");
    EXPECT_EQ(GetAbilityFieldText(text, 30), Rendered(GetAbilityFieldTextId(30)));

    Build().AddTeam(Club(10))->SetRegion(39);
    Build().AddTeam(Club(11))->SetRegion(5);
    EXPECT_EQ(GetTeamRegionText(Data(), text, Club(10).ToWord()), Rendered(0x240037));
    EXPECT_EQ(GetTeamRegionText(Data(), text, Club(11).ToWord()), "");
    EXPECT_EQ(GetTeamRegionText(Data(), text, kInvalidTeamKeyWord), "");
}

TEST_F(DatabaseTextsTest, CompetitionAndStadiumNames) {
    std::strcpy(Build().AddCompetition(3, 2, 3).name, "First");
    std::strcpy(Build().AddCompetition(17, 11, 1).name, "League");
    std::string text;
    EXPECT_EQ(GetCompetitionNameByKey(Data(), text, 11, 0), "League") << "by Region";
    EXPECT_EQ(GetCompetitionNameByKey(Data(), text, 17, 0), "League") << "by id";
    EXPECT_EQ(GetCompetitionNameByKey(Data(), text, 0x10000 + 17, 0), "League") << "the key's low 16 bits";
    EXPECT_EQ(GetCompetitionNameByKey(Data(), text, 999, 0), "First") << "the first record";

    Data().stadiums[0].id = 5;
    std::strcpy(Data().stadiums[0].name, "Arena");
    Data().stadiumCount = 1;
    EXPECT_EQ(GetStadiumNameForTeam(Data(), text, 5, kInvalidTeamKeyWord), "Arena");
    EXPECT_EQ(GetStadiumNameForTeam(Data(), text, 6, kInvalidTeamKeyWord), "");
    EXPECT_EQ(GetStadiumNameForTeam(Data(), text, -1, kInvalidTeamKeyWord), "");
}

class NegotiationTextsTest : public EconomyFixture {
protected:
    void SetUp() override {
        EconomyFixture::SetUp();
        AddUserClub(100, 18);
        AddClub(200, 18);
        std::strcpy(Data().FindTeam(Club(200).ToWord())->GetName(), "Rivals");
        player_ = MemberOf(100, 0);
        Record(player_).SetPackedField(kFieldAge, 25);
    }
    PlayerKey player_;
};

TEST_F(NegotiationTextsTest, Reputation) {
    struct Case {
        uint32_t age;
        uint32_t reputation;
        uint32_t text;
    };
    for (const Case& c : {Case{20, 4000, 0x115009E}, Case{21, 1300, 0x1150097}, Case{21, 1301, 0x1150096},
                          Case{30, 201, 0x115009C}, Case{30, 200, 0x115009D}, Case{30, 0, 0x115009D}}) {
        Record(player_).SetPackedField(kFieldAge, c.age);
        WriteReputation(Record(player_), c.reputation);
        EXPECT_EQ(GetReputationText(Data(), player_), Rendered(c.text)) << c.age << "/" << c.reputation;
    }
    EXPECT_EQ(GetReputationText(Data(), kInvalidPlayerKey), "");
    EXPECT_EQ(BuildNegotiationPlayerText(Data(), kInvalidPlayerKey, 1), kNoPlayerText);
}

TEST_F(NegotiationTextsTest, HonoursOrder) {
    std::strcpy(Build().AddCompetition(17, 11, 1).name, "League");
    std::strcpy(Build().AddCompetition(3, 2, 2).name, "Cup");
    std::strcpy(Build().AddCompetition(60, 50, 5).name, "Split");
    EXPECT_EQ(GetHonoursText(Data(), player_), "");
    // Category 1 of a league, category 0 of a group competition (not league-type: its category 0 is not looked at).
    Build().AddAwardEntry(17, 1, player_).AddAwardEntry(3, 0, player_);
    EXPECT_EQ(GetHonoursText(Data(), player_), Rendered(0x11701B8, "League"));
    // As a knockout cup it is league-type, and its G0 honour (a non-league region) ranks above every G1 honour.
    Data().FindCompetition(3)->decisionRule = 3;
    EXPECT_EQ(GetHonoursText(Data(), player_), Rendered(0x11701B7, "Cup"));
    // A special title wins over everything.
    Build().SetSpecialTitle(1, 1, player_);
    EXPECT_EQ(GetHonoursText(Data(), player_), Rendered(0x11701B5, Rendered(0x3A20030)));
    Build().SetSpecialTitle(1, 1, kInvalidPlayerKey);
    // League honours: the first Kind-5 record locks its group; without one the last league record counts.
    Data().titleTable.Reset();
    Build().AddAwardEntry(60, 2, player_).AddAwardEntry(17, 2, player_);
    EXPECT_EQ(GetHonoursText(Data(), player_), Rendered(0x11701B9, "Split")) << "Kind 5 locks G2";
    Data().FindCompetition(60)->decisionRule = 1;
    EXPECT_EQ(GetHonoursText(Data(), player_), Rendered(0x11701B9, "League")) << "the last league record";
    Build().AddAwardEntry(17, 1, player_);
    EXPECT_EQ(GetHonoursText(Data(), player_), Rendered(0x11701B8, "League")) << "G1 before G2";
    // Selector 2 without honours and national team: empty.
    Data().titleTable.Reset();
    EXPECT_EQ(BuildNegotiationPlayerText(Data(), player_, 2), "");
}

TEST_F(NegotiationTextsTest, Mode35Honours) {
    SetGameMode(kFebruaryCareerMode);
    Build().AddCompetition(60, 59, 1);
    const std::string league = Rendered(0x4060003);
    EXPECT_EQ(GetHonoursText(Data(), player_), "");
    Build().AddAwardEntry(60, 5, player_);
    EXPECT_EQ(GetHonoursText(Data(), player_), "") << "region 59 is no league region";
    Data().FindCompetition(60)->kind = 50;
    EXPECT_EQ(GetHonoursText(Data(), player_), Rendered(0x11701BA, league));
    Build().AddAwardEntry(60, 1, player_);
    EXPECT_EQ(GetHonoursText(Data(), player_), Rendered(0x11701B5, league + " " + Rendered(0x1900AE)));
    Build().SetSpecialTitle(0, 3, player_);
    EXPECT_EQ(GetHonoursText(Data(), player_), Rendered(0x11701B5, league + " " + Rendered(0x281005E)));
}

TEST_F(NegotiationTextsTest, NationalTeamAndClubStatus) {
    Build().AddTeam(Club(900), 1, 1);
    std::strcpy(Data().FindTeam(Club(900).ToWord())->GetName(), "Nation");
    EXPECT_EQ(GetNationalTeamText(Data(), player_), "");
    SetPlayerNationality(Record(player_), 1);
    SetTransferStateValue(Record(player_), 40);
    EXPECT_EQ(GetNationalTeamText(Data(), player_), Rendered(0x11500A4, "Nation"));
    Record(player_).SetTeamKey(1, Club(900).ToWord());
    EXPECT_EQ(GetNationalTeamText(Data(), player_), Rendered(0x11500AE, "Nation"));
    EXPECT_EQ(BuildNegotiationPlayerText(Data(), player_, 2), Rendered(0x11500AE, "Nation"));

    // Club status: a concluded sale or loan, else a loan origin or previous club (state 0 only).
    EXPECT_EQ(GetClubStatusText(Data(), player_), "");
    SetPlayerTeamPair(Record(player_), 1, Club(200));
    EXPECT_EQ(GetClubStatusText(Data(), player_), Rendered(0x1150244, "Rivals"));
    SetPlayerTeamPair(Record(player_), 0, Club(200));
    EXPECT_EQ(GetClubStatusText(Data(), player_), Rendered(0x1150245, "Rivals"));
    SetTransferState(Record(player_), 1);
    EXPECT_EQ(GetClubStatusText(Data(), player_), "") << "only in state 0";
    NegotiationSlot* slot = Build().AddNegotiation(player_, 7, Club(100), Club(200), 0, 0, 2);
    EXPECT_EQ(GetClubStatusText(Data(), player_), Rendered(0x1150243, "Rivals"));
    slot->dealKind = 1;
    slot->buyingClub = kInvalidTeamKey;
    EXPECT_EQ(GetClubStatusText(Data(), player_), Rendered(0x1150242, ""));
    // Line 3 falls back to the growth text; the whole text joins three lines.
    Data().tableGroup.market.slots[0].Reset();
    const std::string growth = GetGrowthStageText(Data(), player_);
    EXPECT_EQ(BuildNegotiationPlayerText(Data(), player_, 3), growth);
    EXPECT_EQ(BuildNegotiationPlayerText(Data(), player_, 0),
              GetReputationText(Data(), player_) + "\n" + Rendered(0x11500AE, "Nation") + "\n" + growth);
}

TEST_F(NegotiationTextsTest, GrowthTexts) {
    const uint32_t longTexts[] = {0x1F0037, 0x1150034, 0x115023E, 0x115023F, 0x1150240,
                                  0x115008E, 0x1150241, 0x115008B, 0x1150075};
    const uint32_t shortTexts[] = {0x1F0037, 0x1D0221, 0x1D0221, 0x1D0221, 0x1D0221,
                                   0x1D0222, 0x1D0222, 0x1D0223, 0x1D0223};
    // Ages across a career give several stages; each stage's texts come from the tables.
    for (uint32_t age = 15; age <= 45; ++age) {
        Record(player_).SetPackedField(kFieldAge, age);
        const uint32_t stage = GetGrowthStage(Data(), player_);
        ASSERT_LT(stage, 9u);
        EXPECT_EQ(GetGrowthStageText(Data(), player_), Rendered(longTexts[stage])) << age;
        EXPECT_EQ(GetGrowthStageShortText(Data(), player_), Rendered(shortTexts[stage])) << age;
    }
}

}  // namespace
}  // namespace tmpdb::testing
