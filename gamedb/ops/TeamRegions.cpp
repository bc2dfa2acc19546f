// The region code tables by game mode, direct-index flag and competition.
#include "gamedb/ops/TeamRegions.h"

#include <initializer_list>

#include "gamedb/ops/CompetitionLookup.h"
#include "gamedb/ops/CompetitionPages.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/work/WorkDatabase.h"

namespace tmpdb {

namespace {

// Stands in a row for AppendExtraLeagueRegions (39 and 40 with the additional league content).
constexpr uint8_t kExtra = 0xFF;
constexpr int32_t kPageJapaneseFirstDivision = 50;

// A row of region codes, held by value so that tables of rows need no storage of their own.
class Codes {
public:
    static constexpr size_t kCapacity = 28;
    constexpr Codes(std::initializer_list<uint8_t> codes) {
        for (const uint8_t code : codes) {
            if (count_ < kCapacity) codes_[count_++] = code;
        }
    }
    constexpr const uint8_t* begin() const { return codes_; }
    constexpr const uint8_t* end() const { return codes_ + count_; }

private:
    uint8_t codes_[kCapacity] = {};
    size_t count_ = 0;
};

void Append(IdVector& list, const Codes& codes) {
    for (const uint8_t code : codes) {
        if (code == kExtra) {
            AppendExtraLeagueRegions(list);
        } else {
            list.push_back(code);
        }
    }
}

// The confederations of the national teams.
constexpr Codes kConfederations = {0, 1, 2, 3, 4};
constexpr Codes kMainLeagues = {7, 8, 9, 10, 11, 12, 16, 48, 13, 14, 15, 17, 52, 30, 18, 49, 22};

void AppendTournamentRegions(GameData& data, IdVector& list) {
    const ModeValues& mode = data.randomBlock.modeValues;
    const TeamKey userTeam = data.randomBlock.teams[0];  // UserTeamKeys slot 0: the first user's team
    if (mode.tournamentQualifiersOn == 1 && userTeam != kInvalidTeamKey) {
        const uint32_t region = FindRegionOfTeam(data, userTeam.ToWord());
        if (region <= 4) list.push_back(region);
        return;
    }
    Append(list, kConfederations);
}

// Two or more users in game mode 34 share one Japanese division: the one of the selected page.
void AppendSharedDivision(const GameData& data, IdVector& list) {
    list.push_back(data.randomBlock.modeValues.selectedPageCode == kPageJapaneseFirstDivision ? 39 : 40);
}

void AppendBeforeModeData(GameData& data, IdVector& list, int32_t mode, bool restricted) {
    switch (mode) {
        case 4: case 5: case 57:
            return Append(list, {kExtra, 7, 8, 9, 10, 11, 12, 16, 48, 13, 14, 15, 17, 52, 30, 18, 49, 22});
        case 6: case 7: case 51: case 52:
            return Append(list, {kExtra, 7, 8, 9, 10, 11, 12, 16, 48, 13, 14, 15, 17, 52, 30, 18, 49, 22,
                                 0, 1, 2, 3, 4, 5, 6});
        case 8:
            switch (data.randomBlock.modeValues.selectedPageCode) {
                case 27: return Append(list, kConfederations);
                case 33: return Append(list, {0});
                case 34: return Append(list, {2, 3});
                case 35: return Append(list, {4});
                case 36: return Append(list, {1});
                case 37:
                    return Append(list, {kExtra, 7, 8, 9, 10, 11, 12, 16, 48, 13, 14, 15, 17, 52, 30, 18, 22, 49,
                                         0, 1, 2, 3, 4, 5, 6});
                default: return;
            }
        case 9: case 10:
            return AppendTournamentRegions(data, list);
        case 11: case 12: case 16: case 17: case 18: case 19:
            return Append(list, {7, 8, 9, 10, 11, 12, 16, 48, 22});
        case 14:
            if (restricted) return Append(list, {7, 8, 9, 10, 11, 12, 16, 13, 14, 15, 17, 18});
            return Append(list, kMainLeagues);
        case 15:
            if (restricted) return Append(list, {7, 8, 9, 10, 11, 12, 16, 13, 14, 15, 17, 18});
            return Append(list, {7, 8, 9, 10, 11, 12, 16, 48, 13, 14, 15, 17, 52, 30, 18, 49});
        case 20: return Append(list, {26});
        case 21: case 61: case 62: return Append(list, {27});
        case 22: return Append(list, {28});
        case 24: case 25: return Append(list, {13, 14, 17, 52});
        case 26: case 27: return Append(list, {26, 28});
        case 28: case 32: case 33: return Append(list, {kExtra, 30, 18, 49});
        case 30: case 31: return Append(list, {18, 49});
        case 34:
            if (data.randomBlock.modeValues.userTeamCount == 1) return Append(list, {39, 40, 41});
            return AppendSharedDivision(data, list);
        case 35: case 36: case 37: case 38: return Append(list, {39, 40, 41});
        default: return;
    }
}

void AppendWhileBuilding(IdVector& list, int32_t mode) {
    switch (mode) {
        case 13: return Append(list, {7, 8, 9, 10, 11, 12, 48, 13, 14, 17, 15, 18});
        case 14: case 15: return Append(list, {7, 8, 9, 10, 11, 12, 16, 22, 48, 13, 14, 15, 17, 18});
        case 23: case 24: case 25: return Append(list, {13, 14, 17});
        case 29: return Append(list, {18});
        case 30: case 31: return Append(list, {18, 49});
        case 34: case 35: case 36: return Append(list, {39, 40, 41});
        default: return;
    }
}

void AppendInUse(GameData& data, IdVector& list, int32_t mode, bool restricted) {
    switch (mode) {
        case 8: case 11: case 12: case 20: case 21: case 22: case 28:
            return Append(list, {kAllRegions});
        case 9: case 10:
            return Append(list, kConfederations);
        case 13:
            return Append(list, {7, 8, 9, 10, 11, 12, 16, 48, 13, 14, 15, 17, 52, 18, 49});
        case 14: case 15: case 24: case 25: case 30: case 31:
            Append(list, {7, 8, 9, 10, 11, 12, 16, 48, 13, 14, 15, 17, 52, 18, 49, 54, 22});
            if (!restricted) Append(list, kConfederations);
            return;
        case 23: return Append(list, {13, 14, 17});
        case 29: return Append(list, {18});
        case 34:
            if (data.randomBlock.modeValues.userTeamCount == 1) return Append(list, {39, 40, 41, 49});
            return AppendSharedDivision(data, list);
        case 35: case 36:
            Append(list, {39, 40, 7, 8, 9, 10, 11, 12, 48, 13, 14, 15, 52, 49, 54});
            if (!restricted) Append(list, kConfederations);
            return;
        default: return;
    }
}

// One row of the entry-source table: an inclusive id range and its regions.
struct EntryRow {
    uint16_t first;
    uint16_t last;
    Codes regions;
};

constexpr Codes kContinentalSources = {23, 24, 7, 8, 9, 10, 11, 12, 16, 22, 48, 50};
constexpr Codes kWorldClubSources = {0, 1, 2, 3, 4, 5, 6, 19, 20, 21, 22, kExtra, 48, 30, 49, 13, 14, 15,
                                     7, 8, 9, 10, 11, 12};

const EntryRow kEntryRows[] = {
    {2, 6, kContinentalSources}, {200, 204, kContinentalSources}, {300, 307, kContinentalSources},
    {500, 511, kContinentalSources},
    {8, 10, {26}}, {800, 805, {26}}, {900, 907, {26}},
    {11, 13, {28}}, {1100, 1115, {28}}, {1200, 1215, {28}},
    {15, 16, {30}}, {1500, 1507, {30}},
    {17, 17, {7}}, {18, 18, {9}}, {19, 19, {11}}, {20, 20, {8}}, {21, 21, {10}}, {22, 22, {12}},
    {23, 23, {31}}, {24, 24, {32}}, {25, 25, {33}}, {26, 26, {34}}, {27, 27, {35}}, {28, 28, {36}},
    {29, 29, {13}},
    {30, 30, {14}}, {3000, 3001, {14}},
    {31, 31, {37}},
    {34, 35, kConfederations}, {56, 56, kConfederations}, {74, 74, kConfederations},
    {3400, 3407, kConfederations},
    {36, 36, {0}}, {41, 42, {0}}, {3600, 3607, {0}}, {4100, 4103, {0}},
    {37, 37, {2}}, {3700, 3700, {2}},
    {38, 38, {3}}, {3800, 3800, {3}},
    {39, 39, {4}}, {44, 45, {4}}, {3900, 3901, {4}}, {4400, 4403, {4}},
    {40, 40, {1}}, {46, 46, {1}}, {4000, 4001, {1}},
    {43, 43, {2, 3}},
    {47, 48, kWorldClubSources}, {4700, 4707, kWorldClubSources},
    {50, 50, {16}},
    {51, 51, {17}}, {5100, 5101, {17}},
    {52, 52, {18}},
    {53, 53, {19}}, {54, 54, {20}}, {55, 55, {21}},
    {57, 58, {48}},
    {59, 59, {15}}, {67, 67, {15}}, {6700, 6701, {15}},
    {60, 60, {39}}, {61, 61, {40}},
    {68, 68, {38}},
    {76, 78, {27}}, {7600, 7605, {27}}, {7700, 7707, {27}},
};

}  // namespace

void GetModeTeamRegions(GameData& data, IdVector& list, bool restricted) {
    const int32_t mode = modeenv::GameModeId();
    switch (data.modeDataState) {
        case kModeDataNone: return AppendBeforeModeData(data, list, mode, restricted);
        case kModeDataBuilding: return AppendWhileBuilding(list, mode);
        default: return AppendInUse(data, list, mode, restricted);
    }
}

void GetModeTeamRegions(IdVector& list, bool restricted) {
    WorkDatabase* holder = GetWorkDatabase();
    if (holder != nullptr && holder->GetGameData() != nullptr) GetModeTeamRegions(*holder->GetGameData(), list, restricted);
}

void GetCareerTeamSelectRegions(IdVector& list) {
    switch (modeenv::GameModeId()) {
        case 15: return Append(list, {7, 8, 9, 10, 11, 12, 16, 13, 14, 15, 17, 18});
        case 25: return Append(list, {13, 14, 17});
        case 31: return Append(list, {18});
        default: return;
    }
}

void GetFavouriteTeamRegions(IdVector& list) {
    Append(list, kMainLeagues);
    AppendExtraLeagueRegions(list);
}

void GetCompetitionEntryRegions(int32_t competitionId, IdVector& list) {
    const uint16_t id = static_cast<uint16_t>(competitionId);
    for (const EntryRow& row : kEntryRows) {
        if (id >= row.first && id <= row.last) return Append(list, row.regions);
    }
}

}  // namespace tmpdb
