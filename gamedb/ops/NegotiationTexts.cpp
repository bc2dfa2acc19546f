// Negotiation screen player texts.
#include "gamedb/ops/NegotiationTexts.h"

#include <cstring>
#include <iterator>

#include "gamedb/competition/CompetitionName.h"
#include "gamedb/ops/CareerFields.h"
#include "gamedb/ops/CareerGrowth.h"
#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/TeamQueries.h"
#include "gamedb/work/CareerRecords.h"
#include "ui/text/StringTable.h"

namespace tmpdb {

namespace {

struct ReputationStep {
    uint32_t above;
    uint32_t text;
};
constexpr ReputationStep kReputationSteps[] = {
    {1300, 0x1150096}, {1000, 0x1150097}, {800, 0x1150098}, {600, 0x1150099},
    {400, 0x115009A},  {300, 0x115009B},  {200, 0x115009C},
};
constexpr uint32_t kLowReputationText = 0x115009D;
constexpr uint32_t kYoungPlayerText = 0x115009E;
constexpr uint32_t kAdultAge = 21;

constexpr uint32_t kTitleHonourText = 0x11701B5;
constexpr uint32_t kSpecialTitleNames[kSpecialTitleCount] = {0x2810058, 0x3A20030, 0x3A20060, 0x3A20061};
constexpr uint32_t kGroupHonourTexts[4] = {0x11701B7, 0x11701B8, 0x11701B9, 0x11701BA};
constexpr uint32_t kHonourGroups = 4;
constexpr int32_t kLastListCategory = 13;
constexpr int32_t kLeagueStageKind = 5;
constexpr uint16_t kAlternateLeague = 60;
constexpr uint32_t kAlternateLeagueName = 0x4060003;
constexpr uint32_t kAlternateTitleName = 0x281005E;
constexpr uint32_t kAlternateChampionName = 0x1900AE;
constexpr int32_t kFreeAgentMode = 35;

constexpr uint32_t kNationalTeamText = 0x11500AE;
constexpr uint32_t kCalledUpText = 0x11500A4;
constexpr uint32_t kSaleText = 0x1150242;
constexpr uint32_t kLoanOutText = 0x1150243;
constexpr uint32_t kPreviousClubText = 0x1150244;
constexpr uint32_t kLoanFromText = 0x1150245;
constexpr int32_t kSlotConcluded = 7;

constexpr uint32_t kGrowthTexts[9] = {0x1F0037, 0x1150034, 0x115023E, 0x115023F, 0x1150240,
                                      0x115008E, 0x1150241, 0x115008B, 0x1150075};
constexpr uint32_t kOtherGrowthText = 0x1150039;
constexpr uint32_t kGrowthShortTexts[9] = {0x1F0037, 0x1D0221, 0x1D0221, 0x1D0221, 0x1D0221,
                                           0x1D0222, 0x1D0222, 0x1D0223, 0x1D0223};
constexpr uint32_t kOtherGrowthShortText = 0x1D0222;

std::string Text(uint32_t id) {
    std::string text;
    FormatStringById(text, id);
    return text;
}

std::string TextWith(uint32_t id, const std::string& argument) {
    std::string text;
    FormatStringById(text, id, argument);
    return text;
}

std::string TeamName(GameData& data, TeamKey team) {
    if (team == kInvalidTeamKey) return {};
    const TeamRecord* record = data.FindTeam(team.ToWord());
    return record != nullptr ? std::string(record->GetName(), strnlen(record->GetName(), kTeamNameBytes)) : std::string();
}

std::string CompetitionNameOf(GameData& data, uint16_t id) {
    return GetCompetitionName(data, *data.GetCompetition(id), 0);
}

bool IsListedInGroup(const TitleTable::Entry& record, uint32_t group, bool leagueType, const PlayerKey& player) {
    switch (group) {
    case 0: return leagueType && IsListedInAwardCategory(record, 0, player);
    case 1: return IsListedInAwardCategory(record, 1, player);
    case 2: return IsListedInAwardCategory(record, 2, player);
    default:
        if (!leagueType) return false;
        for (int32_t category = 3; category <= kLastListCategory; ++category) {
            if (IsListedInAwardCategory(record, category, player)) return true;
        }
        return false;
    }
}

}  // namespace

std::string GetReputationText(GameData& data, const PlayerKey& key) {
    const PlayerRecord* player = FindPlayerOf(data, key);
    if (player == nullptr) return {};
    if (player->GetPlayerAge() < kAdultAge) return Text(kYoungPlayerText);
    const uint32_t reputation = GetReputation(*player);
    for (const ReputationStep& step : kReputationSteps) {
        if (reputation > step.above) return Text(step.text);
    }
    return Text(kLowReputationText);
}

std::string GetHonoursText(GameData& data, const PlayerKey& key) {
    if (modeenv::GameModeId() == kFreeAgentMode) return GetHonoursTextMode35(data, key);
    if (key == kInvalidPlayerKey) return {};
    for (uint32_t kind = 0; kind < kSpecialTitleCount; ++kind) {
        if (GetSpecialTitleWinner(GetSpecialTitleRecord(data, static_cast<int32_t>(kind))) == key) {
            return TextWith(kTitleHonourText, Text(kSpecialTitleNames[kind]));
        }
    }
    uint16_t leagueHonour[kHonourGroups] = {kNoId16, kNoId16, kNoId16, kNoId16};
    uint16_t otherHonour[kHonourGroups] = {kNoId16, kNoId16, kNoId16, kNoId16};
    bool locked[kHonourGroups] = {};
    for (const TitleTable::Entry& record : data.titleTable.entries) {
        const uint16_t id = record.id;
        const bool leagueType = IsLeagueTypeCompetition(data, id);
        const CompetitionRecord& competition = *data.GetCompetition(id);
        for (uint32_t group = 0; group < kHonourGroups; ++group) {
            if (!IsListedInGroup(record, group, leagueType, key)) continue;
            if (!IsLeagueRegion(static_cast<int32_t>(competition.kind))) {
                otherHonour[group] = id;
            } else if (!locked[group]) {
                leagueHonour[group] = id;
                locked[group] = competition.decisionRule == kLeagueStageKind;
            }
        }
    }
    const auto honour = [&](uint32_t group, uint16_t id) {
        return TextWith(kGroupHonourTexts[group], CompetitionNameOf(data, id));
    };
    if (leagueHonour[0] != kNoId16) return honour(0, leagueHonour[0]);
    if (otherHonour[0] != kNoId16) return honour(0, otherHonour[0]);
    for (uint32_t group = 1; group < kHonourGroups; ++group) {
        if (leagueHonour[group] != kNoId16) return honour(group, leagueHonour[group]);
    }
    for (uint32_t group = 1; group < kHonourGroups; ++group) {
        if (otherHonour[group] != kNoId16) return honour(group, otherHonour[group]);
    }
    return {};
}

std::string GetHonoursTextMode35(GameData& data, const PlayerKey& key) {
    if (key == kInvalidPlayerKey) return {};
    const PlayerKey winner = GetSpecialTitleWinner(GetSpecialTitleRecord(data, 3));
    bool honourA = false;
    bool honourB = false;
    const bool leagueRegion = IsLeagueRegion(static_cast<int32_t>(data.GetCompetition(kAlternateLeague)->kind));
    for (const TitleTable::Entry& record : data.titleTable.entries) {
        if (record.id != kAlternateLeague || !leagueRegion) continue;
        honourA = honourA || IsListedInAwardCategory(record, 1, key);
        for (int32_t category = 3; category <= kLastListCategory; ++category) {
            honourB = honourB || IsListedInAwardCategory(record, category, key);
        }
    }
    const std::string league = Text(kAlternateLeagueName);
    if (key == winner) return TextWith(kTitleHonourText, league + " " + Text(kAlternateTitleName));
    if (honourA) return TextWith(kTitleHonourText, league + " " + Text(kAlternateChampionName));
    if (honourB) return TextWith(kGroupHonourTexts[3], league);
    return {};
}

std::string GetNationalTeamText(GameData& data, const PlayerKey& key) {
    const PlayerRecord* player = FindPlayerOf(data, key);
    if (player == nullptr) return {};
    const TeamKey national = TeamKey::FromWord(player->GetTeamKey(1));
    if (!(national == kInvalidTeamKey)) return TextWith(kNationalTeamText, TeamName(data, national));
    if (GetTransferStateValue(*player) != 0) {
        const uint32_t team = FindNationalTeamOfCountry(data, GetPlayerNationality(*player));
        if (team != kInvalidTeamKeyWord) return TextWith(kCalledUpText, TeamName(data, TeamKey::FromWord(team)));
    }
    return {};
}

std::string GetClubStatusText(GameData& data, const PlayerKey& key) {
    const PlayerRecord* player = FindPlayerOf(data, key);
    if (player == nullptr) return {};
    const uint32_t club = player->GetTeamKey(0);
    if (club != kInvalidTeamKeyWord && club == GetFirstUserTeam(data)) {
        const NegotiationSlot* slot = FindNegotiationSlot(data, key);
        if (slot != nullptr && slot->state == kSlotConcluded && (slot->dealKind == 1 || slot->dealKind == 2)) {
            return TextWith(slot->dealKind == 1 ? kSaleText : kLoanOutText, TeamName(data, slot->buyingClub));
        }
    }
    if (GetTransferState(*player) != kStateContracted) return {};
    const TeamKey loanOrigin = GetLoanOriginTeam(*player);
    if (!(loanOrigin == kInvalidTeamKey)) return TextWith(kLoanFromText, TeamName(data, loanOrigin));
    const TeamKey previous = GetPreviousTeam(*player);
    if (!(previous == kInvalidTeamKey)) return TextWith(kPreviousClubText, TeamName(data, previous));
    return {};
}

std::string GetGrowthStageText(GameData& data, const PlayerKey& key) {
    const uint32_t stage = GetGrowthStage(data, key);
    return Text(stage < std::size(kGrowthTexts) ? kGrowthTexts[stage] : kOtherGrowthText);
}

std::string GetGrowthStageShortText(GameData& data, const PlayerKey& key) {
    const uint32_t stage = GetGrowthStage(data, key);
    return Text(stage < std::size(kGrowthShortTexts) ? kGrowthShortTexts[stage] : kOtherGrowthShortText);
}

std::string BuildNegotiationPlayerText(GameData& data, const PlayerKey& key, int32_t selector) {
    if (key == kInvalidPlayerKey) return kNoPlayerText;
    const std::string line1 = GetReputationText(data, key);
    std::string line2 = GetHonoursText(data, key);
    if (line2.empty()) line2 = GetNationalTeamText(data, key);
    std::string line3 = GetClubStatusText(data, key);
    if (line3.empty()) line3 = GetGrowthStageText(data, key);
    switch (selector) {
    case 1: return line1;
    case 2: return line2;
    case 3: return line3;
    default: return line1 + "\n" + line2 + "\n" + line3;
    }
}

}  // namespace tmpdb
