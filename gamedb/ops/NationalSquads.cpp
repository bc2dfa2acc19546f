// National-team competitions and squads.
#include "gamedb/ops/NationalSquads.h"

#include <algorithm>
#include <unordered_set>

#include "gamedb/ops/Calendar.h"
#include "gamedb/ops/Formation.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/ModeEvents.h"
#include "gamedb/ops/NationalSquadsImpl.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/ops/RecordFields.h"
#include "gamedb/ops/Transfers.h"

namespace tmpdb {

namespace {

constexpr uint32_t kBaseIdMask = 0x0FFFFFFFu;
constexpr uint32_t kVariantBit = 1u << 18;
constexpr uint32_t kPositionGroups = 4;
constexpr uint16_t kEveryNationsCup = 56;
constexpr uint16_t kPhaseOneCompetition = 34;
constexpr uint16_t kUserPhaseOneCompetition = 35;
constexpr uint16_t kPhaseThreeCompetitions[] = {41, 43, 44, 46};
constexpr uint16_t kPhaseFourCompetitions[] = {36, 37, 38, 39, 40};
constexpr int32_t kFreeAgentMode = 35;
// Cleared in the second counter word of a new member's slot; bits 0-2 and 12-31 are kept.
constexpr uint32_t kClearedCardBits =
    kCardLimit.Mask() | kCardLimitSet.Mask() | kCardFlag8.Mask() | kSuspensionCount.Mask();

using KeySet = std::unordered_set<PlayerKey, impl::PlayerKeyHash, std::equal_to<PlayerKey>,
                                  norva::heap::HeapStlAllocator<PlayerKey, norva::heap::kHeapStrings>>;
using IdSet = std::unordered_set<uint32_t, std::hash<uint32_t>, std::equal_to<uint32_t>,
                                 norva::heap::HeapStlAllocator<uint32_t, norva::heap::kHeapStrings>>;

uint32_t PositionGroup(uint32_t position) {
    if (position == 0) return 0;
    if (position <= 3) return 1;
    if (position <= 8) return 2;
    if (position <= 12) return 3;
    return kPositionGroups;
}

bool HasEntrant(const CompetitionRecord& record, uint32_t teamKey) {
    const uint32_t entries = EntryCountOf(record);
    for (uint32_t i = 0; i < entries; ++i) {
        if (record.teams.keys[i].ToWord() == teamKey) return true;
    }
    return false;
}

// The record of a national competition, or null when the data lack it. The getter would read the first record
// instead, and register the player for a competition that is not his.
const CompetitionRecord* NationalCompetition(GameData& data, uint16_t id) {
    const CompetitionRecord* record = data.FindCompetition(id);
    return record != nullptr && record->id != kNoId16 ? record : nullptr;
}

// The id of the first of the competitions whose record exists and lists the team; 0xFFFF when none.
template <size_t N>
uint16_t FirstEnteredOf(GameData& data, const uint16_t (&ids)[N], uint32_t teamKey) {
    for (const uint16_t id : ids) {
        const CompetitionRecord* record = NationalCompetition(data, id);
        if (record != nullptr && HasEntrant(*record, teamKey)) return record->id;
    }
    return kNoId16;
}

uint32_t TodaysEvent(GameData& data) { return GetModeEventOfDay(data, data.calendar.currentDay); }

// A free slot (id 0xFFFF) takes the competition; null when every slot is taken.
CompetitionSlot* RegisterInFreeSlot(PlayerRecord& player, uint16_t competitionId) {
    CompetitionSlot* slot = FindPlayerCompetitionSlot(player, kNoCompetition);
    if (slot != nullptr) slot->competitionId = competitionId;
    return slot;
}

}  // namespace

uint32_t SquadDedupeId(const PlayerKey& player, bool keepVariants) {
    const uint32_t id = player.id & kBaseIdMask;
    return keepVariants ? id : id & ~kVariantBit;
}

void CollectNationalSquadCandidates(GameData& data, PlayerKeyList& out, uint16_t nationality,
                                    std::span<const PlayerKey> fixed, bool keepVariants) {
    impl::CollectNationalSquadCandidatesWith<KeySet, IdSet>(data, out, nationality, fixed, keepVariants);
}

void GroupSquadByPosition(GameData& data, PlayerKeyList& players, GroupSizeList& sizes) {
    PlayerKeyList groups[kPositionGroups];
    for (const PlayerKey& key : players) {
        const uint32_t group = PositionGroup(data.GetPlayer(key.first, key.id)->GetPlayerPosition());
        if (group < kPositionGroups) groups[group].push_back(key);
    }
    players.clear();
    for (PlayerKeyList& group : groups) {
        std::stable_sort(group.begin(), group.end(), [&](const PlayerKey& a, const PlayerKey& b) {
            return CompareMemberShirtNumbers(data, a, b);
        });
        players.insert(players.end(), group.begin(), group.end());
        sizes.push_back(static_cast<uint8_t>(group.size()));
    }
}

void CollectNationalTeamCompetitions(GameData& data, const PlayerRecord& player, CompetitionIdList32& out) {
    const uint32_t team = player.GetTeamKey(1);
    if (team == kInvalidTeamKeyWord) return;
    out.push_back(kEveryNationsCup);
    const auto appendEntered = [&](std::span<const uint16_t> ids) {
        for (const uint16_t id : ids) {
            const CompetitionRecord* record = NationalCompetition(data, id);
            if (record != nullptr && HasEntrant(*record, team)) out.push_back(record->id);
        }
    };
    switch (GetSeasonPhase(data.calendar.seasonIndex)) {
    case 1: out.push_back(kPhaseOneCompetition); break;
    case 3: appendEntered(kPhaseThreeCompetitions); break;
    case 4: appendEntered(kPhaseFourCompetitions); break;
    default: break;
    }
}

uint16_t GetNationalTeamCompetitionOfToday(GameData& data, const PlayerRecord& player) {
    const uint32_t team = player.GetTeamKey(1);
    switch (TodaysEvent(data)) {
    case 24: return kEveryNationsCup;
    case 26: return kPhaseOneCompetition;
    case 28: return FirstEnteredOf(data, kPhaseThreeCompetitions, team);
    case 30: return FirstEnteredOf(data, kPhaseFourCompetitions, team);
    default: return kNoId16;
    }
}

uint16_t GetUserNationalCompetitionOfToday(GameData& data) {
    const uint32_t team = data.randomBlock.modeValues.nationalTeamKey.ToWord();
    const TeamRecord* record = team != kInvalidTeamKeyWord ? data.FindTeam(team) : nullptr;
    const int32_t region = record != nullptr ? static_cast<int32_t>(record->GetRegion()) : -1;
    switch (TodaysEvent(data)) {
    case 24: return kEveryNationsCup;
    case 26: return kUserPhaseOneCompetition;
    case 28:
        switch (region) {
        case 0: return 42;
        case 1: return 46;
        case 2:
        case 3: return 43;
        case 4: return 45;
        default: return kNoId16;
        }
    case 30:
        switch (region) {
        case 0: return 36;
        case 1: return 40;
        case 2: return 37;
        case 3: return 38;
        case 4: return 39;
        default: return kNoId16;
        }
    default: return kNoId16;
    }
}

void ReplaceNationalTeamMember(GameData& data, const PlayerKey& outgoing, const PlayerKey& incoming) {
    ModeValues& mode = data.randomBlock.modeValues;
    const uint32_t teamKey = mode.nationalTeamKey.ToWord();
    TeamRecord* team = teamKey != kInvalidTeamKeyWord ? data.FindTeam(teamKey) : nullptr;
    if (team == nullptr) return;
    RemoveTeamMember(data, *team, outgoing, false);
    AddTeamMember(data, *team, incoming, ChooseShirtNumber(data, incoming, teamKey), false);

    PlayerRecord* out = outgoing == kInvalidPlayerKey ? nullptr : data.FindPlayer(outgoing.first, outgoing.id);
    if (out == nullptr) return;
    out->SetTeamKey(1, kInvalidTeamKeyWord);
    PlayerRecord* in = incoming == kInvalidPlayerKey ? nullptr : data.FindPlayer(incoming.first, incoming.id);
    if (in == nullptr) return;
    in->SetTeamKey(1, teamKey);

    if (modeenv::GameModeId() == kFreeAgentMode) {
        CompetitionIdList32 competitions;
        CollectNationalTeamCompetitions(data, *in, competitions);
        for (const uint32_t id : competitions) {
            const uint16_t competition = static_cast<uint16_t>(id);
            if (FindPlayerCompetitionSlot(*in, competition) != nullptr) continue;
            RegisterInFreeSlot(*in, competition);
            ResetPlayerCardLimit(data, incoming, competition);
        }
    } else {
        const uint16_t competition = GetNationalTeamCompetitionOfToday(data, *in);
        if (competition != kNoId16) {
            CompetitionSlot* slot = FindPlayerCompetitionSlot(*in, competition);
            if (slot == nullptr) slot = RegisterInFreeSlot(*in, competition);
            if (slot != nullptr) {
                WriteSlotWord(*slot, kSlotStatisticsOffset, 0);
                WriteSlotWord(*slot, kSlotFirstCounterOffset, 0);
                WriteSlotWord(*slot, kSlotSecondCounterOffset,
                              ReadSlotWord(*slot, kSlotSecondCounterOffset) & ~kClearedCardBits);
            }
        }
    }

    for (PlayerKey& key : mode.nationalSquadKeys) {
        if (key == outgoing) {
            key = kInvalidPlayerKey;
            break;
        }
    }
    for (PlayerKey& key : mode.nationalSquadKeys) {
        if (key == kInvalidPlayerKey) {
            key = incoming;
            break;
        }
    }
}

}  // namespace tmpdb
