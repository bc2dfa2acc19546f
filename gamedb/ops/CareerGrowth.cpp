// Career player growth, training and money units.
#include "gamedb/ops/CareerGrowth.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/PlayerFields.h"
#include "gamedb/ops/PreMatch.h"
#include "gamedb/system/SystemData.h"
#include "gamedb/work/WorkDatabase.h"

namespace tmpdb {

namespace {

constexpr uint32_t kNoField = 87;
constexpr uint32_t kNoPosition = 13;
constexpr uint32_t kFieldBoostMirror = 18;
constexpr uint32_t kFieldStamina = 35;
constexpr uint32_t kFieldCurveAge1 = 79;
constexpr uint32_t kFieldCurveAge2 = 80;
constexpr uint32_t kFieldCurveAge3 = 81;
constexpr uint32_t kDefaultCurveAge3 = 35;
constexpr uint32_t kLeagueFormat = 1;
constexpr int32_t kBoostStep = 5;
constexpr int32_t kBoostMin = 40;
constexpr int32_t kBoostMax = 99;
constexpr int32_t kBoostMinutes = 44;
constexpr int32_t kTrainingComplete = 1000;
constexpr int32_t kNoCareerEntryDays = 60;
constexpr int32_t kUntrainedPositionDays = 1000;

constexpr uint32_t kAptitudeFieldOfPosition[kPositionCount] = {13, 10, 11, 12, 6, 7, 8, 9, 5, 3, 4, 2, 1};

// The growth-ability and field-name table, in its row order: {field id, grows, message-text id}. Rows whose
// text is not known here carry 0.
struct FieldRow {
    uint8_t field;
    bool grows;
    uint32_t textId;
};
constexpr uint32_t kTextFirstPosition = 2228234;
constexpr uint32_t kTextAptitudeOne = 6619168;
constexpr uint32_t kTextMentalStrength = 2359344;
constexpr uint32_t kTextProfile = 3342397;
constexpr FieldRow kFieldRows[] = {
    {39, false, 0}, {40, false, 0}, {14, true, kTextMentalStrength}, {15, true, 0}, {1, false, kTextAptitudeOne},
    {16, true, 0}, {17, true, 0}, {18, false, 0}, {19, true, 0}, {0, false, kTextFirstPosition},
    {20, true, 0}, {21, true, 0}, {22, true, 0}, {23, true, 0}, {46, false, kTextProfile},
    {24, true, 0}, {25, true, 0}, {26, true, 0}, {27, true, 0}, {29, true, 0},
    {41, false, 0}, {28, true, 0}, {30, true, 0}, {31, true, 0}, {32, true, 0},
    {36, false, 0}, {33, true, 0}, {34, true, 0}, {35, true, 0}, {49, false, 0},
    {42, true, 0}, {50, false, 0}, {84, false, 0}, {38, false, 0}, {79, false, kTextProfile},
    {80, false, kTextProfile}, {81, false, kTextProfile}, {44, false, kTextProfile}, {47, false, kTextProfile},
    {82, false, kTextProfile}, {85, false, kTextProfile},
    {2, false, 0}, {3, false, 0}, {4, false, 0}, {5, false, 0}, {6, false, 0}, {7, false, 0}, {8, false, 0},
    {9, false, 0}, {10, false, 0}, {11, false, 0}, {12, false, 0}, {13, false, 0},
    {37, false, 0}, {43, false, kTextProfile}, {45, false, 0}, {48, false, 0}, {54, false, 0}, {57, false, 0},
    {52, false, 0}, {55, false, 0}, {56, false, 0}, {58, false, 0}, {53, false, 0},
    {59, false, 0}, {60, false, 0}, {61, false, 0}, {62, false, 0}, {63, false, 0}, {64, false, 0},
    {65, false, 0}, {66, false, 0}, {67, false, 0}, {68, false, 0}, {69, false, 0}, {70, false, 0},
    {71, false, 0}, {72, false, 0}, {73, false, 0}, {74, false, 0}, {75, false, 0}, {76, false, 0},
    {77, false, 0}, {78, false, 0}, {83, false, kTextProfile}, {87, false, kTextProfile},
};
static_assert(std::size(kFieldRows) == 86);

const FieldRow* FindFieldRow(uint32_t field) {
    for (const FieldRow& row : kFieldRows) {
        if (row.field == field) return &row;
    }
    return nullptr;
}

// Growth curves {F, S, T} by type 0-6.
struct GrowthCurve {
    int32_t first;
    int32_t second;
    int32_t third;
};
constexpr GrowthCurve kGrowthCurves[] = {
    {15000, 15000, 12000}, {12000, 15000, 12000}, {5000, 15000, 12000}, {15000, 10000, 8000},
    {15000, 12000, 12000}, {5000, 15000, 15000}, {15000, 12000, 15000},
};

// Position training affinities T[target][known].
constexpr uint8_t kPositionAffinity[kPositionCount][kPositionCount] = {
    {0, 20, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0},      {10, 0, 20, 20, 20, 0, 0, 5, 0, 0, 0, 0, 0},
    {5, 15, 0, 50, 10, 0, 20, 0, 0, 0, 0, 0, 0},   {5, 15, 50, 0, 10, 0, 0, 20, 0, 0, 0, 0, 0},
    {0, 10, 0, 0, 0, 20, 10, 10, 5, 0, 0, 0, 0},   {0, 0, 0, 0, 20, 0, 10, 10, 20, 0, 0, 5, 5},
    {0, 0, 20, 0, 0, 10, 0, 50, 5, 20, 0, 0, 0},   {0, 0, 0, 20, 0, 10, 50, 0, 5, 0, 20, 0, 0},
    {0, 0, 0, 0, 5, 20, 5, 0, 0, 5, 5, 20, 10},    {0, 0, 0, 0, 0, 5, 20, 0, 10, 0, 50, 10, 10},
    {0, 0, 0, 0, 0, 5, 0, 20, 10, 50, 0, 10, 10},  {0, 0, 0, 0, 0, 5, 0, 0, 20, 10, 10, 0, 20},
    {0, 0, 0, 0, 0, 5, 0, 0, 10, 10, 10, 20, 0},
};

// Skill training gains by level 0-6 and the fallback below level 1, for the three item groups.
struct SkillGroup {
    uint8_t items[6];
    int32_t gains[7];
    int32_t fallback;
};
constexpr SkillGroup kSkillGroups[] = {
    {{59, 62, 68, 70, 73, 75}, {0, 1, 2, 4, 6, 8, 10}, 1000},
    {{60, 64, 67, 71, 74, 76}, {0, 3, 5, 7, 9, 12, 15}, 333},
    {{63, 65, 66, 69, 72, 77}, {0, 5, 7, 9, 13, 20, 25}, 200},
};

const SkillGroup* FindSkillGroup(uint32_t item) {
    for (const SkillGroup& group : kSkillGroups) {
        if (std::find(std::begin(group.items), std::end(group.items), item) != std::end(group.items)) return &group;
    }
    return nullptr;
}

constexpr int32_t kMoneyFactors[] = {10000, 75, 100, 65, 200};

uint32_t Field(const PlayerRecord& player, uint32_t field, uint32_t fallback = 0) {
    uint32_t value = fallback;
    player.GetPackedField(field, value);
    return value;
}

bool HasAptitude(const PlayerRecord& player, uint32_t position) {
    return Field(player, PositionToAptitudeField(position)) != 0;
}

GameData* WorkGameData() {
    WorkDatabase* holder = GetWorkDatabase();
    return holder != nullptr ? holder->GetGameData() : nullptr;
}

int32_t ClampInt(int32_t value, int32_t low, int32_t high) { return std::min(std::max(value, low), high); }

}  // namespace

// ---- field tables ----

uint32_t PositionToAptitudeField(uint32_t position) {
    return position < kPositionCount ? kAptitudeFieldOfPosition[position] : kNoField;
}

uint32_t AptitudeFieldToPosition(uint32_t field) {
    for (uint32_t position = 0; position < kPositionCount; ++position) {
        if (kAptitudeFieldOfPosition[position] == field) return position;
    }
    return kNoPosition;
}

bool IsGrowthAbilityField(uint32_t field) {
    const FieldRow* row = FindFieldRow(field);
    return row != nullptr && row->grows;
}

uint32_t GetAbilityFieldTextId(uint32_t field) {
    const FieldRow* row = FindFieldRow(field);
    return row != nullptr ? row->textId : 0;
}

bool IsAbilityFieldForPlayer(const PlayerRecord& player, uint32_t field) {
    if (field < MENTAL_STRENGTH || field > STAMINA) return false;
    if (field == GK_JUDGMENT || field == SAVING) return HasAptitude(player, kPositionGoalkeeper);
    return field != WEAK_FOOT_ACCURACY;
}

// ---- growth ----

int16_t GetGrowthRate(const PlayerRecord& player, uint32_t age) {
    const uint32_t age1 = Field(player, kFieldCurveAge1);
    const uint32_t age2 = Field(player, kFieldCurveAge2);
    uint32_t age3 = Field(player, kFieldCurveAge3);
    if (age3 == 0) age3 = kDefaultCurveAge3;
    const uint32_t type = Field(player, kFieldGrowthType);
    if (type >= std::size(kGrowthCurves)) return 0;
    const GrowthCurve& curve = kGrowthCurves[type];
    const auto divisor = [](int32_t value) { return std::max(value, 1); };
    const int32_t a1 = static_cast<int32_t>(age1);
    const int32_t a2 = static_cast<int32_t>(age2);
    const int32_t a3 = static_cast<int32_t>(age3);
    int32_t rate;
    if (age < age1) {
        rate = curve.first / divisor(a1 - 15);
    } else if (age < age2) {
        rate = (curve.second - curve.first) / divisor(a2 - a1);
    } else if (age <= age3) {
        rate = (curve.third - curve.second) / divisor(a3 - a2);
    } else {
        rate = -(curve.third / divisor(40 - a3));
    }
    int16_t kept = static_cast<int16_t>(rate);
    if (kept > 0) kept = static_cast<int16_t>(kept / 2);
    return kept;
}

uint32_t GetGrowthStage(GameData& data, const PlayerKey& key) {
    const PlayerRecord& player = *data.GetPlayer(key.first, key.id);
    const int32_t age = static_cast<int32_t>(Field(player, kFieldAge, 20));
    const uint32_t type = Field(player, kFieldGrowthType);
    const int32_t a1 = static_cast<int32_t>(Field(player, kFieldCurveAge1));
    const int32_t a2 = static_cast<int32_t>(Field(player, kFieldCurveAge2));
    const int32_t a3 = static_cast<int32_t>(Field(player, kFieldCurveAge3));
    if (GetFirstTeamLoanByte(player) != 0) return 0;
    int32_t c;
    int32_t d;
    int32_t e;
    int32_t peak;
    switch (type) {
    case 0:
        d = a1 - age;
        c = a2 - age;
        e = d;
        peak = a2;
        break;
    case 3:
        c = d = e = a1 - age;
        peak = a1;
        break;
    case 5:
        d = a2 - age;
        c = e = a3 - age;
        peak = a3;
        break;
    case 4:
    case 6:
        d = a1 - age;
        c = e = a3 - age;
        peak = a3;
        break;
    default:
        c = d = e = a2 - age;
        peak = a2;
        break;
    }
    if (d <= 0) {
        if (c == 1 || c == 2) return 5;
        if (c > 2) return 6;
        return age <= 35 ? 7 : 8;
    }
    if (e >= 0 && e <= 2) {
        if (peak <= 25) return 1;
        return c <= 6 ? 2 : 3;
    }
    return 4;
}

uint32_t GetGrowthStage(const PlayerKey& key) {
    GameData* data = WorkGameData();
    return data != nullptr ? GetGrowthStage(*data, key) : 0;
}

// ---- after a match ----

void ApplyMatchFatigue(GameData& data, PlayerRecord& player, int32_t minutesPlayed, uint16_t fixtureId) {
    const int32_t condition = static_cast<int32_t>(Field(player, kFieldMatchFitness));
    const int32_t stamina = static_cast<int32_t>(Field(player, kFieldStamina));
    int32_t updated = condition;
    const FixtureRecord* fixture = fixtureId != kNoId16 ? data.FindFixture(fixtureId) : nullptr;
    const CompetitionRecord* competition =
        fixture != nullptr ? data.FindCompetition(fixture->competitionId) : nullptr;
    if (competition != nullptr && competition->decisionRule == kLeagueFormat) {
        updated = std::max(0, condition - (100 - stamina * 8 / 10));
    } else {
        const int32_t half = stamina / 2;
        if (minutesPlayed >= half) updated = std::max(0, condition - (minutesPlayed - half));
    }
    player.SetPackedField(kFieldMatchFitness, static_cast<uint32_t>(updated));
}

void ApplyMatchFatigue(PlayerRecord& player, int32_t minutesPlayed, uint16_t fixtureId) {
    if (GameData* data = WorkGameData()) ApplyMatchFatigue(*data, player, minutesPlayed, fixtureId);
}

void RaiseCareerBoost(GameData& data, PlayerRecord& player, int32_t minutesPlayed) {
    const int32_t kind = modeenv::ModeKind();
    bool eligible = false;
    if (kind == modeenv::kKindPlayerCareer) {
        eligible = player.GetKey() == data.randomBlock.modeValues.careerHeroKey;
    } else if (kind == modeenv::kKindClubCareer) {
        uint32_t userTeam = kInvalidTeamKeyWord;
        data.FindTeamOfUser(userTeam, 0, 0);
        eligible = userTeam != kInvalidTeamKeyWord && player.GetTeamKey(0) == userTeam;
    }
    if (!eligible || minutesPlayed <= kBoostMinutes) return;
    CareerPlayerEntry* entry = FindCareerPlayerEntry(data, player.GetKey());
    if (entry == nullptr) return;
    const int32_t boost = ClampInt(GetBoostValue(*entry) + kBoostStep, kBoostMin, kBoostMax);
    SetBoostValue(*entry, static_cast<uint8_t>(boost));
    player.SetPackedField(kFieldBoostMirror, static_cast<uint32_t>(boost));
}

void RaiseCareerBoost(PlayerRecord& player, int32_t minutesPlayed) {
    if (GameData* data = WorkGameData()) RaiseCareerBoost(*data, player, minutesPlayed);
}

void AdjustCareerCounterA(PlayerRecord& player, bool played, uint16_t) {
    const int32_t value = static_cast<int32_t>(GetCareerCounterA(player)) + (played ? 1 : -3);
    SetCareerCounterA(player, static_cast<uint32_t>(ClampInt(value, 0, kCareerCounterAMax)));
}

void AdjustCareerCounterB(GameData& data, PlayerRecord& player, bool played, uint16_t fixtureId) {
    if (!(GetLoanOriginTeam(player) == kInvalidTeamKey)) return;
    int32_t change;
    if (played) {
        change = 30;
    } else if (GetPlayerSquadStatusInFixture(data, player.GetKey(), fixtureId) == kSquadSubstitute) {
        return;
    } else {
        change = -25;
    }
    const int32_t value = static_cast<int32_t>(GetCareerCounterB(player)) + change;
    SetCareerCounterB(player, static_cast<uint32_t>(ClampInt(value, 0, kCareerCounterBMax)));
}

void AdjustCareerCounterB(PlayerRecord& player, bool played, uint16_t fixtureId) {
    if (GameData* data = WorkGameData()) AdjustCareerCounterB(*data, player, played, fixtureId);
}

// ---- training ----

int32_t GetHeroTrainingDays(GameData& data, int32_t item) {
    const ModeValues& mode = data.randomBlock.modeValues;
    const CareerPlayerEntry* entry = FindCareerPlayerEntry(data, mode.careerHeroKey);
    if (entry == nullptr) return kNoCareerEntryDays;
    const uint32_t index = static_cast<uint32_t>(item);
    // Signed: a progress above 1,000 from a save means the item is done, not that it has far to go.
    const int32_t remaining = kTrainingComplete - static_cast<int32_t>(GetTrainingProgress(*entry, index));
    if (index >= 1 && index <= kPositionCount) {
        if (remaining <= 0) return 0;
        const int32_t level = mode.positionTrainingLevel;
        if (level < 1) return kUntrainedPositionDays;
        const PlayerRecord& hero = *data.GetPlayer(mode.careerHeroKey.first, mode.careerHeroKey.id);
        const uint32_t target = AptitudeFieldToPosition(index);
        int32_t sum = 0;
        for (uint32_t known = 0; known < kPositionCount; ++known) {
            if (HasAptitude(hero, known)) sum += kPositionAffinity[target][known];
        }
        const int32_t gain = static_cast<int32_t>(static_cast<double>(sum + 10) / 10.0 * level);
        const int32_t days = remaining / std::max(gain, 1);
        return days == 0 ? 1 : days;
    }
    const SkillGroup* group = FindSkillGroup(index);
    const int32_t level = mode.skillTrainingLevel;
    const int32_t gain = group != nullptr ? group->gains[ClampInt(level, 0, 6)] : 0;
    if (remaining <= 0) return 0;
    if (remaining <= gain) return 1;
    if (level < 1) return group != nullptr ? group->fallback : 0;
    if (gain == 0) return 0;
    const int32_t days = remaining / gain;
    return days == 0 ? 1 : days;
}

int32_t GetHeroTrainingDays(int32_t item) {
    GameData* data = WorkGameData();
    return data != nullptr ? GetHeroTrainingDays(*data, item) : kNoCareerEntryDays;
}

// ---- career events ----

CareerEventRecord& RecordCareerEvent(CareerEventRecord& record, int32_t kind, int32_t value) {
    if (kind < 0 || kind >= static_cast<int32_t>(kCareerEventKindCount)) return record;
    int32_t& stored = record.values[kind == 2 ? 0 : kind];
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 10:
    case 11:
    case 29:
    case 31:
    case 32:
    case 33:
        ++stored;
        break;
    case 3:
        stored = (stored == 1 && value == 2) || (stored == 2 && value == 1) ? 3 : value;
        break;
    case 6:
    case 26:
    case 30:
        stored = std::max(stored, value);
        break;
    case 9:
        if (!(stored == 2 && value == 1)) stored = value;
        break;
    case 22:
        stored = value;
        break;
    case 23:
        stored = stored == 1 && value == 2 ? 3 : value;
        break;
    default:
        if (kind >= 12 && kind <= 21) stored = 1;
        break;
    }
    return record;
}

