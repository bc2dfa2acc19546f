// Teams of a chosen strength and the switch of a built or imported block to direct indices, for the draw tests.
#include <algorithm>
#include <span>
#include <unordered_map>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/testsupport/GameDataBuilder.h"
#include "gamedb/work/Counts.h"

namespace tmpdb::testing {

namespace {

constexpr uint32_t kRatedPositions[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 1, 6, 9, 12, 4};
constexpr uint32_t kRatedPlayerIdFactor = 100;

}  // namespace

TeamRecord* GameDataBuilder::AddRatedTeam(TeamKey key, uint32_t countryId, uint32_t teamType, uint32_t ability,
                                          uint32_t members) {
    TeamRecord* team = AddTeam(key, countryId, teamType);
    if (team == nullptr) return nullptr;
    for (uint32_t m = 0; m < std::min(members, kTeamMemberCapacity); ++m) {
        const uint32_t playerId = static_cast<uint32_t>(key.second) * kRatedPlayerIdFactor + m + 1;
        const PlayerKey player = AddPlayer(playerId, kRatedPositions[m % std::size(kRatedPositions)], ability);
        AddMember(key, player);
    }
    return data_.FindTeam(key.ToWord());
}

GameDataBuilder& GameDataBuilder::UseDirectIndex() {
    const uint32_t teams = TeamCountOf(data_);
    const uint32_t players = PlayerCountOf(data_);
    // Old key words -> new key words, taken while the sorted lookups still work.
    std::unordered_map<uint32_t, uint32_t> teamKeys;
    for (uint32_t i = 0; i < teams; ++i) {
        teamKeys[data_.teams[i].GetKeyWord()] = TeamKey{static_cast<uint16_t>(i), data_.teams[i].GetTeamId()}.ToWord();
    }
    const auto rekey = [&](TeamKey& key) {
        const auto found = teamKeys.find(key.ToWord());
        if (found != teamKeys.end()) key = TeamKey::FromWord(found->second);
    };
    for (uint32_t i = 0; i < teams; ++i) {
        TeamRecord& team = data_.teams[i];
        for (uint32_t m = 0; m < MemberCountOf(team); ++m) {
            PlayerKey member = team.GetMember(m);
            const PlayerRecord* player = data_.FindPlayerSorted(member.first, member.id);
            if (player != nullptr) member.first = static_cast<uint32_t>(player - data_.players);
            team.SetMember(m, member);
        }
    }
    for (uint32_t j = 0; j < players; ++j) {
        PlayerRecord& player = data_.players[j];
        player.keyFirst = static_cast<uint16_t>(j);
        for (uint32_t link = 0; link < 2; ++link) {
            TeamKey key = TeamKey::FromWord(player.GetTeamKey(link));
            rekey(key);
            player.SetTeamKey(link, key.ToWord());
        }
    }
    for (CompetitionRecord& record : std::span<CompetitionRecord>(data_.competitions, CompetitionCountOf(data_))) {
        for (uint32_t e = 0; e < EntryCountOf(record); ++e) rekey(record.teams.keys[e]);
    }
    for (uint32_t r = 0; r < EntryPositionCountOf(data_); ++r) rekey(data_.entryPositions[r].team);
    for (uint32_t i = 0; i < teams; ++i) {
        TeamRecord& team = data_.teams[i];
        const uint32_t region = FindRegionOfTeam(data_, team.GetKeyWord());
        team.SetKey(TeamKey::FromWord(teamKeys[team.GetKeyWord()]));
        team.SetRegion(region);
    }
    data_.modeDataState = kModeDataInUse;
    return *this;
}

TeamKey GameDataBuilder::KeyOf(uint16_t teamId) const {
    for (uint32_t i = 0; i < TeamCountOf(data_); ++i) {
        if (data_.teams[i].GetTeamId() == teamId) return data_.teams[i].GetKey();
    }
    return kInvalidTeamKey;
}

}  // namespace tmpdb::testing
