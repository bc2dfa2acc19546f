// The first user's player lists, the mode event queue lists and the tournament match days of the first user.
#include "gamedb/ops/UserLists.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "gamedb/competition/CompetitionName.h"
#include "gamedb/ops/Calendar.h"
#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionRecords.h"
#include "gamedb/ops/PlayerAvailability.h"
#include "gamedb/work/Counts.h"
#include "ui/text/StringTable.h"

namespace tmpdb {

namespace {

constexpr uint16_t kCompetitionWithoutSuspensions = 46;
constexpr uint16_t kOwnDaysTeamId = 1141;
constexpr uint16_t kQualifierFinals = 56;
constexpr uint16_t kQualifierFinalsWithOption = 74;
constexpr int32_t kAnyLeg = -1;

const TeamRecord* FirstUserTeam(GameData& data) {
    uint32_t key = kInvalidTeamKeyWord;
    data.FindTeamOfUser(key, 0, 0);
    return key != kInvalidTeamKeyWord ? data.FindTeam(key) : nullptr;
}

uint32_t Field(const PlayerRecord& player, uint32_t field) {
    uint32_t value = 0;
    player.GetPackedField(field, value);
    return value;
}

void CollectQueueKinds(GameData& data, PlayerKeyList& out, std::initializer_list<uint32_t> kinds) {
    for (const PlayerBlock::Entry& entry : data.playerBlock.entries) {
        if (std::find(kinds.begin(), kinds.end(), entry.value) != kinds.end()) out.push_back(entry.player);
    }
}

bool ListHasHero(GameData& data, const PlayerKeyList& list, bool heroOnly) {
    if (!heroOnly) return !list.empty();
    const PlayerKey hero = data.randomBlock.modeValues.careerHeroKey;
    return std::find(list.begin(), list.end(), hero) != list.end();
}

// The tournament day table: {day, team region, competition id, stage kind}, in row order.
struct DayRow {
    int16_t day;
    uint8_t region;
    uint16_t competition;
    uint8_t stage;
};
constexpr DayRow kDayRows[] = {
    {1, 3, 38, 0},    {1, 3, 38, 1},
    {21, 3, 38, 2},   {21, 3, 38, 3},   {21, 4, 39, 0},   {21, 4, 39, 1},   {21, 4, 39, 2},
    {41, 3, 38, 4},   {41, 3, 38, 5},
    {61, 3, 38, 6},   {61, 3, 38, 7},   {61, 4, 39, 3},   {61, 4, 39, 4},
    {81, 3, 38, 8},   {81, 3, 38, 9},   {81, 0, 36, 0},   {81, 0, 36, 1},   {81, 2, 37, 0},   {81, 2, 37, 1},
    {81, 1, 40, 0},   {81, 1, 40, 1},
    {101, 3, 38, 10}, {101, 3, 38, 11}, {101, 2, 37, 2},  {101, 2, 37, 3},  {101, 1, 40, 2},  {101, 1, 40, 3},
    {101, 4, 39, 5},  {101, 4, 39, 6},  {101, 4, 39, 7},
    {121, 3, 38, 12}, {121, 3, 38, 13}, {121, 0, 36, 2},  {121, 0, 36, 3},  {121, 2, 37, 4},  {121, 2, 37, 5},
    {121, 1, 40, 4},  {121, 1, 40, 5},
    {141, 3, 38, 14}, {141, 3, 38, 15}, {141, 2, 37, 6},  {141, 2, 37, 7},  {141, 1, 40, 6},  {141, 1, 40, 7},
    {141, 4, 39, 8},  {141, 4, 39, 9},
    {161, 3, 38, 16}, {161, 3, 38, 17}, {161, 0, 36, 4},  {161, 0, 36, 5},  {161, 2, 37, 8},  {161, 2, 37, 9},
    {161, 1, 40, 8},  {161, 1, 40, 9},  {161, 4, 71, 49},
    {200, 3, 72, 49}, {200, 0, 69, 49}, {200, 2, 73, 49}, {200, 1, 70, 49}, {200, 4, 72, 49},
    {289, 0, 56, 0},  {289, 1, 56, 0},  {289, 2, 56, 0},  {289, 3, 56, 0},  {289, 4, 56, 0},
    {295, 0, 34, 0},  {295, 1, 34, 0},  {295, 2, 34, 0},  {295, 3, 34, 0},  {295, 4, 34, 0},
};
static_assert(std::size(kDayRows) == 70);

// Team 1141's own days: {day, competition id, stage kind}.
struct OwnDay {
    int16_t day;
    uint16_t competition;
    uint8_t stage;
};
constexpr OwnDay kOwnDays[] = {{195, 56, 0}, {195, 73, 49}, {289, 56, 1}, {295, 34, 0}};

// Competition Regions whose fixtures are listed without a match-day text.
constexpr int32_t kRegionsWithoutMatchDay[] = {27, 45, 59, 60, 61, 62, 63, 64};

}  // namespace

// ---- the first user's team ----

uint32_t CollectTeamMembers(PlayerKeyList& out, const TeamRecord& team) {
    const uint32_t count = MemberCountOf(team);
    uint32_t appended = 0;
    for (uint32_t m = 0; m < count; ++m) {
        const PlayerKey key = team.GetMember(m);
        if (key == kInvalidPlayerKey) continue;
        out.push_back(key);
        ++appended;
    }
    return appended;
}

void CollectUserNationalPlayers(GameData& data, PlayerKeyList& out) {
    const TeamRecord* team = FirstUserTeam(data);
    if (team == nullptr) return;
    const uint32_t players = PlayerCountOf(data);
    const uint32_t count = MemberCountOf(*team);
    for (uint32_t i = 0; i < players; ++i) {
        const PlayerRecord& player = data.players[i];
        if (player.GetTeamKey(1) == kInvalidTeamKeyWord) continue;
        const PlayerKey key = player.GetKey();
        for (uint32_t m = 0; m < count; ++m) {
            if (team->GetMember(m) == key) out.push_back(key);
        }
    }
}

void CollectUserMembersWithField83(GameData& data, PlayerKeyList& out) {
    const TeamRecord* team = FirstUserTeam(data);
    if (team == nullptr) return;
    const uint32_t count = MemberCountOf(*team);
    for (uint32_t m = 0; m < kTeamMemberCapacity; ++m) {
        const PlayerKey key = m < count ? team->GetMember(m) : kInvalidPlayerKey;
        const PlayerRecord& player = *data.GetPlayer(key.first, key.id);
        if (Field(player, kFieldDaysOut) != 0) out.push_back(player.GetKey());
    }
}

void CollectUserSuspendedMembers(GameData& data, PlayerKeyList& out) {
    const TeamRecord* team = FirstUserTeam(data);
    if (team == nullptr) return;
    const FixtureRecord& today = data.currentFixture;
    if (today.fixtureId == kNoId16 || today.competitionId == kCompetitionWithoutSuspensions) return;
    const uint16_t mainId = GetCompetitionAltId(data, today.competitionId);
    const uint32_t count = MemberCountOf(*team);
    for (uint32_t m = 0; m < count; ++m) {
        const PlayerKey key = team->GetMember(m);
        const PlayerRecord* player = data.FindPlayer(key.first, key.id);
        if (player == nullptr) continue;
        const auto registeredFor = [mainId](const CompetitionSlot& slot) { return slot.competitionId == mainId; };
        const bool registered = std::any_of(std::begin(player->slots), std::end(player->slots), registeredFor);
        if (registered && IsPlayerSuspended(data, key, today.fixtureId)) out.push_back(key);
    }
}

bool HasUserMembersWithField83(GameData& data, bool heroOnly) {
    PlayerKeyList list;
    CollectUserMembersWithField83(data, list);
    return ListHasHero(data, list, heroOnly);
}

bool HasUserSuspendedMembers(GameData& data, bool heroOnly) {
    PlayerKeyList list;
    CollectUserSuspendedMembers(data, list);
    return ListHasHero(data, list, heroOnly);
}

// ---- the mode event queue ----

void CollectModeEventKind3Players(GameData& data, PlayerKeyList& out) { CollectQueueKinds(data, out, {3}); }
void CollectModeEventKind23Players(GameData& data, PlayerKeyList& out) { CollectQueueKinds(data, out, {23}); }
void CollectModeEventKind19Players(GameData& data, PlayerKeyList& out) { CollectQueueKinds(data, out, {19}); }
void CollectModeEventPlayers(GameData& data, PlayerKeyList& out) { CollectQueueKinds(data, out, {0, 22, 24, 25}); }

void CollectModeEventPlayerCategories(GameData& data, PlayerCategoryList& out, bool flag) {
    for (const PlayerBlock::Entry& entry : data.playerBlock.entries) {
        int32_t category = -1;
        if (flag) {
            if (entry.value == 23) category = 3;
        } else {
            switch (entry.value) {
            case 22: category = 1; break;
            case 25: category = 2; break;
            case 24: category = 4; break;
            case 0: category = 0; break;
            default: break;
            }
        }
        if (category >= 0) out.push_back({entry.player, category});
    }
}

bool IsHeroInAwardList(GameData& data, uint16_t kind, int32_t category) {
    const PlayerKey hero = data.randomBlock.modeValues.careerHeroKey;
    if (hero == kInvalidPlayerKey) return false;
    for (const TitleTable::Entry& record : data.titleTable.entries) {
        if (record.id != kind) continue;
        return std::any_of(std::begin(record.items), std::end(record.items), [&](const TitleTable::Item& item) {
            return static_cast<int32_t>(item.value) == category && item.player == hero;
        });
    }
    return false;
}

void CollectNoticeSlots(GameData& data, NoticeList& out) {
    for (const int32_t slot : data.randomBlock.modeValues.noticeSlots) {
        if (slot != 0) out.push_back(slot);
    }
}

// ---- tournament match days ----

void CollectUserFixturesOfDay(GameData& data, int32_t day, CompetitionIdList& out) {
    const TeamRecord* team = FirstUserTeam(data);
    if (team == nullptr) return;
    const uint32_t teamKey = team->GetKeyWord();
    const auto appendOpen = [&](uint16_t competition, int32_t stage) {
        const uint16_t fixture = FindOpenStageFixtureOfTeam(data, competition, stage, kAnyLeg, teamKey);
        if (fixture != kNoId16) out.push_back(fixture);
    };
    if (team->GetTeamId() == kOwnDaysTeamId) {
        for (const OwnDay& row : kOwnDays) {
            if (row.day == day) appendOpen(row.competition, row.stage);
        }
        return;
    }
    const uint32_t region = team->GetRegion();
    const bool option = data.randomBlock.modeValues.tournamentOption == 1;
    for (const DayRow& row : kDayRows) {
        if (row.day != day || row.region != region) continue;
        const uint16_t competition =
            row.competition == kQualifierFinals && option ? kQualifierFinalsWithOption : row.competition;
        appendOpen(competition, row.stage);
    }
}

std::string BuildDayMatchText(GameData& data, int32_t day) {
    CompetitionIdList fixtures;
    CollectUserFixturesOfDay(data, day, fixtures);
    std::string text;
    for (const uint16_t id : fixtures) {
        if (id == kNoId16) continue;
        const FixtureRecord& fixture = *data.GetFixture(id);
        const CompetitionRecord& competition = *data.GetCompetition(fixture.competitionId);
        std::string matchDay;
        const int32_t region = RegionOf(competition);
        if (std::find(std::begin(kRegionsWithoutMatchDay), std::end(kRegionsWithoutMatchDay), region) ==
                std::end(kRegionsWithoutMatchDay) &&
            fixture.value68 != kRoundCodeNone) {
            FormatStringById(matchDay, kMatchDayTextId, static_cast<int32_t>(fixture.value68 + 1));
        }
        text += GetCompetitionName(data, competition, 0);
        text += ' ';
        text += matchDay;
        text += '\n';
    }
    if (text.empty()) text = GetCompetitionName(data, *data.GetCompetition(kTournamentFinalsId), 0);
    return text;
}

}  // namespace tmpdb
