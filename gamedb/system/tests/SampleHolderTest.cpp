// The holder over the sample master database of the built data folder, through the real database operations:
// the load states to loaded, a name reload after a language change, a login reload, and a match between two
// sample teams that moves the blocks aside and brings them back byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gamedb/appearance/AppearanceData.h"
#include "gamedb/ops/Operations.h"
#include "gamedb/system/MatchTeamData.h"
#include "gamedb/system/SystemData.h"
#include "gamedb/work/WorkDatabase.h"
#include "norva/heap/tests/HeapTestEnvironment.h"
#include "platform/file/File.h"
#include "sys/services/DataFileService.h"
#include "sys/services/Language.h"

namespace tmpdb {
namespace {

[[maybe_unused]] ::testing::Environment* const gHeaps =
    ::testing::AddGlobalTestEnvironment(new norva::heap::testing::HeapEnvironment);

constexpr uint32_t kTeamA = 0x00010000;
// The sample's size: four authored teams of 22, 62 generated clubs of 23 and 49 national teams of 23, seven of
// which call their players up from the clubs.
constexpr uint32_t kSampleTeams = 66 + 49;
constexpr uint32_t kSamplePlayers = 88 + 62 * 23 + 42 * 23;
constexpr uint32_t kTeamB = 0x00020000;
constexpr int32_t kLanguageEng = 0;
constexpr int32_t kLanguageJpn = 5;

int gListenerCalls = 0;
void CountListener(WorkDatabase&) { ++gListenerCalls; }

class SampleHolder : public ::testing::Test {
protected:
    void SetUp() override {
        gListenerCalls = 0;
        sys::SetTextLanguage(kLanguageEng, true);
        pf::SetFolder(pf::Folder::kAssetRoot, QUORVEX_TEST_DATA_DIR);
        ASSERT_TRUE(sys::DataFileService::Create(sys::kDataFileArchiveCount, sys::kDataFileLoaderCount));
        SetDatabaseOperations(&kDatabaseOperations);
        SetPerTeamTablesReset(ResetPerTeamTables);
        holder_ = CreateWorkDatabase();
        ASSERT_NE(holder_, nullptr);
        holder_->AddLoadListener(CountListener);
    }
    void TearDown() override {
        DestroyWorkDatabase();
        SetPerTeamTablesReset(nullptr);
        SetDatabaseOperations(nullptr);
        sys::DataFileService::Destroy();
        pf::ResetFolderTable();
        sys::SetTextLanguage(kLanguageEng, true);
    }

    // Steps once per millisecond until loaded; the states seen after each step, empty on time-out.
    std::vector<uint32_t> StepUntilLoaded() {
        std::vector<uint32_t> states;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            holder_->UpdateLoad();
            states.push_back(holder_->GetLoadState());
            if (holder_->IsLoaded()) return states;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {};
    }

