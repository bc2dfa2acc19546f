// Test fixtures over a game data block: one block a suite shares and resets before each test, or one block a test.
#pragma once

#include <gtest/gtest.h>

#include "gamedb/work/GameData.h"
#include "norva/heap/tests/HeapTestEnvironment.h"

namespace tmpdb::testing {

// The block lives on the work-database heap, so every program using these fixtures runs inside the heap system.
[[maybe_unused]] inline ::testing::Environment* const gGameDataHeapEnvironment =
    ::testing::AddGlobalTestEnvironment(new norva::heap::testing::HeapEnvironment);

// One block per suite, made once (the block is large) and reset before each test; PrepareTest adds what a suite's
// tests start from.
class GameDataSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { data_ = CreateGameData(); }
    static void TearDownTestSuite() {
        DestroyGameData(data_);
        data_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(data_, nullptr);
        data_->Reset();
        data_->modeDataState = kModeDataNone;  // Reset keeps the mode-data state
        PrepareTest();
    }
    // Runs after the reset, only when the block exists.
    virtual void PrepareTest() {}

    GameData& Data() { return *data_; }

    static inline GameData* data_ = nullptr;
};

// A block made for each test and destroyed after it, for tests that read the block as constructed.
class FreshGameData : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = CreateGameData();
        ASSERT_NE(data_, nullptr);
    }
    void TearDown() override { DestroyGameData(data_); }

    GameData* data_ = nullptr;
};

}  // namespace tmpdb::testing
