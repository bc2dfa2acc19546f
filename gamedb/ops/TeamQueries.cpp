// Team, user-team and mode queries over the work database's records.
#include "gamedb/ops/TeamQueries.h"

#include <algorithm>
#include <iterator>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/Progress.h"
#include "gamedb/ops/RecordFields.h"
#include "gamedb/work/Counts.h"
#include "sys/services/Language.h"

namespace tmpdb {

namespace {

constexpr uint32_t kTeamKindClub = 0;
constexpr uint32_t kTeamKindNational = 1;
constexpr uint32_t kNoTeamFilter = 0;
constexpr uint32_t kFirstUserSlot = 0;
constexpr uint32_t kUserSlotEntryCount = 4;
constexpr uint32_t kHeroOfferAccepted = 4;
constexpr uint32_t kListedForTransfer = 3;
constexpr uint32_t kListedForLoan = 4;
constexpr uint32_t kIdKindMask = 0x0FFFFFFF;
constexpr uint32_t kIdBit18 = 1u << 18;
constexpr uint32_t kTeamIdFlags = 0xF000;
constexpr uint8_t kBenchSizeMask = 0x3F;
constexpr uint32_t kUserSlotWordShift = 7;

// SumTeamSeasonRecord skips the stages of these main competitions.
constexpr uint16_t kGroupStageOfClubCup = 9;
constexpr uint16_t kGroupStageOfWorldCup = 77;

// careerHistory's packed counts.
constexpr WordField kHistoryCountA = {0, 12};
constexpr WordField kHistoryCountB = {12, 12};
constexpr WordField kHistoryScore = {24, 8};
constexpr WordField kHistoryCountC = {0, 10};
constexpr uint32_t kHistoryValueB = 0;
constexpr uint32_t kHistoryValueC = 1;
constexpr uint32_t kHistoryValueA = 4;
constexpr uint32_t kHistoryValueScore = 5;

struct RegionClass {
    uint8_t region;
    uint8_t value;
};

// The league format of a team's region, searched in this order.
constexpr RegionClass kLeagueFormatRows[] = {
    {7, 0},  {8, 0},  {9, 0},  {10, 0}, {11, 0}, {12, 0}, {13, 1}, {14, 1}, {15, 1}, {16, 0}, {17, 1},
    {18, 2}, {22, 5}, {48, 0}, {50, 0}, {52, 1}, {49, 2}, {54, 4}, {39, 3}, {40, 3}, {41, 3},
};

constexpr RegionClass kRegionClassRows[] = {
    {0, 2},  {7, 2},  {8, 2},  {9, 2},  {10, 2}, {11, 2}, {12, 2}, {16, 2}, {48, 2}, {1, 3},  {54, 3},
    {2, 5},  {3, 5},  {13, 5}, {14, 5}, {15, 5}, {17, 5}, {52, 5}, {4, 1},  {18, 1}, {49, 1},
};
// A team of this region plays in the career's league: the league's first entrant gives the class.
constexpr uint32_t kCareerLeagueRegion = 22;

constexpr uint32_t kListedSpecialPlayers[] = {11090, 16832, 16400, 61298, 16741, 16405,
                                              16089, 16104, 3458,  16629, 16608, 16737};

struct ModeVariant {
    int32_t gameModeId;
    uint32_t variant;
};
constexpr ModeVariant kExhibitionVariants[] = {
    {6, 0},  {7, 0},  {16, 1}, {18, 1}, {17, 2}, {19, 2}, {26, 3}, {27, 3},
    {61, 3}, {62, 3}, {32, 4}, {33, 4}, {37, 5}, {38, 5},
};
constexpr uint32_t kOtherExhibitionVariant = 6;

constexpr int32_t kSpeechLanguageOrder[] = {5, 0, 1, 2, 4, 3, 11, 10, 16, 13, 19, 20, 21};
constexpr uint32_t kUnlistedSpeechLanguage = 0xFFFFFFFFu;

bool IsMember(const TeamRecord& team, const PlayerKey& player) {
    const uint32_t count = MemberCountOf(team);
    for (uint32_t n = 0; n < count; ++n) {
        if (team.GetMember(n) == player) return true;
    }
    return false;
}

// A season team slot that holds a team other than the first user's.
bool IsOtherSeasonTeam(const GameData& data, uint32_t slot) {
    const TeamKey key = data.playerBlock.seasonTeamSlots[slot];
    return key != kInvalidTeamKey && key.ToWord() != GetFirstUserTeam(data);
}

const PlayerRecord* FindHero(GameData& data) {
    const PlayerKey hero = data.randomBlock.modeValues.careerHeroKey;
    return data.FindPlayer(hero.first, hero.id);
}

bool RegionListHolds(const GameData& data, uint32_t region, uint16_t teamId) {
    const uint32_t count = RegionListCountOf(data.entryIndex, region);
    const uint16_t* ids = data.entryIndex.entries[region];
    return std::find(ids, ids + count, teamId) != ids + count;
}

uint32_t LookUpRegionClass(uint32_t region) {
    for (const RegionClass& row : kRegionClassRows) {
        if (row.region == region) return row.value;
    }
    return kDefaultRegionClass;
}

uint32_t SpeechLanguageIndexOf(int32_t languageId) {
    const int32_t* begin = std::begin(kSpeechLanguageOrder);
    const int32_t* found = std::find(begin, std::end(kSpeechLanguageOrder), languageId);
    return found != std::end(kSpeechLanguageOrder) ? static_cast<uint32_t>(found - begin) : kUnlistedSpeechLanguage;
}

}  // namespace

// ---- the user's team and players ----

uint32_t GetFirstUserTeam(const GameData& data) {
    uint32_t key = kInvalidTeamKeyWord;
    data.FindTeamOfUser(key, kFirstUserSlot, kNoTeamFilter);
    return key;
}

bool IsPlayerInUserTeam(GameData& data, const PlayerKey& player) {
    const uint32_t userTeam = GetFirstUserTeam(data);
    if (userTeam == kInvalidTeamKeyWord) return false;
    const TeamRecord* team = data.FindTeam(userTeam);
    return team != nullptr && IsMember(*team, player);
}

bool IsUserSlotPlayerOwn(GameData& data, uint32_t userSlot) {
    const PlayerBlock::UserSlotEntry* entries = data.playerBlock.userSlotEntries;
    const PlayerBlock::UserSlotEntry* entry = &entries[0];
    if (userSlot < kUserSlotEntryCount) {
        for (uint32_t i = 0; i < kUserSlotEntryCount; ++i) {
            if (entries[i].userSlot == static_cast<int32_t>(userSlot)) {
                entry = &entries[i];
                break;
            }
        }
    }
    switch (modeenv::ModeKind()) {
        case modeenv::kKindClubCareer: return IsPlayerInUserTeam(data, entry->player);
        case modeenv::kKindPlayerCareer: return entry->player == data.randomBlock.modeValues.careerHeroKey;
        default: return false;
    }
}

bool IsSeasonTeamAOther(const GameData& data) { return IsOtherSeasonTeam(data, 0); }
bool IsSeasonTeamBOther(const GameData& data) { return IsOtherSeasonTeam(data, 1); }

bool HasUserPlayerWithSecondTeam(GameData& data) {
    switch (modeenv::ModeKind()) {
        case modeenv::kKindClubCareer: {
            const TeamRecord* team = data.FindTeam(GetFirstUserTeam(data));
            if (team == nullptr) return false;
            const uint32_t count = MemberCountOf(*team);
            for (uint32_t n = 0; n < count; ++n) {
                const PlayerKey member = team->GetMember(n);
                if (member == kInvalidPlayerKey) continue;
                const PlayerRecord* player = data.FindPlayer(member.first, member.id);
                if (player != nullptr && player->GetTeamKey(1) != kInvalidTeamKeyWord) return true;
            }
            return false;
        }
        case modeenv::kKindPlayerCareer: {
            const PlayerRecord* hero = FindHero(data);
            return hero != nullptr && hero->GetTeamKey(1) != kInvalidTeamKeyWord;
        }
        default: return false;
    }
}

bool HasHeroTransferActivity(GameData& data) {
    if (modeenv::ModeKind() != modeenv::kKindPlayerCareer) return false;
    const PlayerRecord* hero = FindHero(data);
    if (hero != nullptr) {
        if (GetCareerTopBits(*hero) != 0) return true;
        const uint32_t listing = GetListingState(*hero);
        if (listing == kListedForTransfer || listing == kListedForLoan) return true;
    }
    // The hero's offers in transferMarket: {team key, salary, offer state, contract years, ...}.
    for (const TableGroup::Entry36& offer : data.tableGroup.entries36) {
        if (static_cast<uint32_t>(offer.id) != kInvalidTeamKeyWord && static_cast<uint32_t>(offer.b) == kHeroOfferAccepted) {
            return true;
        }
    }
    return false;
}

// ---- season totals ----

uint32_t SumTeamSeasonRecord(GameData& data, uint32_t teamKey, uint32_t counter) {
    if (teamKey == kInvalidTeamKeyWord) return 0;
    const TeamRecord* team = data.GetTeam(teamKey);
    uint32_t sum = 0;
    const uint32_t count = CompetitionCountOf(data);
    for (uint32_t i = 0; i < count; ++i) {
        const CompetitionRecord& stage = data.competitions[i];
        const uint16_t mainId = stage.alternateId;
        if (mainId == kNoId16 || mainId == kGroupStageOfClubCup || mainId == kGroupStageOfWorldCup) continue;
        if (!IsCompetitionDecided(data, mainId)) continue;
        const uint16_t whole = GetSplitSeasonCompetition(static_cast<int32_t>(stage.kind), 0);
        if (whole != kNoId16 && whole != mainId) continue;
        const uint32_t slotIndex = team->FindCompetitionSlot(mainId);
        if (slotIndex >= kTeamCompetitionSlotCount) continue;
        const TeamCompetitionSlot slot = team->GetCompetitionSlot(slotIndex);
        if (counter < 4) {
            sum += slot.counters[counter];
        } else if (counter < 6) {
            sum += slot.words[counter - 4];
        }
    }
    return sum;
}

uint32_t SumHeroSeasonHistory(const GameData& data, uint32_t value, uint8_t lastOnly) {
    const PlayerBlock::CareerHistoryEntry* history = data.playerBlock.careerHistory;
    uint32_t counting = 0;
    for (const PlayerBlock::CareerHistoryEntry& entry : data.playerBlock.careerHistory) {
        if (entry.team != kInvalidTeamKey) ++counting;
    }
    const uint32_t first = lastOnly == 1 && counting > 0 ? counting - 1 : 0;
    uint32_t sum = 0;
    uint32_t total = 0;
    for (uint32_t i = first; i < counting; ++i) {
        const uint32_t countA = kHistoryCountA.Read(history[i].counts);
        switch (value) {
            case kHistoryValueB: sum += kHistoryCountB.Read(history[i].counts); break;
            case kHistoryValueC: sum += kHistoryCountC.Read(history[i].countC); break;
            case kHistoryValueA: sum += countA; break;
            case kHistoryValueScore:
                sum += kHistoryScore.Read(history[i].counts) * countA;
                total += countA;
                break;
            default: break;
        }
    }
    if (value == kHistoryValueScore) return sum != 0 ? sum / total : 0;
    return sum;
}

uint32_t GetPlayerCompetitionAverage(GameData& data, const PlayerKey& player, uint16_t competitionId) {
    const PlayerRecord* record = data.GetPlayer(player.first, player.id);
    const CompetitionSlot* slot = FindPlayerCompetitionSlot(*record, competitionId);
    if (slot == nullptr) return 0;
    const uint32_t appearances = ReadSlotField(*slot, kSlotStatisticsOffset, kAppearances);
    if (appearances == 0) return 0;
    return ReadSlotField(*slot, kSlotFirstCounterOffset, kRatingTotal) / appearances;
}

// ---- classes, sizes and texts ----

uint32_t GetTeamLeagueFormat(GameData& data, uint32_t teamKey) {
    if (data.modeDataState != kModeDataNone) {
        if (teamKey == kInvalidTeamKeyWord) return kDefaultLeagueFormat;
        const uint32_t region = data.GetTeam(teamKey)->GetRegion();
        for (const RegionClass& row : kLeagueFormatRows) {
            if (row.region == region) return row.value;
        }
        return kDefaultLeagueFormat;
    }
    const uint16_t teamId = TeamKey::FromWord(teamKey).second;
    for (const RegionClass& row : kLeagueFormatRows) {
        if (RegionListHolds(data, row.region, teamId)) return row.value;
    }
    return kDefaultLeagueFormat;
}

uint32_t GetTeamRegionClass(GameData& data, uint32_t teamKey) {
    uint32_t region = data.GetTeam(teamKey)->GetRegion();
    if (region == kCareerLeagueRegion) {
        const CompetitionRecord* league = data.GetCompetition(data.randomBlock.modeValues.careerLeagueId);
        region = data.GetTeam(league->teams.GetAt(0).ToWord())->GetRegion();
    }
    return LookUpRegionClass(region);
}

uint8_t GetFixtureBenchSize(GameData& data, uint16_t fixtureId) {
    const uint16_t mainId = GetCompetitionAltId(data, data.GetFixture(fixtureId)->competitionId);
    return data.GetCompetition(mainId)->ruleA & kBenchSizeMask;
}

int32_t GetAccountingItemTextId(int32_t item, int32_t half) {
    if (half != 1 && half != 2) return kNoAccountingText;
    const int32_t second = half - 1;
    switch (item) {
        case 22: return 60948589 + second;
        case 40: return 60948591 + second;
        case 23: return 60948593 + second;
        default: return kNoAccountingText;
    }
}

// ---- keys and ids ----

void RelinkClubMembers(GameData& data) {
    const uint32_t count = TeamCountOf(data);
    for (uint32_t i = 0; i < count; ++i) {
        const TeamRecord& team = data.teams[i];
        const uint32_t key = team.GetKeyWord();
        if (key == kInvalidTeamKeyWord || team.GetTeamKind() != kTeamKindClub) continue;
        const uint32_t members = MemberCountOf(team);
        for (uint32_t n = 0; n < members; ++n) {
            const PlayerKey member = team.GetMember(n);
            if (member == kInvalidPlayerKey) continue;
            PlayerRecord* player = data.FindPlayer(member.first, member.id);
            if (player != nullptr) player->SetTeamKey(0, key);
        }
    }
}

uint32_t FindNationalTeamOfCountry(const GameData& data, uint32_t countryId) {
    const uint32_t count = TeamCountOf(data);
    for (uint32_t i = 0; i < count; ++i) {
        const TeamRecord& team = data.teams[i];
        const uint32_t key = team.GetKeyWord();
        if (key != kInvalidTeamKeyWord && team.GetTeamKind() == kTeamKindNational && team.GetTeamValue9() == countryId) {
            return key;
        }
    }
    return kInvalidTeamKeyWord;
}

uint32_t FindTeamKeyById(const GameData& data, uint16_t teamId) {
    const uint32_t count = TeamCountOf(data);
    for (uint32_t i = 0; i < count; ++i) {
        if (data.teams[i].GetTeamId() == teamId) return data.teams[i].GetKeyWord();
    }
    return kInvalidTeamKeyWord;
}

PlayerKey FindPlayerKeyById(const GameData& data, uint32_t playerId) {
    const uint32_t count = PlayerCountOf(data);
    for (uint32_t i = 0; i < count; ++i) {
        if (data.players[i].keyId == playerId) return data.players[i].GetKey();
    }
    return kInvalidPlayerKey;
}

uint32_t GetPlayerIdNumber(const PlayerKey& player, bool keepBit18) {
    if (player == kInvalidPlayerKey) return kNoIdNumber;
    const uint32_t id = player.id & kIdKindMask;
    return keepBit18 ? id : id & ~kIdBit18;
}

uint32_t GetTeamIdOfKey(uint32_t teamKey) {
    if (teamKey == kInvalidTeamKeyWord) return kNoIdNumber;
    return TeamKey::FromWord(teamKey).second & ~kTeamIdFlags;
}

void GetFirstUserMatchTeam(GameData& data, uint32_t& outTeamKey) {
    const uint32_t home = data.currentFixture.homeTeam.ToWord();
    const uint32_t away = data.currentFixture.awayTeam.ToWord();
    if (home == kInvalidTeamKeyWord || away == kInvalidTeamKeyWord) {
        outTeamKey = GetFirstUserTeam(data);
        return;
    }
    const uint32_t homeUser = data.GetTeam(home)->GetUserSlot();
    const uint32_t awayUser = data.GetTeam(away)->GetUserSlot();
    outTeamKey = homeUser != kFirstUserSlot && (awayUser == kFirstUserSlot || homeUser == kNoUserSlot) ? away : home;
}

uint32_t GetTeamUserSlot(GameData& data, uint32_t teamKey) {
    return data.GetTeam(teamKey)->ReadWord(kTeamUserWordOffset) >> kUserSlotWordShift;
}

bool IsListedSpecialPlayer(const PlayerKey& player) {
    const uint32_t id = player == kInvalidPlayerKey ? kNoIdNumber : player.id & kIdKindMask;
    return std::find(std::begin(kListedSpecialPlayers), std::end(kListedSpecialPlayers), id) !=
           std::end(kListedSpecialPlayers);
}

// ---- the running mode ----

uint32_t GetExhibitionVariant() {
    const int32_t mode = modeenv::GameModeId();
    for (const ModeVariant& row : kExhibitionVariants) {
        if (row.gameModeId == mode) return row.variant;
    }
    return kOtherExhibitionVariant;
}

uint32_t GetOutcomeCode(int32_t flag, int32_t kind) {
    switch (kind) {
        case 0: return flag != 0 ? 4 : 0;
        case 1: return flag != 0 ? 3 : 1;
        case 2: return 2;
        case 3: return flag == 1 ? 1 : 3;
        case 4: return flag == 1 ? 0 : 4;
        default: return 5;
    }
}

uint16_t GetCareerOwnerValue(const GameData& data) {
    switch (modeenv::ModeKind()) {
        case modeenv::kKindClubCareer: return data.playerBlock.careerOwnerValue;
        case modeenv::kKindPlayerCareer: return data.playerBlock.heroIndex;
        default: return kNoId16;
    }
}

uint32_t GetSpeechLanguageIndex(int32_t languageId) {
    uint32_t index = SpeechLanguageIndexOf(languageId);
    // One fallback only: a current language that is unlisted as well must not send the lookup round again.
    if (index == kUnlistedSpeechLanguage) index = SpeechLanguageIndexOf(sys::GetSpeechLanguage());
    return index == kUnlistedSpeechLanguage ? 0 : index;
}

bool IsOnlineModeKind() {
    const int32_t kind = modeenv::ModeKind();
    return kind >= modeenv::kKindFirstOnline && kind <= modeenv::kKindLastOnline;
}

bool IsOnlineLeagueMode() { return modeenv::IsOnlineLeagueModeId(modeenv::GameModeId()); }

}  // namespace tmpdb
