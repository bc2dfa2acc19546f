// Day information lines of the three tables (with prefixes, arguments, season phases and the user's match days)
// and the four save description lines of every mode kind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gamedb/ops/Calendar.h"
#include "gamedb/ops/InfoLines.h"
#include "gamedb/ops/tests/EconomyFixture.h"

namespace tmpdb::testing {
namespace {

constexpr int32_t kNoKindMode = 1;  // kind 1: none of the save descriptions
constexpr int32_t kHeroTournamentMode = 10;  // kind 10

class InfoLinesTest : public EconomyFixture {
protected:
    TextLineList Lines(int32_t day) {
        TextLineList lines;
        CollectDayInfoLines(Data(), day, lines);
        return lines;
    }
    std::string Line(int32_t line, uint8_t alternate = 0) {
        std::string out = "stale";
        return BuildSaveDescriptionLine(Data(), out, line, alternate);
    }
    void Name(uint16_t team, const char* name) { std::strcpy(Data().FindTeam(Club(team).ToWord())->GetName(), name); }
};

TEST_F(InfoLinesTest, GeneralTable) {
    SetGameMode(kLeagueMode);
    EXPECT_EQ(Lines(0), (TextLineList{Rendered(0x1D01F0), Rendered(0x1D021C)}));
    EXPECT_EQ(Lines(142), (TextLineList{Rendered(0x3A20001) + " " + Rendered(0x3A2004D, Rendered(0x3A20017)),
                                        Rendered(0x3A2000E) + " " + Rendered(0x3A2004D, Rendered(0x3A20018))}));
    EXPECT_EQ(Lines(29), (TextLineList{Rendered(0x1D01F2, Rendered(0x3A20030))}));
    EXPECT_EQ(Lines(364), (TextLineList{Rendered(0x1D01F1)}));
    EXPECT_TRUE(Lines(1).empty());
    EXPECT_TRUE(Lines(-1).empty());
    TextLineList kept = {"earlier"};
    CollectDayInfoLines(Data(), 4, kept);
    CollectDayInfoLines(Data(), 6, kept);
    EXPECT_EQ(kept, (TextLineList{"earlier", Rendered(0x1D021D)})) << "appended, never cleared";
}

TEST_F(InfoLinesTest, TournamentTable) {
    SetGameMode(kTournamentMode);
    EXPECT_EQ(Lines(1), (TextLineList{Rendered(0x1A0222)}));
    EXPECT_EQ(Lines(289), (TextLineList{Rendered(0x3A2001F) + " " + Rendered(0x1A0222)}));
    EXPECT_TRUE(Lines(0).empty()) << "the general table is not read";
}

TEST_F(InfoLinesTest, AlternateTableByPhaseAndMatchDay) {
    SetGameMode(kFebruaryLeagueMode);
    for (uint16_t season : {0, 1, 2, 3}) {
        Data().calendar.seasonIndex = season;
        const TextLineList expected = season < 3 ? TextLineList{Rendered(0x1D021E)} : TextLineList{};
        EXPECT_EQ(Lines(96), expected) << "season " << season;
    }
    std::strcpy(Build().AddCompetition(63, 55, 3).name, "Island Cup");
    EXPECT_EQ(Lines(46), (TextLineList{Rendered(0x1170038, "Island Cup")}));
    EXPECT_EQ(Lines(322), (TextLineList{Rendered(0x11700E3), Rendered(0x1A0223)}));
    // A day the user's club plays gives no lines at all.
    SetGameMode(kFebruaryCareerMode);
    AddUserClub(100, 16);
    Build().AddTeam(Club(200));
    Listed(322, 63, Club(200), Club(100));
    EXPECT_TRUE(Lines(322).empty());
    EXPECT_EQ(Lines(0).size(), 2u);
}

TEST_F(InfoLinesTest, SaveLinesOfTheCupAndOtherModes) {
    for (const int32_t mode : {kNoKindMode, kCupGameMode, kLeagueMode, kClubCareerMode, kPlayerCareerGameMode,
                               kTournamentMode}) {
        SetGameMode(mode);
        EXPECT_EQ(Line(0), kNoSaveLineText) << mode;
        EXPECT_EQ(Line(5), kNoSaveLineText) << mode;
    }
    SetGameMode(kNoKindMode);
    EXPECT_EQ(Line(1), "Line1");
    EXPECT_EQ(Line(4), "Line4");
    EXPECT_EQ(Line(4, 1), "") << "line 4 is empty with alternate set";

    SetGameMode(kCupGameMode);
    EXPECT_EQ(Line(1), "Line1") << "no user team";
    AddUserClub(100, 16);
    Name(100, "Home Club");
    std::strcpy(Build().AddCompetition(5, 7, 3).name, "Viewed Cup");
    Build().Mode().viewedCompetitionRegion = 7;
    Build().Mode().userTeamCount = 2;
    Build().Mode().regulationChoice = 1;
    EXPECT_EQ(Line(1), "Home Club");
    EXPECT_EQ(Line(2), "Viewed Cup");
    EXPECT_EQ(Line(3), Rendered(0x190053)) << "the match text of no fixture";
    EXPECT_EQ(Line(4), Rendered(0x2003B) + " " + Rendered(0x670000, "2") + " / " + Rendered(0x2003A) + " " +
                           Rendered(0x670000, "1"));
    // With a match: the side a user controls.
    AddClub(200, 16);
    Name(200, "Away Club");
    Build().SetUserTeam(Club(100), 1).SetUserTeam(Club(200), 0);
    Build().SetCurrentMatch(Listed(0, 5, Club(100), Club(200), false, 49));
    EXPECT_EQ(Line(1), "Home Club") << "the home side has a user";
    Build().SetUserTeam(Club(100), 255);
    EXPECT_EQ(Line(1), "Away Club");
    Build().SetUserTeam(Club(100), 1);
    Build().Mode().seasonOverFlag = 1;
    EXPECT_EQ(Line(1), "Away Club") << "the first user's team once the season is over";
    EXPECT_EQ(Line(3), Rendered(0x3A2001D) + " ");
}

TEST_F(InfoLinesTest, SaveLinesOfTheLeagueAndCareers) {
    AddUserClub(100, 16);
    Name(100, "Home Club");
    std::strcpy(Build().AddCompetition(17, 11, 1).name, "First Division");
    Build().SetEntries(17, {Club(100)}).SetInUse(17, 1);
    Data().calendar.currentDay = 40;
    const std::string date = Rendered(0x6C00E7, std::to_string(GetCurrentYear(Data())) + "," +
                                                    std::to_string(GetMonthOfDay(40)));
    SetGameMode(kLeagueMode);
    EXPECT_EQ(Line(1), "Home Club / First Division");
    EXPECT_EQ(Line(2), date);
    EXPECT_EQ(Line(3), "");
    EXPECT_EQ(Line(4), "");

    SetGameMode(kClubCareerMode);
    EXPECT_EQ(Line(1), "Home Club / First Division");
    EXPECT_EQ(Line(2), date);
    EXPECT_EQ(Line(3), "First Division");
    // Alternate with today's match in a national-team competition: the user's national team.
    Build().AddTeam(Club(900), 1, 1);
    Name(900, "Nation");
    Build().SetUserTeam(Club(900), 0);
    std::strcpy(Build().AddCompetition(35, 27, 3).name, "World Cup");
    Data().FindCompetition(35)->teamType = 1;
    Build().SetCurrentMatch(Listed(40, 35, Club(900), Club(901), false, 42));
    EXPECT_EQ(Line(1, 1), "Nation");
    EXPECT_EQ(Line(2, 1), Rendered(0x51004F));
    EXPECT_EQ(Line(3, 1), date);
    EXPECT_EQ(Line(4, 1), "");
    EXPECT_EQ(Line(3), "World Cup");

    SetGameMode(kPlayerCareerGameMode);
    const PlayerKey hero = MemberOf(100, 0);
    std::strcpy(Record(hero).name, "Hero Name");
    Build().Mode().careerHeroKey = hero;
    EXPECT_EQ(Line(1), "Hero Name");
    EXPECT_EQ(Line(3), date);
    EXPECT_EQ(Line(4).substr(0, 10), "World Cup ");
}

TEST_F(InfoLinesTest, SaveLinesOfTheTournament) {
    SetGameMode(kTournamentMode);
    EXPECT_EQ(Line(1), Rendered(0x401000A));
    EXPECT_EQ(Line(2), "Line2") << "no user team";
    Build().AddCompetition(35, 35, 3);
    Build().SetInUse(35, 1);
    AddClub(901, 16);
    AddClub(902, 16);
    const uint32_t round = Build().AddRound(35, 49);
    FixtureSpec final;
    final.competitionId = 35;
    final.home = Club(901);
    final.away = Club(902);
    final.stageKind = 49;
    final.homeGoals = {1, 0, 0, 0, 0};
    const uint16_t id = Build().AddFixture(final);
    Build().AddTie(35, round, Club(901), Club(902), id);
    EXPECT_EQ(Line(3), "") << "the final is not played yet";
    Data().fixtures[id].played = 1;
    EXPECT_EQ(Line(3), Rendered(0x190053)) << "finished";
    SetGameMode(kHeroTournamentMode);
    EXPECT_EQ(Line(1), Rendered(0x401000B));
}

}  // namespace
}  // namespace tmpdb::testing
