// Shared pieces of the club career economy tests: the club career game mode, clubs of rated players, the user's
// club, and the membership invariant every transfer keeps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "gamedb/ops/CareerFields.h"
#include "gamedb/ops/CareerValuation.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/ops/tests/CompetitionFixture.h"
#include "gamedb/work/CareerRecords.h"
#include "gamedb/work/Counts.h"
#include "ui/text/tests/FormatRecorder.h"

namespace tmpdb::testing {

inline constexpr int32_t kPlayerCareerGameMode = 15;  // kind 13
inline constexpr int32_t kCupGameMode = 11;           // kind 8
// Mode-event days of the club career (game mode 14): events 7, 14, 15 and 33.
inline constexpr uint16_t kDay7 = 155;
inline constexpr uint16_t kDay14 = 159;
inline constexpr uint16_t kDay15 = 359;
inline constexpr uint16_t kDay33 = 364;

// The eleven positions of a 4-4-2 formation.
inline constexpr uint32_t kFormation442[] = {0, 1, 2, 2, 3, 5, 6, 7, 8, 10, 11};

class EconomyFixture : public CompetitionFixture {
protected:
    void SetUp() override {
        CompetitionFixture::SetUp();
        SetGameMode(kClubCareerMode);
        Build().SetCalendar(0, 365);
        // The block's reset keeps the ranking tables and the title records; each test starts without them.
        Data().teamListA.Reset();
        Data().teamListB.Reset();
        Data().fourEntryTable.Reset();
    }

    // A club of `members` players (ids club id x 100 + 1 ...) at the given ability, with a 4-4-2 formation.
    TeamRecord& AddClub(uint16_t id, uint32_t members = 20, uint32_t ability = 70, uint32_t countryId = 1) {
        TeamRecord* team = Build().AddRatedTeam(Club(id), countryId, 0, ability, members);
        EXPECT_NE(team, nullptr);
        Build().SetFormation(Club(id), {0, 1, 2, 2, 3, 5, 6, 7, 8, 10, 11});
        return *Data().FindTeam(Club(id).ToWord());
    }
    // The user's club (user slot 0).
    TeamRecord& AddUserClub(uint16_t id, uint32_t members = 20, uint32_t ability = 70) {
        TeamRecord& team = AddClub(id, members, ability);
        Build().SetUserTeam(Club(id), 0);
        return team;
    }
    // A player without a club.
    PlayerKey AddFreePlayer(uint32_t id, uint32_t position = 6, uint32_t ability = 70) {
        return Build().AddPlayer(id, position, ability);
    }
    PlayerKey MemberOf(uint16_t clubId, uint32_t n) { return Data().FindTeam(Club(clubId).ToWord())->GetMember(n); }
    PlayerRecord& Record(const PlayerKey& key) { return *Data().FindPlayer(key.first, key.id); }

    // Every player's club key names a team that lists him exactly once, and no other club lists him; every listed
    // club member has that club as his club key. Returns the first breach, or an empty string.
    std::string MembershipBreach() {
        const uint32_t teams = TeamCountOf(Data());
        const uint32_t players = PlayerCountOf(Data());
        for (uint32_t p = 0; p < players; ++p) {
            const PlayerRecord& player = Data().players[p];
            const PlayerKey key = player.GetKey();
            if (key == kInvalidPlayerKey) continue;
            const uint32_t club = player.GetTeamKey(0);
            for (uint32_t t = 0; t < teams; ++t) {
                const TeamRecord& team = Data().teams[t];
                if (team.GetTeamKind() != 0) continue;
                uint32_t listed = 0;
                for (uint32_t m = 0; m < MemberCountOf(team); ++m) listed += team.GetMember(m) == key ? 1 : 0;
                const bool own = team.GetKeyWord() == club;
                if (own && listed != 1) return "player " + std::to_string(key.id) + " listed " + std::to_string(listed) + " times by his club";
                if (!own && listed != 0) return "player " + std::to_string(key.id) + " listed by another club";
            }
            if (club != kInvalidTeamKeyWord && Data().FindTeam(club) == nullptr) {
                return "player " + std::to_string(key.id) + " names a missing club";
            }
        }
        return {};
    }

    menucomponent::testing::ScopedFormatRecorder recorder_;
};

// "#id(args)" as the recorder renders a text.
inline std::string Rendered(uint32_t id, const std::string& arguments = "") {
    return "#" + std::to_string(id) + "(" + arguments + ")";
}

}  // namespace tmpdb::testing
