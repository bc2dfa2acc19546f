// A game data block shared by a test suite, reset before each test, with a sample tier S0 builder over it and the
// game mode the queries read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "gamedb/ops/MatchSlots.h"
#include "gamedb/testsupport/GameDataBuilder.h"
#include "gamedb/work/tests/GameDataSuite.h"
#include "sys/environment/GameEnvironment.h"

namespace tmpdb::testing {

// Game-mode ids of the mode kinds the queries branch on.
inline constexpr int32_t kLeagueMode = 13;         // kind 11, August start
inline constexpr int32_t kClubCareerMode = 14;     // kind 12, August start
inline constexpr int32_t kFebruaryLeagueMode = 34;  // kind 11, February start
inline constexpr int32_t kFebruaryCareerMode = 35;  // kind 12, February start
inline constexpr int32_t kTournamentMode = 9;       // kind 9
inline constexpr int32_t kNoMode = -1;              // no game environment

class CompetitionFixture : public GameDataSuite {
protected:
    void PrepareTest() override { SetGameMode(kLeagueMode); }
    void TearDown() override { SetGameMode(kNoMode); }

    // The game mode the queries read; kNoMode removes the game environment.
    static void SetGameMode(int32_t gameModeId) {
        if (gameModeId == kNoMode) {
            sys::DestroyGameEnvironment();
            return;
        }
        sys::GameEnvironment* environment = sys::GetGameEnvironment();
        if (environment == nullptr) environment = sys::CreateGameEnvironment();
        ASSERT_NE(environment, nullptr);
        environment->gameModeId.store(gameModeId);
    }

    GameDataBuilder Build() { return GameDataBuilder(*data_); }

    // The next channel-2 values of the stored generator, each reduced below its range, without drawing.
    std::vector<uint32_t> Upcoming(std::initializer_list<uint32_t> ranges) {
        math::Random random;
        LoadDatabaseRandom(Data(), random);
        std::vector<uint32_t> values;
        for (const uint32_t n : ranges) {
            values.push_back(static_cast<uint32_t>(random.Next(kDatabaseRandomChannel)) % n);
        }
        return values;
    }

    // A fixture listed on a day: home against away in a competition, with its round code and leg.
    uint16_t Listed(uint32_t day, uint16_t competitionId, TeamKey home, TeamKey away, bool played = false,
                    uint32_t stageKind = kNoRoundCode, int32_t leg = kFixtureSingleMatch) {
        FixtureSpec fixture;
        fixture.competitionId = competitionId;
        fixture.home = home;
        fixture.away = away;
        fixture.day = day;
        fixture.played = played;
        fixture.stageKind = stageKind;
        fixture.leg = leg;
        return Build().AddFixture(fixture);
    }
};

}  // namespace tmpdb::testing
