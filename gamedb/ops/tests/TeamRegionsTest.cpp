// Team regions by mode and by competition, row by row against the region tables. No additional league content
// ships on this platform, so the rows' extra league regions (39 and 40 in front) never appear.
#include <gtest/gtest.h>

#include <vector>

#include "gamedb/ops/TeamRegions.h"
#include "gamedb/ops/tests/CompetitionFixture.h"

namespace tmpdb::testing {
namespace {

using Codes = std::vector<uint32_t>;

const Codes kMainLeagues = {7, 8, 9, 10, 11, 12, 16, 48, 13, 14, 15, 17, 52, 30, 18, 49, 22};
const Codes kMainLeaguesWithNations = {7, 8, 9, 10, 11, 12, 16, 48, 13, 14, 15, 17, 52, 30, 18, 49, 22,
                                       0, 1, 2, 3, 4, 5, 6};
const Codes kRestricted = {7, 8, 9, 10, 11, 12, 16, 13, 14, 15, 17, 18};
const Codes kConfederations = {0, 1, 2, 3, 4};

struct ModeCase {
    int32_t gameMode;
    uint32_t flag;
    bool restricted;
    uint8_t users;
    int32_t page;
    Codes codes;
};

class TeamRegionsTest : public CompetitionFixture {
protected:
    Codes ModeRegions(const ModeCase& c) {
        SetGameMode(c.gameMode);
        Build().SetDirectIndex(c.flag);
        Build().Mode().userTeamCount = c.users;
        Build().Mode().selectedPageCode = c.page;
        IdVector list = {999};  // the operations append
        GetModeTeamRegions(Data(), list, c.restricted);
        EXPECT_EQ(list.front(), 999u);
        return Codes(list.begin() + 1, list.end());
    }
};

TEST_F(TeamRegionsTest, ModeRegionsBeforeTheModeData) {
    const ModeCase cases[] = {
        {4, 0, false, 1, 0, kMainLeagues},
        {57, 0, true, 1, 0, kMainLeagues},
        {6, 0, false, 1, 0, kMainLeaguesWithNations},
        {52, 0, false, 1, 0, kMainLeaguesWithNations},
        {8, 0, false, 1, 27, kConfederations},
        {8, 0, false, 1, 33, {0}},
        {8, 0, false, 1, 34, {2, 3}},
        {8, 0, false, 1, 35, {4}},
        {8, 0, false, 1, 36, {1}},
        {8, 0, false, 1, 37, {7, 8, 9, 10, 11, 12, 16, 48, 13, 14, 15, 17, 52, 30, 18, 22, 49, 0, 1, 2, 3, 4, 5, 6}},
        {8, 0, false, 1, 38, {}},
        {9, 0, false, 1, 0, kConfederations},  // qualifiers off
        {11, 0, false, 1, 0, {7, 8, 9, 10, 11, 12, 16, 48, 22}},
        {19, 0, false, 1, 0, {7, 8, 9, 10, 11, 12, 16, 48, 22}},
        {14, 0, false, 1, 0, kMainLeagues},
        {14, 0, true, 1, 0, kRestricted},
        {15, 0, false, 1, 0, {7, 8, 9, 10, 11, 12, 16, 48, 13, 14, 15, 17, 52, 30, 18, 49}},
        {15, 0, true, 1, 0, kRestricted},
        {20, 0, false, 1, 0, {26}},
        {21, 0, false, 1, 0, {27}},
        {62, 0, false, 1, 0, {27}},
        {22, 0, false, 1, 0, {28}},
        {24, 0, false, 1, 0, {13, 14, 17, 52}},
        {26, 0, false, 1, 0, {26, 28}},
        {28, 0, false, 1, 0, {30, 18, 49}},
        {33, 0, false, 1, 0, {30, 18, 49}},
        {31, 0, false, 1, 0, {18, 49}},
        {34, 0, false, 1, 0, {39, 40, 41}},
        {34, 0, false, 2, 50, {39}},
        {34, 0, false, 2, 51, {40}},
        {38, 0, false, 2, 0, {39, 40, 41}},
        {13, 0, false, 1, 0, {}},
        {23, 0, false, 1, 0, {}},
    };
    for (const ModeCase& c : cases) EXPECT_EQ(ModeRegions(c), c.codes) << "mode " << c.gameMode << " page " << c.page;
}

TEST_F(TeamRegionsTest, ModeRegionsWhileAndAfterTheModeDataAreMade) {
    const Codes clubCareer = {7, 8, 9, 10, 11, 12, 16, 48, 13, 14, 15, 17, 52, 18, 49, 54, 22};
    Codes clubCareerWithNations = clubCareer;
    clubCareerWithNations.insert(clubCareerWithNations.end(), kConfederations.begin(), kConfederations.end());
    const Codes japan = {39, 40, 7, 8, 9, 10, 11, 12, 48, 13, 14, 15, 52, 49, 54};
    Codes japanWithNations = japan;
    japanWithNations.insert(japanWithNations.end(), kConfederations.begin(), kConfederations.end());
    const ModeCase cases[] = {
        {13, 1, false, 1, 0, {7, 8, 9, 10, 11, 12, 48, 13, 14, 17, 15, 18}},
        {14, 1, true, 1, 0, {7, 8, 9, 10, 11, 12, 16, 22, 48, 13, 14, 15, 17, 18}},
        {15, 1, false, 1, 0, {7, 8, 9, 10, 11, 12, 16, 22, 48, 13, 14, 15, 17, 18}},
        {23, 1, false, 1, 0, {13, 14, 17}},
        {25, 1, false, 1, 0, {13, 14, 17}},
        {29, 1, false, 1, 0, {18}},
        {31, 1, false, 1, 0, {18, 49}},
        {36, 1, false, 2, 50, {39, 40, 41}},
        {8, 1, false, 1, 27, {}},
        // Flag 2, and any value but 0 and 1.
        {8, 2, false, 1, 0, {60}},
        {12, 2, false, 1, 0, {60}},
        {28, 7, false, 1, 0, {60}},
        {9, 2, false, 1, 0, kConfederations},
        {10, 2, true, 1, 0, kConfederations},
        {13, 2, false, 1, 0, {7, 8, 9, 10, 11, 12, 16, 48, 13, 14, 15, 17, 52, 18, 49}},
        {14, 2, false, 1, 0, clubCareerWithNations},
        {31, 2, true, 1, 0, clubCareer},
        {23, 2, false, 1, 0, {13, 14, 17}},
        {29, 2, false, 1, 0, {18}},
        {34, 2, false, 1, 0, {39, 40, 41, 49}},
        {34, 2, false, 2, 50, {39}},
        {34, 2, false, 3, 60, {40}},
        {35, 2, false, 1, 0, japanWithNations},
        {36, 2, true, 1, 0, japan},
        {37, 2, false, 1, 0, {}},
    };
    for (const ModeCase& c : cases) {
        EXPECT_EQ(ModeRegions(c), c.codes) << "mode " << c.gameMode << " flag " << c.flag << " users " << int(c.users);
    }
}

TEST_F(TeamRegionsTest, TournamentModesWithQualifiersOfferTheUsersConfederation) {
    Build().SetRegionList(3, {531}).SetRegionList(20, {700});
    Build().Mode().tournamentQualifiersOn = 1;
    Data().randomBlock.teams[0] = Club(531);
    const ModeCase withQualifiers = {9, 0, false, 1, 0, {3}};
    EXPECT_EQ(ModeRegions(withQualifiers), withQualifiers.codes);
    Data().randomBlock.teams[0] = Club(700);  // a region above 4: none
    EXPECT_TRUE(ModeRegions(withQualifiers).empty());
    Data().randomBlock.teams[0] = Club(701);  // in no list: 60, none
    EXPECT_TRUE(ModeRegions(withQualifiers).empty());
    Data().randomBlock.teams[0] = kInvalidTeamKey;
    EXPECT_EQ(ModeRegions(withQualifiers), kConfederations);
    Data().randomBlock.teams[0] = Club(531);
    Build().Mode().tournamentQualifiersOn = 2;  // only 1 turns it on
    EXPECT_EQ(ModeRegions(withQualifiers), kConfederations);
}

TEST_F(TeamRegionsTest, CareerSelectionAndFavouriteRegions) {
    const struct {
        int32_t gameMode;
        Codes codes;
    } cases[] = {{15, kRestricted}, {25, {13, 14, 17}}, {31, {18}}, {14, {}}, {35, {}}};
    for (const auto& c : cases) {
        SetGameMode(c.gameMode);
        IdVector list;
        GetCareerTeamSelectRegions(list);
        EXPECT_EQ(Codes(list.begin(), list.end()), c.codes) << c.gameMode;
    }
    IdVector favourites = {1};
    GetFavouriteTeamRegions(favourites);
    Codes expected = {1};
    expected.insert(expected.end(), kMainLeagues.begin(), kMainLeagues.end());
    EXPECT_EQ(Codes(favourites.begin(), favourites.end()), expected);
}

TEST_F(TeamRegionsTest, CompetitionEntryRegionsByIdRange) {
    const Codes continental = {23, 24, 7, 8, 9, 10, 11, 12, 16, 22, 48, 50};
    const Codes worldClub = {0, 1, 2, 3, 4, 5, 6, 19, 20, 21, 22, 48, 30, 49, 13, 14, 15, 7, 8, 9, 10, 11, 12};
    const struct {
        int32_t id;
        Codes codes;
    } cases[] = {
        {2, continental},     {6, continental},      {200, continental},   {204, continental},  {305, continental},
        {511, continental},   {1, {}},               {7, {}},              {205, {}},           {512, {}},
        {8, {26}},            {10, {26}},            {805, {26}},          {906, {26}},         {806, {}},
        {11, {28}},           {1115, {28}},          {1215, {28}},         {1116, {}},          {14, {}},
        {16, {30}},           {1507, {30}},          {1508, {}},           {17, {7}},           {18, {9}},
        {19, {11}},           {20, {8}},             {21, {10}},           {22, {12}},          {23, {31}},
        {26, {34}},           {28, {36}},            {29, {13}},           {30, {14}},          {3001, {14}},
        {3002, {}},           {31, {37}},            {32, {}},             {34, kConfederations}, {35, kConfederations},
        {56, kConfederations}, {74, kConfederations}, {3407, kConfederations}, {3408, {}},      {36, {0}},
        {42, {0}},            {4103, {0}},           {3607, {0}},          {37, {2}},           {3700, {2}},
        {3701, {}},           {38, {3}},             {3800, {3}},          {39, {4}},           {45, {4}},
        {3901, {4}},          {4403, {4}},           {40, {1}},            {46, {1}},           {4001, {1}},
        {43, {2, 3}},         {47, worldClub},       {4707, worldClub},    {50, {16}},          {51, {17}},
        {5101, {17}},         {52, {18}},            {53, {19}},           {55, {21}},          {57, {48}},
        {58, {48}},           {59, {15}},            {67, {15}},           {6701, {15}},        {60, {39}},
        {61, {40}},           {62, {}},              {68, {38}},           {76, {27}},          {78, {27}},
        {7605, {27}},         {7707, {27}},          {7606, {}},           {0x10000 + 17, {7}},  // the low 16 bits
    };
    for (const auto& c : cases) {
        IdVector list = {5};
        GetCompetitionEntryRegions(c.id, list);
        Codes expected = {5};
        expected.insert(expected.end(), c.codes.begin(), c.codes.end());
        EXPECT_EQ(Codes(list.begin(), list.end()), expected) << c.id;
    }
}

}  // namespace
}  // namespace tmpdb::testing