    WorkDatabase* holder_ = nullptr;
};

TEST_F(SampleHolder, TheSampleLoadsAndReloadsItsNamesAndItsLoginData) {
    ASSERT_TRUE(holder_->StartLoad());
    const std::vector<uint32_t> states = StepUntilLoaded();
    ASSERT_FALSE(states.empty()) << "the sample never loaded";
    EXPECT_GE(states.size(), 2u);
    for (size_t i = 0; i + 1 < states.size(); ++i) EXPECT_EQ(states[i], kLoadImporting) << i;
    EXPECT_EQ(gListenerCalls, 1);
    GameData* data = holder_->GetGameData();
    EXPECT_EQ(data->teamCount, kSampleTeams);
    EXPECT_EQ(data->playerCount, kSamplePlayers);
    // An authored player (the generated ones carry Japanese names as well).
    const PlayerRecord* authored = data->FindPlayer(0, 10001);
    ASSERT_NE(authored, nullptr);
    const std::string englishName = authored->name;
    ASSERT_FALSE(englishName.empty());

    // The authored players have no Japanese names: after the change they fall back to the "Dummy" form.
    sys::SetTextLanguage(kLanguageJpn, true);
    ASSERT_TRUE(holder_->RequestNameReload());
    ASSERT_FALSE(StepUntilLoaded().empty());
    authored = data->FindPlayer(0, 10001);
    ASSERT_NE(authored, nullptr);
    EXPECT_EQ(std::string(authored->name).rfind("Dummy", 0), 0u) << authored->name;
    EXPECT_EQ(data->playerCount, kSamplePlayers);
    sys::SetTextLanguage(kLanguageEng, true);
    ASSERT_TRUE(holder_->RequestNameReload());
    ASSERT_FALSE(StepUntilLoaded().empty());
    EXPECT_EQ(data->FindPlayer(0, 10001)->name, englishName);
    EXPECT_EQ(gListenerCalls, 1);

    data->AddTeam(0x00330000);  // a mode's team: the login reload imports afresh
    ASSERT_EQ(data->teamCount, kSampleTeams + 1);
    ASSERT_TRUE(holder_->RequestLoginReload());
    const std::vector<uint32_t> reload = StepUntilLoaded();
    ASSERT_FALSE(reload.empty());
    EXPECT_EQ(reload.front(), kLoadLoginReload);
    EXPECT_EQ(data->teamCount, kSampleTeams);
    EXPECT_EQ(data->playerCount, kSamplePlayers);
    EXPECT_EQ(gListenerCalls, 2);
}

TEST_F(SampleHolder, AMatchBetweenTwoSampleTeamsMovesTheBlocksAsideAndBack) {
    ASSERT_TRUE(holder_->StartLoad());
    ASSERT_FALSE(StepUntilLoaded().empty());
    GameData* data = holder_->GetGameData();
    data->currentFixture.homeTeam = TeamKey::FromWord(kTeamA);
    data->currentFixture.awayTeam = TeamKey::FromWord(kTeamB);
    const TeamRecord* teamA = data->FindTeam(kTeamA);
    const TeamRecord* teamB = data->FindTeam(kTeamB);
    ASSERT_TRUE(teamA != nullptr && teamB != nullptr);
    const std::vector<uint8_t> gameBytes(reinterpret_cast<const uint8_t*>(data),
                                         reinterpret_cast<const uint8_t*>(data) + sizeof(GameData));
    const auto* appearance = reinterpret_cast<const uint8_t*>(holder_->GetAppearanceData());
    const std::vector<uint8_t> appearanceBytes(appearance, appearance + sizeof(AppearanceData));

    ASSERT_TRUE(holder_->EnterMode(kModeMatch));
    const MatchTeamData* match = holder_->GetMatchTeamData();
    ASSERT_NE(match, nullptr);
    for (uint32_t side = 0; side < 2; ++side) {
        const TeamRecord* team = side == 0 ? teamA : teamB;
        EXPECT_STREQ(match->GetTeamName(side), team->GetName());
        const uint32_t members = team->GetMemberCount();
        EXPECT_EQ(members, 22u);
        for (uint32_t slot = 0; slot < 32; ++slot) {
            const PlayerKey key = team->GetMember(slot);
            EXPECT_EQ(match->GetMemberNumber(side, slot), slot < members ? team->GetMemberNumber(slot) : 0u) << slot;
            if (slot < members) {
                EXPECT_EQ(match->GetMember(side, slot).keyId, key.id) << side << " " << slot;
                EXPECT_STREQ(match->GetMemberName(side, slot), data->FindPlayer(key.first, key.id)->name);
            }
        }
        uint32_t colour = 0;
        ASSERT_TRUE(team->GetTeamColor(0, colour));
        EXPECT_EQ(match->GetTeamColour(side, 0), colour);
    }
    EXPECT_EQ(match->GetCompetitionKind(), 0xFFFFu);  // a friendly: no competition

    EXPECT_EQ(StepUntilLoaded().size(), 3u);
    EXPECT_EQ(holder_->GetGameData(), nullptr);
    EXPECT_EQ(holder_->GetAppearanceData(), nullptr);
    EXPECT_EQ(holder_->GetMatchTeamData(), match);

    ASSERT_TRUE(holder_->LeaveMode(kModeMatch));
    EXPECT_EQ(StepUntilLoaded().size(), 3u);
    ASSERT_NE(holder_->GetGameData(), nullptr);
    ASSERT_NE(holder_->GetAppearanceData(), nullptr);
    EXPECT_EQ(std::memcmp(holder_->GetGameData(), gameBytes.data(), gameBytes.size()), 0);
    EXPECT_EQ(std::memcmp(holder_->GetAppearanceData(), appearanceBytes.data(), appearanceBytes.size()), 0);
    EXPECT_EQ(holder_->GetMatchTeamData(), nullptr);
}

}  // namespace
}  // namespace tmpdb
