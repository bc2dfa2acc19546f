// Players and squads for the line-up and match-day tests, written straight into a game data block.
#include "gamedb/testsupport/GameDataBuilder.h"

#include "gamedb/work/Counts.h"

namespace tmpdb::testing {

namespace {

constexpr uint32_t kFirstAbilityField = 14;
constexpr uint32_t kLastAbilityField = 35;
constexpr uint32_t kSmallAbilityField = 29;  // a 3-bit field among the abilities
constexpr uint32_t kSmallAbilityValue = 5;
constexpr uint32_t kAptitude = 2;
constexpr uint32_t kTestAge = 25;

}  // namespace

PlayerKey GameDataBuilder::AddPlayer(uint32_t playerId, uint32_t position, uint32_t ability, uint32_t aptitudeMask,
                                     uint32_t condition, uint32_t fitness) {
    if (data_.playerCount >= kMaxSortedPlayers) return kInvalidPlayerKey;
    PlayerRecord record;
    record.Reset();
    record.SetKey({0, playerId});
    record.SetTeamKey(0, kInvalidTeamKeyWord);  // no club and no national team until AddMember
    record.SetTeamKey(1, kInvalidTeamKeyWord);
    record.SetPackedField(kFieldPosition, position);
    for (uint32_t p = 0; p < kPositionCount; ++p) {
        if (p == position || (aptitudeMask & (1u << p)) != 0) record.SetPackedField(PositionFieldIdOf(p), kAptitude);
    }
    for (uint32_t field = kFirstAbilityField; field <= kLastAbilityField; ++field) {
        record.SetPackedField(field, field == kSmallAbilityField ? kSmallAbilityValue : ability);
    }
    record.SetPackedField(kFieldAge, kTestAge);
    record.SetPackedField(kFieldCondition, condition);
    record.SetPackedField(kFieldMatchFitness, fitness);
    data_.InsertPlayer(record);
    return record.GetKey();
}

GameDataBuilder& GameDataBuilder::AddMember(TeamKey teamKey, PlayerKey player) {
    TeamRecord* team = data_.FindTeam(teamKey.ToWord());
    if (team == nullptr) return *this;
    const uint32_t count = MemberCountOf(*team);
    if (count >= kTeamMemberCapacity) return *this;
    team->SetMember(count, player);
    team->SetMemberCount(count + 1);
    if (PlayerRecord* record = data_.FindPlayer(player.first, player.id)) {
        record->SetTeamKey(team->GetTeamKind() == 1 ? 1 : 0, teamKey.ToWord());
    }
    return *this;
}

GameDataBuilder& GameDataBuilder::SetFormation(TeamKey teamKey, std::initializer_list<uint32_t> positions) {
    TeamRecord* team = data_.FindTeam(teamKey.ToWord());
    if (team == nullptr) return *this;
    uint32_t slot = 0;
    for (const uint32_t position : positions) {
        if (slot >= kFormationSlotCount) break;
        team->SetFormationSlot(0, slot, position);
        team->SetFormationCoordinates(0, slot, 0, 0);
        ++slot;
    }
    return *this;
}

GameDataBuilder& GameDataBuilder::SetMemberOrder(TeamKey teamKey, std::initializer_list<int32_t> order) {
    TeamRecord* team = data_.FindTeam(teamKey.ToWord());
    if (team == nullptr) return *this;
    uint32_t k = 0;
    for (const int32_t member : order) {
        if (k >= kTeamMemberCapacity) break;
        team->WriteWord(kTeamMemberOrderOffset + 4 * k++, static_cast<uint32_t>(member));
    }
    for (; k < kTeamMemberCapacity; ++k) team->WriteWord(kTeamMemberOrderOffset + 4 * k, 255);
    return *this;
}

int32_t GameDataBuilder::MemberOrderAt(const TeamRecord& team, uint32_t k) {
    return k < kTeamMemberCapacity ? static_cast<int32_t>(team.ReadWord(kTeamMemberOrderOffset + 4 * k)) : -1;
}

}  // namespace tmpdb::testing
