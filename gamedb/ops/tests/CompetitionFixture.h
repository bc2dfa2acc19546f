// A game data block shared by a test suite, reset before each test, with a sample tier S0 builder over it and the
// game mode the queries read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "gamedb/testsupport/GameDataBuilder.h"
#include "gamedb/work/GameData.h"
#include "norva/heap/tests/HeapTestEnvironment.h"
#include "sys/environment/GameEnvironment.h"

namespace tmpdb::testing {

// Game-mode ids of the mode kinds the queries branch on.
inline constexpr int32_t kLeagueMode = 13;         // kind 11, August start
inline constexpr int32_t kClubCareerMode = 14;     // kind 12, August start
inline constexpr int32_t kFebruaryLeagueMode = 34;  // kind 11, February start
inline constexpr int32_t kFebruaryCareerMode = 35;  // kind 12, February start
inline constexpr int32_t kTournamentMode = 9;       // kind 9
inline constexpr int32_t kNoMode = -1;              // no game environment

[[maybe_unused]] inline ::testing::Environment* const gCompetitionHeapEnvironment =
    ::testing::AddGlobalTestEnvironment(new norva::heap::testing::HeapEnvironment);

class CompetitionFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { data_ = CreateGameData(); }
    static void TearDownTestSuite() {
        DestroyGameData(data_);
        data_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(data_, nullptr);
        data_->Reset();
        data_->modeDataState = kModeDataNone;
        SetGameMode(kLeagueMode);
    }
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

    GameData& Data() { return *data_; }
    GameDataBuilder Build() { return GameDataBuilder(*data_); }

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

    static inline GameData* data_ = nullptr;
};

}  // namespace tmpdb::testing