CareerEventRecord* RecordCareerEvent(int32_t kind, int32_t value) {
    WorkDatabase* holder = GetWorkDatabase();
    SystemData* system = holder != nullptr ? holder->GetSystemData() : nullptr;
    if (system == nullptr) return nullptr;
    return &RecordCareerEvent(system->careerEvents, kind, value);
}

// ---- money units ----

int64_t ToDisplayMoney(const GameData& data, int32_t amount) {
    const int32_t unit = data.randomBlock.modeValues.moneyUnit;
    if (unit < 0 || unit >= static_cast<int32_t>(std::size(kMoneyFactors))) return amount;
    return static_cast<int64_t>(amount) * kMoneyFactors[unit];
}

int64_t ToDisplayMoney(int32_t amount) {
    GameData* data = WorkGameData();
    return data != nullptr ? ToDisplayMoney(*data, amount) : amount;
}

int32_t FromDisplayMoney(const GameData& data, int64_t amount) {
    const int32_t unit = data.randomBlock.modeValues.moneyUnit;
    if (unit < 0 || unit >= static_cast<int32_t>(std::size(kMoneyFactors))) return 0;
    const int64_t units = amount / kMoneyFactors[unit];
    return static_cast<int32_t>(std::clamp<int64_t>(units, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int32_t FromDisplayMoney(int64_t amount) {
    GameData* data = WorkGameData();
    return data != nullptr ? FromDisplayMoney(*data, amount) : 0;
}

}  // namespace tmpdb
