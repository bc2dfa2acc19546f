// The game data block: construction and resets, finders and getters, sorted insertion and removal, id helpers.
//
// Sections: record resets | construction and resets | players | teams | competitions, fixtures, standings |
// entries and side lists | id helpers.
#include "gamedb/work/GameData.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "norva/heap/Heap.h"

namespace tmpdb {

namespace {

constexpr uint32_t kIdKindShift = 28;
constexpr uint32_t kIdKindLimit = 0x60000000u;
constexpr uint32_t kIdNumberMask = 0x0FFFFFFFu;
constexpr uint32_t kId16KindShift = 12;
constexpr uint32_t kId16KindLimit = 0x6000u;
constexpr uint16_t kId16NumberMask = 0x0FFF;
constexpr uint32_t kKindsInUse = 6;

constexpr uint32_t kTeamPairValueMask = 0x1FF;
constexpr uint32_t kTeamPairGradeShift = 9;
constexpr uint32_t kTeamPairGradeMask = 0x3;

constexpr uint32_t kRandomSeedWord = 13;
constexpr uint32_t kTeamKindForFilter = 1;

template <class T>
void Zero(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memset(static_cast<void*>(&value), 0, sizeof(T));
}

bool TeamKeyLess(TeamKey a, TeamKey b) { return a.first != b.first ? a.first < b.first : a.second < b.second; }

}  // namespace

// ---- record resets ----

void CompetitionRecord::Reset() {
    Zero(*this);
    id = kNoId16;
}

void FixtureRecord::Reset() {
    Zero(*this);
    competitionId = kNoId16;
    fixtureId = kNoId16;
    byte36 = 15;
    homeTeam = kInvalidTeamKey;
    awayTeam = kInvalidTeamKey;
    value46 = -2;
    player52 = kInvalidPlayerKey;
    player60 = kInvalidPlayerKey;
    value68 = 51;
    kind = -1;
}

void Calendar::Reset() {
    for (CalendarDay& day : days) {
        std::fill(day.fixtureIds, day.fixtureIds + kFixturesPerDay, kNoId16);
        day.count = 0;
    }
    currentDay = 0;
    seasonIndex = 0;
    dayCount = 0;
}

void StandingsRecord::Reset() {
    Zero(*this);
    competitionId = kNoId16;
    value4 = 51;
    for (StandingsRow* table : {tableA, tableB}) {
        for (uint32_t i = 0; i < 32; ++i) {
            table[i].team = kInvalidTeamKey;
            table[i].rank = -1;
        }
    }
}

void SlotTable24::Reset() {
    Zero(*this);
    for (Entry& entry : entries) {
        entry.id = 0xFFFF;
        entry.a = -1;
    }
    tail[0] = -1;
}

void TableGroup::Reset() {
    Zero(*this);
    for (Entry420& entry : entries420) {
        entry.id = -1;
        for (PairSlot& pair : entry.pairs) pair.id = -1;
    }
    for (Entry100& entry : entries100) {
        entry.id = -1;
        entry.teamA = kInvalidTeamKey;
        entry.teamB = kInvalidTeamKey;
    }
    for (Entry36& entry : entries36) {
        entry.id = -1;
        entry.b = -1;
        entry.c = -1;
    }
    market.Reset();
}

void Entries184::Reset() {
    Zero(*this);
    for (Entry& entry : entries) entry.id = 0xFFFF;
}

void ModeValues::Reset() {
    Zero(*this);
    careerLeagueId = kNoId16;
    tournamentId = kNoId16;
    careerHeroKey = kInvalidPlayerKey;
    nationalTeamKey = kInvalidTeamKey;
    std::fill(nationalSquadKeys, nationalSquadKeys + kNationalSquadSize, kInvalidPlayerKey);
}

void RandomBlock::Reset() {
    Zero(*this);
    modeValues.Reset();
    std::fill(random, random + 3, kRandomSeedWord);
    std::fill(teams, teams + 32, kInvalidTeamKey);
    for (auto& row : selections) {
        for (Pair& pair : row) pair.b = -1;
    }
}

void PlayerBlock::Reset() {
    Zero(*this);
    player.Reset();
    std::fill(seasonTeamSlots, seasonTeamSlots + 2, kInvalidTeamKey);
    for (CareerHistoryEntry& entry : careerHistory) entry.team = kInvalidTeamKey;
    for (Entry& entry : entries) {
        entry.value = 39;
        entry.player = kInvalidPlayerKey;
        entry.b = -1;
    }
}

void TitleTable::Reset() {
    for (Entry& entry : entries) {
        entry.id = 0xFFFF;
        entry.padding[0] = entry.padding[1] = 0;
        for (Item& item : entry.items) item = {14, kInvalidPlayerKey, kInvalidTeamKey, 0};
    }
}

void FourEntryTable::Reset() {
    Zero(*this);
    for (Entry& entry : entries) {
        entry.value = 4;
        for (Member& member : entry.members) member.player = kInvalidPlayerKey;
        for (Slot& slot : entry.slots) slot.id = -1;
    }
}

void LargeBlock::Reset() {
    Zero(*this);
    for (Entry& entry : players) entry.player = kInvalidPlayerKey;
}

void AppearanceEntries::Reset() { Zero(*this); }

// ---- construction and resets ----

GameData::GameData() {
    for (PlayerRecord& player : dummyPlayers) player.Reset();
    entryIndex.ClearEntryIndex();
    teamListA.Reset();
    teamListB.Reset();
    slotTable24.Reset();
    fourEntryTable.Reset();
    largeBlock.Reset();
    randomBlock.Reset();
    playerBlock.Reset();
    modeDataState = kModeDataNone;
    Reset();
}

void GameData::ResetModeBlocks() {
    tableGroup.Reset();
    entries184.Reset();
    modeSettings.ResetModeSettings();
    titleTable.Reset();
}

void GameData::Reset() {
    playerCount = teamCount = competitionCount = 0;
    flag = 0;
    standingsCount = 0;
    for (PlayerRecord& player : players) player.Reset();
    for (TeamRecord& team : teams) team.Reset();
    for (CompetitionRecord& competition : competitions) competition.Reset();
    for (FixtureRecord& fixture : fixtures) fixture.Reset();
    currentFixture.Reset();
    calendar.Reset();
    for (StandingsRecord& record : standings) record.Reset();
    ResetModeBlocks();
    randomBlock.Reset();
    playerBlock.Reset();
    nextPlayerIndex = nextTeamIndex = 0;
    Zero(stadiums);
    stadiumCount = 0;
    Zero(stadiumOrder);
    stadiumOrderCount = 0;
    Zero(balls);
    ballCount = 0;
    Zero(ballOrder);
    ballOrderCount = 0;
    Zero(boots);
    bootsCount = 0;
    Zero(bootsOrder);
    bootsOrderCount = 0;
    Zero(countries);
    countryCount = 0;
    Zero(teamPairs);
    teamPairCount = 0;
    Zero(entryPositions);
    entryPositionCount = 0;
    stadiumOrderList.Reset();
    ballKinds.Reset();
    idLists.Reset();
    entryIndex.ResetEntryIndex();
    spareTeam.Reset();
    for (PlayerRecord& player : sparePlayers) player.Reset();
    appearanceEntries.Reset();
    Zero(presetBallIds);
    Zero(countrySide);
}

void GameData::ResetForModeLoad(bool keep) {
    for (PlayerRecord& player : players) player.Reset();
    for (TeamRecord& team : teams) team.Reset();
    for (CompetitionRecord& competition : competitions) competition.Reset();
    playerCount = teamCount = competitionCount = 0;
    for (FixtureRecord& fixture : fixtures) fixture.Reset();
    currentFixture.Reset();
    calendar.Reset();
    for (StandingsRecord& record : standings) record.Reset();
    standingsCount = 0;
    if (!keep) {
        randomBlock.Reset();
        playerBlock.Reset();
    }
    largeBlock.words[0] = largeBlock.words[1] = 0;
    Zero(largeBlock.entries);
    Zero(largeBlock.buffers);
    ResetModeBlocks();
    nextPlayerIndex = nextTeamIndex = 0;
}

void GameData::ResetSchedule() {
    for (FixtureRecord& fixture : fixtures) fixture.Reset();
    currentFixture.Reset();
    calendar.Reset();
    for (StandingsRecord& record : standings) record.Reset();
    standingsCount = 0;
    randomBlock.Reset();
    playerBlock.Reset();
    largeBlock.Reset();
    ResetModeBlocks();
}

void GameData::ClearForReimport() {
    for (PlayerRecord& player : players) player.Reset();
    playerCount = 0;
    idLists.Reset();
    for (TeamRecord& team : teams) team.Reset();
    for (CompetitionRecord& competition : competitions) competition.Reset();
    teamCount = competitionCount = 0;
    entryPositionCount = 0;
    Zero(stadiums);
    stadiumCount = 0;
    Zero(stadiumOrder);
    stadiumOrderCount = 0;
    Zero(balls);
    ballCount = 0;
    Zero(ballOrder);
    ballOrderCount = 0;
    Zero(countries);
    countryCount = 0;
    stadiumOrderList.Reset();
    ballKinds.Reset();
    entryIndex.ResetEntryIndex();
}

GameData* CreateGameData() { return norva::heap::HeapNew<GameData>(kWorkDatabaseHeap); }

void DestroyGameData(GameData* data) { norva::heap::HeapDelete(kWorkDatabaseHeap, data); }

// ---- players ----

uint32_t GameData::LowerBoundPlayer(uint32_t first, uint32_t id) const {
    const uint32_t count = std::min(playerCount, kPlayerCapacity);
    uint32_t low = 0;
    uint32_t high = count;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (PlayerKeyLess(players[middle].keyFirst, players[middle].keyId, first, id)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

PlayerRecord* GameData::FindPlayerSorted(uint32_t first, uint32_t id) {
    // Free records carry the invalid key; it names no player.
    if ((first & 0xFFFFu) == kInvalidPlayerFirst && id == 0) return nullptr;
    const uint32_t position = LowerBoundPlayer(first, id);
    if (position < playerCount && players[position].HasKey(first, id)) return &players[position];
    for (uint32_t i = kPlayerReserveFirst; i < kPlayerCapacity; ++i) {
        if (players[i].HasKey(first, id)) return &players[i];
    }
    return nullptr;
}

PlayerRecord* GameData::FindPlayer(uint32_t first, uint32_t id) {
    if (IsDirectMode()) {
        const uint32_t index = first & 0xFFFFu;
        return index < kPlayerCapacity ? &players[index] : nullptr;
    }
    return FindPlayerSorted(first, id);
}

PlayerRecord* GameData::GetPlayer(uint32_t first, uint32_t id) {
    if (IsDirectMode()) {
        const uint32_t index = first & 0xFFFFu;
        return index < kPlayerCapacity ? &players[index] : &players[0];
    }
    return GetPlayerSorted(first, id);
}

PlayerRecord* GameData::GetPlayerSorted(uint32_t first, uint32_t id) {
    PlayerRecord* record = FindPlayerSorted(first, id);
    return record != nullptr ? record : &dummyPlayers[kDummyPlayerCount - 1];
}

bool GameData::ContainsPlayer(const PlayerKey& key) const {
    for (const PlayerRecord& player : players) {
        if (player.HasKey(key.first, key.id)) return true;
    }
    return false;
}

uint16_t GameData::FindPlayerIndexByPackedId(uint32_t id, uint32_t start) const {
    if (!IsDirectMode()) return 0xFFFF;
    for (uint32_t i = start; i < kPlayerCapacity; ++i) {
        if (players[i].keyId == id) return players[i].keyFirst;
    }
    return 0xFFFF;
}

void GameData::InsertPlayer(const PlayerRecord& record) {
    if (playerCount >= kMaxSortedPlayers) return;
    const uint32_t position = LowerBoundPlayer(record.keyFirst, record.keyId);
    if (position < playerCount && players[position].HasKey(record.keyFirst, record.keyId)) {
        players[position] = record;
        return;
    }
    if (IsDirectMode() && position != playerCount) return;
    std::memmove(static_cast<void*>(&players[position + 1]), &players[position],
                 (playerCount - position) * sizeof(PlayerRecord));
    players[position] = record;
    ++playerCount;
}

void GameData::RemovePlayer(uint32_t first, uint32_t id) {
    if (IsDirectMode()) return;
    PlayerRecord* record = FindPlayerSorted(first, id);
    if (record == nullptr) return;
    const uint32_t index = static_cast<uint32_t>(record - players);
    if (index >= playerCount) {
        // Only a reserve record holds the key: reserves never move, and the sorted part keeps its count.
        record->Reset();
        return;
    }
    const uint32_t newCount = playerCount - 1;
    std::memmove(static_cast<void*>(&players[index]), &players[index + 1], (newCount - index) * sizeof(PlayerRecord));
    players[newCount].Reset();
    playerCount = newCount;
}

// ---- teams ----

uint32_t GameData::LowerBoundTeam(TeamKey key) const {
    const uint32_t count = std::min(teamCount, kTeamRecordCapacity);
    uint32_t low = 0;
    uint32_t high = count;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (TeamKeyLess(teams[middle].GetKey(), key)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

TeamRecord* GameData::FindTeamSorted(uint32_t teamKey) {
    if (teamKey == kInvalidTeamKeyWord) return nullptr;  // free records carry it
    const TeamKey key = TeamKey::FromWord(teamKey);
    const uint32_t position = LowerBoundTeam(key);
    if (position < teamCount && teams[position].GetKey() == key) return &teams[position];
    TeamRecord* found = nullptr;
    for (uint32_t i = kTeamReserveFirst; i < kTeamRecordCapacity; ++i) {
        if (teams[i].GetKey() == key) found = &teams[i];
    }
    return found;
}

TeamRecord* GameData::FindTeam(uint32_t teamKey) {
    if (IsDirectMode()) {
        if (teamKey == kInvalidTeamKeyWord) return nullptr;
        const uint32_t index = TeamKey::FromWord(teamKey).first;
        return index < kTeamRecordCapacity ? &teams[index] : nullptr;
    }
    return FindTeamSorted(teamKey);
}

TeamRecord* GameData::GetTeam(uint32_t teamKey) {
    if (IsDirectMode()) {
        const uint32_t index = TeamKey::FromWord(teamKey).first;
        return index < kTeamRecordCapacity ? &teams[index] : &teams[0];
    }
    TeamRecord* team = FindTeamSorted(teamKey);
    return team != nullptr ? team : &teams[0];
}

TeamRecord* GameData::AddTeam(uint32_t teamKey) {
    if (teamKey == kInvalidTeamKeyWord) return nullptr;
    const TeamKey key = TeamKey::FromWord(teamKey);
    const uint32_t position = LowerBoundTeam(key);
    if (position < teamCount && teams[position].GetKey() == key) return &teams[position];
    if (teamCount >= kTeamReserveFirst) return nullptr;
    std::memmove(static_cast<void*>(&teams[position + 1]), &teams[position], (teamCount - position) * sizeof(TeamRecord));
    ++teamCount;
    teams[position].Reset();
    teams[position].SetKey(key);
    return &teams[position];
}

void GameData::FindTeamOfUser(uint32_t& outKey, uint32_t userSlot, uint32_t filter) const {
    outKey = kInvalidTeamKeyWord;
    if (userSlot == kNoUserSlot) return;
    const uint32_t count = std::min(teamCount, kTeamRecordCapacity);
    for (uint32_t i = 0; i < count; ++i) {
        const TeamRecord& team = teams[i];
        const uint32_t key = team.GetKeyWord();
        if (key == kInvalidTeamKeyWord || team.GetUserSlot() != userSlot) continue;
        if (filter == 1 && team.GetTeamKind() != kTeamKindForFilter) continue;
        outKey = key;
        return;
    }
}

bool GameData::FindTeamPair(uint16_t teamA, uint16_t teamB, uint32_t& pairValue, uint32_t& grade) const {
    const uint32_t a = ClearIdFlags(teamA);
    const uint32_t b = ClearIdFlags(teamB);
    const uint32_t count = std::min(teamPairCount, kTeamPairCapacity);
    const auto lookup = [&](uint32_t wanted) -> const TeamPairEntry* {
        const TeamPairEntry* end = teamPairs + count;
        const TeamPairEntry* found = std::lower_bound(teamPairs, end, wanted, [](const TeamPairEntry& entry, uint32_t key) {
            return ((static_cast<uint32_t>(entry.teamA) << 16) | entry.teamB) < key;
        });
        if (found == end || ((static_cast<uint32_t>(found->teamA) << 16) | found->teamB) != wanted) return nullptr;
        return found;
    };
    const TeamPairEntry* entry = lookup((a << 16) | b);
    if (entry == nullptr) entry = lookup((b << 16) | a);
    if (entry == nullptr) return false;
    pairValue = entry->word & kTeamPairValueMask;
    grade = (entry->word >> kTeamPairGradeShift) & kTeamPairGradeMask;
    return true;
}

bool DerbyEntry::Get(uint32_t field, int32_t& out) const {
    switch (field) {
        case 0: out = static_cast<int32_t>(word & kTeamPairValueMask); return true;
        case 1: out = static_cast<int16_t>(teamA); return true;
        case 2: out = static_cast<int16_t>(teamB); return true;
        case 3: out = static_cast<int32_t>((word >> kTeamPairGradeShift) & kTeamPairGradeMask); return true;
        default: return false;
    }
}

void DerbyEntry::Set(const void* masterRecord, uint32_t kind) {
    uint16_t a = 0, b = 0, id = 0, level = 0;
    switch (kind) {
        case 0: {
            uint16_t halves[3];
            std::memcpy(halves, masterRecord, sizeof(halves));
            a = halves[0];
            b = halves[1];
            id = static_cast<uint16_t>(halves[2] & 0x3FFu);
            level = static_cast<uint16_t>((halves[2] >> 10) & 0xFu);
            break;
        }
        case 1: break;
        case 2:
            a = b = 0xFFFF;
            id = 511;
            level = 3;
            break;
        default: id = 1; break;
    }
    teamA = a;
    teamB = b;
    const uint32_t fields = kTeamPairValueMask | (kTeamPairGradeMask << kTeamPairGradeShift);
    word = (word & ~fields) | (id & kTeamPairValueMask) | ((level & kTeamPairGradeMask) << kTeamPairGradeShift);
}

bool GameData::FindTeamPairByKeys(uint32_t teamKeyA, uint32_t teamKeyB, uint32_t& pairValue, uint32_t& grade) const {
    return FindTeamPair(TeamKey::FromWord(teamKeyA).second, TeamKey::FromWord(teamKeyB).second, pairValue, grade);
}

// ---- competitions, fixtures, standings ----

CompetitionRecord* GameData::FindCompetition(uint16_t id) {
    if (IsDirectMode()) {
        for (CompetitionRecord& competition : competitions) {
            if (competition.id == id) return &competition;
        }
        return nullptr;
    }
    const uint32_t count = std::min(competitionCount, kCompetitionCapacity);
    CompetitionRecord* end = competitions + count;
    CompetitionRecord* found = std::lower_bound(competitions, end, id,
                                                [](const CompetitionRecord& record, uint16_t key) { return record.id < key; });
    return found != end && found->id == id ? found : nullptr;
}

CompetitionRecord* GameData::GetCompetition(uint16_t id) {
    CompetitionRecord* competition = FindCompetition(id);
    return competition != nullptr ? competition : &competitions[0];
}

FixtureRecord* GameData::FindFixture(uint16_t id) {
    for (FixtureRecord& fixture : fixtures) {
        if (fixture.fixtureId == id) return &fixture;
    }
    return nullptr;
}

FixtureRecord* GameData::GetFixture(uint16_t id) {
    FixtureRecord* fixture = FindFixture(id);
    return fixture != nullptr ? fixture : &fixtures[0];
}

StandingsRecord* GameData::FindStandings(uint16_t id) {
    for (StandingsRecord& record : standings) {
        if (record.competitionId == id) return &record;
    }
    return nullptr;
}

StandingsRecord* GameData::GetStandings(uint16_t id) {
    StandingsRecord* record = FindStandings(id);
    return record != nullptr ? record : &standings[0];
}

FixtureRecord* GameData::AllocateFixture() {
    for (uint32_t i = 0; i < kFixtureCapacity; ++i) {
        if (fixtures[i].fixtureId == kNoId16) {
            fixtures[i].fixtureId = static_cast<uint16_t>(i);
            return &fixtures[i];
        }
    }
    return nullptr;
}

StandingsRecord* GameData::AllocateStandings(uint16_t competitionId) {
    if (standingsCount >= kStandingsCapacity) return nullptr;
    for (StandingsRecord& record : standings) {
        if (record.competitionId == kNoId16) {
            record.competitionId = competitionId;
            ++standingsCount;
            return &record;
        }
    }
    return nullptr;
}

void GameData::Recount() {
    playerCount = 0;
    for (const PlayerRecord& player : players) {
        if (!(player.keyFirst == kInvalidPlayerFirst && player.keyId == 0)) ++playerCount;
    }
    teamCount = 0;
    for (const TeamRecord& team : teams) {
        if (team.GetKeyWord() != kInvalidTeamKeyWord) ++teamCount;
    }
    competitionCount = 0;
    for (const CompetitionRecord& competition : competitions) {
        if (competition.id != kNoId16) ++competitionCount;
    }
}

void GameData::ResetStandings() {
    for (StandingsRecord& record : standings) record.Reset();
    standingsCount = 0;
}

// ---- entries and side lists ----

StadiumEntry* GameData::FindStadium(uint16_t id) {
    StadiumEntry* end = stadiums + std::min(stadiumCount, kStadiumCapacity);
    StadiumEntry* found =
        std::lower_bound(stadiums, end, id, [](const StadiumEntry& entry, uint16_t key) { return entry.id < key; });
    return found != end && found->id == id ? found : nullptr;
}

BallEntry* GameData::FindBall(uint16_t id) {
    BallEntry* end = balls + std::min(ballCount, kBallCapacity);
    BallEntry* found = std::lower_bound(balls, end, id, [](const BallEntry& entry, uint16_t key) { return entry.id < key; });
    return found != end && found->id == id ? found : nullptr;
}

StadiumEntry* GameData::GetStadiumEntry(uint32_t index) { return &stadiums[index < kStadiumCapacity ? index : 0]; }
BallEntry* GameData::GetBallEntry(uint32_t index) { return &balls[index < kBallCapacity ? index : 0]; }
BootsEntry* GameData::GetBootsEntry(uint32_t index) { return &boots[index < kBootsCapacity ? index : 0]; }

CountryEntry* GameData::GetCountryByIndex(uint32_t index) {
    return &countries[index < std::min(countryCount, kCountryCapacity) ? index : 0];
}

CountryEntry* GameData::GetCountry(uint32_t countryId) {
    const uint32_t id = countryId & kCountryIdMask;
    CountryEntry* end = countries + std::min(countryCount, kCountryCapacity);
    CountryEntry* found = std::lower_bound(countries, end, id,
                                           [](const CountryEntry& entry, uint32_t key) { return entry.GetCountryId() < key; });
    return found != end && found->GetCountryId() == id ? found : &countries[0];
}

uint16_t GameData::GetStadiumOrder(uint32_t n) const {
    return n < std::min(stadiumOrderCount, kStadiumCapacity) ? stadiumOrder[n] : 0;
}

uint16_t GameData::GetBootsOrder(uint32_t n) const { return n < std::min(bootsOrderCount, kBootsCapacity) ? bootsOrder[n] : 0; }

void GameData::SetStadiumOrder(uint32_t n, uint16_t value) {
    if (n < kStadiumCapacity) stadiumOrder[n] = value;
}

void GameData::SetBallOrder(uint32_t n, uint16_t value) {
    if (n < kBallCapacity) ballOrder[n] = value;
}

void GameData::SetBootsOrder(uint32_t n, uint16_t value) {
    if (n < kBootsCapacity) bootsOrder[n] = value;
}

void GameData::CollectBallsOfKind(uint32_t kind, IdVector& out) {
    std::vector<std::pair<uint32_t, uint32_t>, norva::heap::HeapStlAllocator<std::pair<uint32_t, uint32_t>, norva::heap::kHeapStrings>>
        found;  // {field 4, ball id}
    const uint32_t count = std::min(ballKinds.count, kBallKindCapacity);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ballKinds.entries[i];
        if (((entry >> 16) & 0x3Fu) != kind) continue;
        const uint16_t id = static_cast<uint16_t>(entry);
        if (BallEntry* ball = FindBall(id)) {
            uint32_t value = 0;
            ball->GetEntryField(4, value);
            found.emplace_back(value, id);
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out.clear();
    for (const auto& pair : found) out.push_back(pair.second);
}

void GameData::CollectStadiumsOfGroup(uint32_t group, IdVector& out) {
    std::vector<std::pair<uint32_t, uint32_t>, norva::heap::HeapStlAllocator<std::pair<uint32_t, uint32_t>, norva::heap::kHeapStrings>>
        found;  // {order, stadium id}
    const uint32_t count = std::min(stadiumOrderList.count, kStadiumOrderCapacity);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = stadiumOrderList.entries[i];
        if (((entry >> 6) & 0xFu) != group) continue;
        found.emplace_back((entry >> 10) & 0x7Fu, entry & 0x3Fu);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out.clear();
    for (const auto& pair : found) {
        if (FindStadium(static_cast<uint16_t>(pair.second)) != nullptr) out.push_back(pair.second);
    }
}

// ---- id helpers ----

uint32_t ClearIdKind(uint32_t id) { return id & kIdNumberMask; }
void ClearIdKind(uint32_t id, uint32_t& out) { out = ClearIdKind(id); }
uint32_t GetIdKind(uint32_t id) { return id < kIdKindLimit ? id >> kIdKindShift : 0; }
uint32_t GetIdKind2(uint32_t id) { return GetIdKind(id); }
uint32_t GetIdKind2(uint32_t id, uint32_t) { return GetIdKind(id); }
bool IsIdOfKind(uint32_t id, uint32_t kind) { return GetIdKind(id) == kind; }
bool IsKindOfId(uint32_t kind, uint32_t id) { return GetIdKind(id) == kind; }
uint16_t ClearIdFlags(uint16_t id16) { return static_cast<uint16_t>(id16 & kId16NumberMask); }
uint32_t GetIdKind16(uint16_t id16) { return id16 < kId16KindLimit ? static_cast<uint32_t>(id16) >> kId16KindShift : 0; }

uint32_t MakeId(uint32_t number, uint32_t kind) {
    return ((kind < kKindsInUse ? kind : 0) << kIdKindShift) | (number & kIdNumberMask);
}
void MakeId(uint32_t number, uint32_t kind, uint32_t& out) { out = MakeId(number, kind); }

uint16_t MakeId16(uint32_t number, uint32_t kind) {
    return static_cast<uint16_t>((number & kId16NumberMask) | ((kind < kKindsInUse ? kind : 0) << kId16KindShift));
}

void MakePlayerKey(PlayerKey& out, uint32_t first, uint32_t number) { out = {first, ClearIdKind(number)}; }
void MakePlayerKey(PlayerKey& out, uint32_t first, uint32_t number, uint32_t kind) { out = {first, MakeId(number, kind)}; }

}  // namespace tmpdb
