// Kit colours in L*a*b*, the colour difference, the kit contrast and the kit choices built on them. Expected values
// come from a separate evaluation of the conversion's formulas (double precision).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "gamedb/ops/KitColour.h"
#include "gamedb/ops/tests/CompetitionFixture.h"

namespace tmpdb::testing {
namespace {

constexpr double kTolerance = 1e-5;

LabColour Lab(uint8_t r, uint8_t g, uint8_t b) {
    LabColour out;
    KitColourToLab(r, g, b, out);
    return out;
}

KitEntry Entry(uint32_t type, bool flag, uint32_t number, std::array<uint8_t, 3> first, std::array<uint8_t, 3> second) {
    KitEntry entry{};
    entry.descriptor = static_cast<uint8_t>(type | (flag ? 8u : 0u) | (number << 4));
    std::memcpy(entry.first, first.data(), 3);
    std::memcpy(entry.second, second.data(), 3);
    return entry;
}

KitLab Kit(std::array<uint8_t, 3> first, std::array<uint8_t, 3> second) {
    return {Lab(first[0], first[1], first[2]), Lab(second[0], second[1], second[2])};
}

KitCandidate Candidate(uint8_t number, LabColour colour) {
    KitCandidate candidate{};
    candidate.kitNumber = number;
    candidate.colour = colour;
    return candidate;
}

TEST(KitColourTest, ConvertsToLab) {
    const struct {
        uint8_t r, g, b;
        double L, a, bb;
    } cases[] = {
        {255, 255, 255, 99.965190, -0.157016, 0.063728},
        {0, 0, 0, -16.0, 0.0, 0.0},  // no linear segment near black
        {255, 0, 0, 53.200302, 74.316012, 68.175448},
        {0, 0, 255, 35.162735, 71.980380, -103.361836},
        {128, 128, 128, 53.955010, -0.094718, 0.038444},
        {10, 10, 10, -5.213890, -0.014604, 0.005927},
    };
    for (const auto& c : cases) {
        const LabColour lab = Lab(c.r, c.g, c.b);
        EXPECT_NEAR(lab.L, c.L, kTolerance) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_NEAR(lab.a, c.a, kTolerance);
        EXPECT_NEAR(lab.b, c.bb, kTolerance);
    }
}

TEST(KitColourTest, ColourDifference) {
    const LabColour red = Lab(255, 0, 0);
    EXPECT_EQ(KitColourDifference(Lab(0, 0, 0), Lab(20, 20, 20)), 5.0);  // two near-blacks
    EXPECT_EQ(KitColourDifference(Lab(20, 20, 20), Lab(0, 0, 0)), 5.0);
    EXPECT_NEAR(KitColourDifference(red, Lab(0, 0, 255)), 172.4988375, kTolerance);
    EXPECT_NEAR(KitColourDifference(red, Lab(255, 100, 0)), 0.5411467, kTolerance);  // close hues count little
    EXPECT_NEAR(KitColourDifference(red, Lab(150, 0, 0)), 0.0, kTolerance);          // same hue, darker
    // Two greys: the plain distance, scaled by the chroma distance / 40 + 0.5 (at most 1).
    EXPECT_NEAR(KitColourDifference(Lab(128, 128, 128), Lab(255, 255, 255)), 23.0824497, kTolerance);
    EXPECT_EQ(KitColourDifference(53.0, 2.0, 1.0, 53.0, 2.0, 1.0), 0.0);
    // The six-value form and the colour form agree.
    const LabColour blue = Lab(0, 0, 255);
    EXPECT_EQ(KitColourDifference(red, blue), KitColourDifference(red.L, red.a, red.b, blue.L, blue.a, blue.b));
}

TEST(KitColourTest, PairContrast) {
    const LabColour zero{0, 0, 0};
    const struct {
        double first, second, expected;
    } cases[] = {
        {0, 0, 0},       {30, 0, 0},      {31, 0, 1.4285}, {50, 0, 28.57},   {99, 0, 98.5665},
        {100, 0, 100},   {0, 100, 50},    {100, 100, 150}, {250, 250, 150},  {65, 65, 74.99625},
    };
    for (const auto& c : cases) {
        const KitLab a{zero, zero};
        const KitLab b{{c.first, 0, 0}, {c.second, 0, 0}};
        EXPECT_NEAR(KitPairContrast(a, b), c.expected, kTolerance) << c.first << "/" << c.second;
        EXPECT_NEAR(KitPairContrast(b, a), c.expected, kTolerance);
    }
    EXPECT_NEAR(KitPairContrast({zero, zero}, {{50, 0, 0}, zero}), 28.57, kTolerance);
    EXPECT_NEAR(KitPairContrast({zero, zero}, {{0, 60, 80}, {0, 0, 100}}), 100.0 + 50.0, kTolerance);
}

TEST(KitColourTest, RefereeKitContrastsWithBothTeams) {
    const KitLab white = Kit({255, 255, 255}, {255, 255, 255});
    const KitLab red = Kit({255, 0, 0}, {255, 255, 255});
    std::vector<RefereeKitEntry> entries = {
        Entry(0, false, 0, {250, 250, 250}, {255, 255, 255}),  // like the teams: scores nothing
        Entry(0, false, 3, {0, 0, 0}, {0, 0, 0}),              // black: the clear contrast
        Entry(0, false, 3, {255, 255, 255}, {0, 0, 0}),        // a later entry of number 3: not looked at
        Entry(0, true, 5, {0, 0, 0}, {0, 0, 0}),               // flagged: never chosen
        Entry(0, false, 12, {0, 0, 0}, {0, 0, 0}),             // numbers 10-15 never chosen
        Entry(0, false, 7, {0, 0, 0}, {0, 0, 0}),              // ties keep the lower number
    };
    EXPECT_EQ(ChooseRefereeKit(white, red, entries), 3);
    entries[1] = Entry(0, true, 3, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(ChooseRefereeKit(white, red, entries), 7);
    for (RefereeKitEntry& entry : entries) entry.descriptor |= 8;
    EXPECT_EQ(ChooseRefereeKit(white, red, entries), 0);
    EXPECT_EQ(ChooseRefereeKit(white, white, std::vector<RefereeKitEntry>{Entry(0, false, 4, {255, 255, 255},
                                                                               {255, 255, 255})}),
              0);  // a score of 0 never wins
}

TEST(KitColourTest, ContrastingKitsTakeTheFirstClearPairElseTheBest) {
    const LabColour red = Lab(255, 0, 0);
    const LabColour orange = Lab(255, 100, 0);
    const LabColour blue = Lab(0, 0, 255);
    uint8_t a = 9;
    uint8_t b = 9;
    const std::vector<KitCandidate> reds = {Candidate(1, red)};
    ChooseContrastingKits(reds, std::vector<KitCandidate>{Candidate(0, red), Candidate(2, orange)}, a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);  // 0.54, the best below 20
    ChooseContrastingKits(std::vector<KitCandidate>{Candidate(0, red), Candidate(1, blue)},
                          std::vector<KitCandidate>{Candidate(0, red), Candidate(1, blue), Candidate(2, orange)}, a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);  // the first pair above 20 stops the search
    ChooseContrastingKits(reds, reds, a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    ChooseContrastingKits({}, reds, a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    // Only the first 255 candidates of a list are examined.
    std::vector<KitCandidate> many(300, Candidate(0, red));
    many[280] = Candidate(5, blue);
    ChooseContrastingKits(reds, many, a, b);
    EXPECT_EQ(b, 0);
    many[254] = Candidate(5, blue);
    ChooseContrastingKits(reds, many, a, b);
    EXPECT_EQ(b, 254);
}

class TeamKitTypeTest : public CompetitionFixture {};

TEST_F(TeamKitTypeTest, KitTypeOfTheCurrentCompetitionAndOfTheKeysKind) {
    Build().AddCompetition(17, 9, 1);
    Data().currentFixture.competitionId = 17;
    const TeamKey plain = Club(3001);
    const TeamKey second = Club(0x1000 | 3002);  // key kind 1
    for (const TeamKey key : {plain, second}) {
        TeamRecord* team = Build().AddTeam(key);
        ASSERT_NE(team, nullptr);
        const KitEntry entries[] = {Entry(0, false, 0, {1, 2, 3}, {4, 5, 6}), Entry(1, false, 0, {1, 2, 3}, {4, 5, 6})};
        std::memcpy(team->GetUniformSlots(), entries, sizeof(entries));
    }
    EXPECT_EQ(ChooseTeamKitType(Data(), plain.ToWord()), 0u);
    EXPECT_EQ(ChooseTeamKitType(Data(), second.ToWord()), 1u);  // the kit of the key's kind, number 0
    // The key's kind needs a plain entry of number 0.
    TeamRecord* team = Data().FindTeam(second.ToWord());
    const KitEntry numbered = Entry(1, false, 2, {1, 2, 3}, {4, 5, 6});
    std::memcpy(team->GetUniformSlots() + 8, &numbered, sizeof(numbered));
    EXPECT_EQ(ChooseTeamKitType(Data(), second.ToWord()), 0u);
    // Without a loaded work database the answer is 0.
    EXPECT_EQ(ChooseTeamKitType(second.ToWord()), 0u);
}

}  // namespace
}  // namespace tmpdb::testing
