// The template player for a new single-player career player.
#include "gamedb/ops/NewPlayerTemplate.h"

#include <algorithm>
#include <initializer_list>

#include "gamedb/ops/MatchSlots.h"
#include "gamedb/ops/OpsLists.h"
#include "gamedb/ops/PlayerFields.h"
#include "gamedb/ops/Rating.h"
#include "gamedb/work/Counts.h"

namespace tmpdb {

namespace {

constexpr uint32_t kFieldCreationValue = 51;
constexpr uint32_t kAgeSpread = 3;
constexpr uint32_t kPoolRegions[] = {22, 51};
constexpr uint32_t kPoolPlayerGroups = 4;

struct Candidate {
    PlayerKey key;
    uint8_t rating;
};

// The position group of position 0-12 (keeper, defence, midfield, attack); -1 accepts every position.
int32_t GroupOf(int32_t position) {
    if (position == 0) return 0;
    if (position >= 1 && position <= 3) return 1;
    if (position >= 4 && position <= 8) return 2;
    if (position >= 9 && position <= 12) return 3;
    return -1;
}

uint32_t Field(const PlayerRecord& player, uint32_t field) {
    uint32_t value = 0;
    player.GetPackedField(field, value);
    return value;
}

uint8_t Overall(const PlayerRecord& player) { return RatePlayer(player, kRegisteredPosition, kNormalCondition); }

PlayerKeyList BuildPool(GameData& data) {
    PlayerKeyList pool;
    for (const uint32_t region : kPoolRegions) {
        const uint32_t count = RegionListCountOf(data.entryIndex, region);
        for (uint32_t i = 0; i < count; ++i) {
            const TeamRecord* team = data.FindTeam(TeamKey{0, data.entryIndex.GetEntry(region, i)}.ToWord());
            if (team == nullptr) continue;
            const uint32_t members = MemberCountOf(*team);
            for (uint32_t m = 0; m < members; ++m) {
                if (!(team->GetMember(m) == kInvalidPlayerKey)) pool.push_back(team->GetMember(m));
            }
        }
    }
    for (uint32_t group = 0; group < kPoolPlayerGroups; ++group) {
        const uint32_t count = data.idLists.GetListCount(group);
        for (uint32_t i = 0; i < count; ++i) pool.push_back({0, data.idLists.GetListValue(group, i)});
    }
    return pool;
}

}  // namespace

void ChooseNationalNewPlayerTemplate(GameData& data, PlayerKey& out) {
    const NewPlayerChoices& choices = data.randomBlock.newPlayer;
    const int32_t group = GroupOf(choices.position);
    const uint8_t age = data.playerBlock.player.GetPlayerAge();
    // In 8 bits, as the creation screens count: below 3 the lower bound wraps and nobody qualifies.
    const uint8_t youngest = static_cast<uint8_t>(age - kAgeSpread);
    const uint8_t oldest = static_cast<uint8_t>(age + kAgeSpread);
    PlayerKeyList candidates;
    const uint32_t players = PlayerCountOf(data);
    for (uint32_t i = 0; i < players; ++i) {
        const PlayerRecord& player = data.players[i];
        if (player.GetKey() == kInvalidPlayerKey || GetPlayerNationality(player) != choices.nationality) continue;
        if (group >= 0 && GroupOf(static_cast<int32_t>(player.GetPlayerPosition())) != group) continue;
        const uint8_t playerAge = player.GetPlayerAge();
        if (playerAge < youngest || playerAge > oldest) continue;
        candidates.push_back(player.GetKey());
    }
    if (candidates.empty()) {
        ChooseNewPlayerTemplate(data, out);
        return;
    }
    out = candidates[DrawDatabasePercent(data, static_cast<uint32_t>(candidates.size()))];
}

void ChooseNewPlayerTemplate(GameData& data, PlayerKey& out) {
    const NewPlayerChoices& choices = data.randomBlock.newPlayer;
    const uint32_t position = static_cast<uint32_t>(choices.position);
    const PlayerKeyList pool = BuildPool(data);
    std::vector<Candidate, norva::heap::HeapStlAllocator<Candidate, norva::heap::kHeapStrings>> kept;
    const auto pass = [&](auto&& wanted) {
        for (const PlayerKey& key : pool) {
            const PlayerRecord* player = data.FindPlayer(key.first, key.id);
            if (player != nullptr && wanted(*player)) kept.push_back({key, Overall(*player)});
        }
    };
    bool exactPass = true;
    pass([&](const PlayerRecord& player) {
        const uint8_t rating = Overall(player);
        return player.GetPlayerPosition() == position &&
               static_cast<int32_t>(Field(player, kFieldCreationValue)) == choices.field51 && rating >= 66 &&
               rating <= 68;
    });
    if (kept.empty()) {
        pass([&](const PlayerRecord& player) {
            const uint8_t rating = Overall(player);
            return player.GetPlayerPosition() == position && rating >= 63 && rating <= 72;
        });
    }
    if (kept.empty()) {
        exactPass = false;
        pass([&](const PlayerRecord& player) { return Field(player, PositionFieldIdOf(position)) != 0; });
    }
    out = kInvalidPlayerKey;
    if (kept.size() == 1 && exactPass) {
        out = kept[0].key;
    } else if (!kept.empty()) {
        // The lowest rated, then the highest player id: the same answer on every machine.
        const auto better = [](const Candidate& a, const Candidate& b) {
            return a.rating != b.rating ? a.rating < b.rating : a.key.id > b.key.id;
        };
        out = std::min_element(kept.begin(), kept.end(), better)->key;
    }
    if (out == kInvalidPlayerKey && !pool.empty()) out = pool.front();
}

}  // namespace tmpdb
