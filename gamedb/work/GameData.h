// The game data block: every record array of the work database side by side, its finders, getters and changers.
//
// Map of the block (members in this order; the saved leading part runs from `players` through `entryIndex`):
//    1 players (25,097; the last 64 a reserve)   2 teams (853; the last two a reserve)   3 competitions (200)
//    4 the three counts   5 next player / team index   6 competition entry index   7 a one-byte flag
//    8 current fixture    9 fixtures (6,500)   10 calendar   11 standings (200)   12 standings count
//   13 team list A   14 team list B   15 24-slot table   16 table group   17 184-byte entries   18 random block
//   19 mode settings   20 player block   21 title table   22 4-entry table   23 mode-data state
//   24 stadiums with their order   25 stadium order list   26 balls with their order   27 ball kind list
//   28 boots with their order   29 countries   30 team pairs (derbies)   31 dummy players   32 entry positions
//   33 sorted id lists   34 spare team   35 spare players   36 large block   37 appearance entries
//   38 preset balls and the country side table
//
// The block holds no pointers and is trivially copyable: the holder copies it as raw bytes. It is about 19 MB,
// so it lives on the work-database heap (CreateGameData), never on the stack. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "gamedb/work/CareerMarket.h"
#include "gamedb/work/Entries.h"
#include "gamedb/work/PlayerRecord.h"
#include "gamedb/work/TeamRecord.h"

namespace tmpdb {

// Heap of the holder and of every database block.
inline constexpr uint32_t kWorkDatabaseHeap = 28;

inline constexpr uint32_t kPlayerCapacity = 25097;
inline constexpr uint32_t kPlayerReserveCount = 64;
inline constexpr uint32_t kPlayerReserveFirst = kPlayerCapacity - kPlayerReserveCount;  // 25,033
inline constexpr uint32_t kMaxSortedPlayers = 25000;  // InsertPlayer stops here
inline constexpr uint32_t kTeamRecordCapacity = 853;
inline constexpr uint32_t kTeamReserveCount = 2;
inline constexpr uint32_t kTeamReserveFirst = kTeamRecordCapacity - kTeamReserveCount;  // 851
inline constexpr uint32_t kCompetitionCapacity = 200;
inline constexpr uint32_t kFixtureCapacity = 6500;
inline constexpr uint32_t kCalendarDays = 365;
inline constexpr uint32_t kFixturesPerDay = 200;
inline constexpr uint32_t kStandingsCapacity = 200;
inline constexpr uint32_t kStadiumCapacity = 40;
inline constexpr uint32_t kBallCapacity = 50;
inline constexpr uint32_t kBootsCapacity = 100;
inline constexpr uint32_t kCountryCapacity = 400;
inline constexpr uint32_t kTeamPairCapacity = 300;
inline constexpr uint32_t kDummyPlayerCount = 4;
inline constexpr uint32_t kEntryPositionCapacity = 700;
inline constexpr uint32_t kSparePlayerCount = 32;

inline constexpr uint16_t kNoId16 = 0xFFFF;  // competition and fixture ids: none or free

// Mode-data states: master data only, a mode's data being built, a mode's data in use (direct mode: the first
// word of a player key and the first half of a team key are array indexes).
inline constexpr uint32_t kModeDataNone = 0;
inline constexpr uint32_t kModeDataBuilding = 1;
inline constexpr uint32_t kModeDataInUse = 2;

class GameData;
struct FixtureRecord;

// Fixture kinds (FixtureRecord::kind).
inline constexpr int32_t kFixtureFirstLeg = 0;
inline constexpr int32_t kFixtureSecondLeg = 1;
inline constexpr int32_t kFixtureSingleMatch = 2;

// A tie reference (32 bits): bits 0-15 a competition id, 16-21 a round code, 22-26 a tie index (31 = none).
inline constexpr uint32_t kEmptyTieReference = 0x07F3FFFFu;  // competition 0xFFFF, round 51, tie 31

// A tie of a knockout stage (32 bytes): 0 side 0 (home) team key, 4 side 1 team key, 8 uint16 leg 0 fixture id,
// 10 uint16 leg 1 (0xFFFF = none), 12 the tie's own reference (its competition id, round code and, in bits
// 22-26, its number within its stage; 31 = free tie), 16 the reference of the tie its winner goes to, 20 of the
// tie its loser goes to, 24 and 28 the references of the ties whose winners fill side 0 and side 1. The queries
// that look legs up read the work database's fixtures; the forms taking a GameData read that block instead.
// Main thread.
struct KnockoutTie {
    TeamKey sides[2];
    uint16_t legs[2];  // LegFixtureIds
    uint32_t word12;
    uint32_t winnerReference;
    uint32_t loserReference;
    uint32_t sideReferences[2];

    // Side 0 or 1: that side's team key; the invalid key for a side of 2 or more.
    TeamKey GetTeamKey(uint32_t side) const { return side < 2 ? sides[side] : kInvalidTeamKey; }

    uint32_t GetNumber() const;
    void SetNumber(uint32_t number);  // number & 31 into bits 22-26
    // Leg 1 for index 1, leg 0 for any other index.
    void SetLeg(uint32_t index, uint16_t fixtureId);
    // Kind 0 sets leg 0, kind 1 leg 1, kind 2 leg 0 and clears leg 1; other kinds change nothing.
    void SetLegByKind(int32_t kind, uint16_t fixtureId);
    // The first leg whose fixture exists with that id and that fixture kind; 0xFFFF when none.
    uint16_t FindLegOfKind(int32_t kind) const;
    uint16_t FindLegOfKind(GameData& data, int32_t kind) const;
    bool HasSingleMatch() const;  // a leg of kind 2
    bool HasSingleMatch(GameData& data) const;
    bool HasBothLegs() const;     // legs of kinds 0 and 1
    bool HasBothLegs(GameData& data) const;
};
static_assert(sizeof(KnockoutTie) == 32 && offsetof(KnockoutTie, legs) == 8 && offsetof(KnockoutTie, word12) == 12);
static_assert(offsetof(KnockoutTie, sides) == 0 && offsetof(KnockoutTie, sideReferences) == 24);
using Tie = KnockoutTie;

inline constexpr uint32_t kTiesPerStage = 16;
inline constexpr uint32_t kFreeTieNumber = 31;

// A knockout stage entry, a round (524 bytes): 0 uint32 round item number, 4 uint32 stage kind (the round code:
// 0-41 league match days, 42-48 knockout rounds, 49 the final, 50 the match for third place, 51 none),
// 8 sixteen ties, 520 uint32 tie count (ties in use).
struct KnockoutStage {
    uint32_t itemNumber;
    uint32_t kind;
    KnockoutTie ties[kTiesPerStage];
    uint32_t tieCount;

    // True when a leg of kind 0, 1 or 2 of one of the ties is that fixture; false at once for 0xFFFF.
    bool StageContainsFixture(uint16_t fixtureId) const;
    bool StageContainsFixture(GameData& data, uint16_t fixtureId) const;
    // The first tie with a leg whose fixture is A against B or B against A; null when none.
    KnockoutTie* FindTieOfTeams(uint32_t teamKeyA, uint32_t teamKeyB);
    KnockoutTie* FindTieOfTeams(GameData& data, uint32_t teamKeyA, uint32_t teamKeyB);
    // The first free tie (number 31), numbered with its index; null when none is free.
    KnockoutTie* AllocateTie();
};
static_assert(sizeof(KnockoutStage) == 524 && offsetof(KnockoutStage, ties) == 8);
static_assert(offsetof(KnockoutStage, tieCount) == 520);
using Round = KnockoutStage;

inline constexpr uint32_t kCompetitionTeamCapacity = 48;
inline constexpr uint32_t kKnockoutStageCount = 42;

// A competition's team keys with its stages between the keys and their count, as the record lays them out.
struct TeamKeyList {
    TeamKey keys[kCompetitionTeamCapacity];
    KnockoutStage stages[kKnockoutStageCount];
    uint32_t count;

    // The key at index; the invalid key when index is not below the count (or beyond the 48 keys).
    TeamKey GetAt(uint32_t index) const;
};
static_assert(offsetof(TeamKeyList, stages) == 192 && offsetof(TeamKeyList, count) == 22200);

inline constexpr size_t kCompetitionNameBytes = 77;  // the own name, NUL-terminated when shorter

// A competition record (22,352 bytes, stored whole; byte positions):
//      0  uint16  id (0xFFFF = free)                  2  uint16  alternate id (AltId: the main competition)
//      4  uint16  next stage (NextId)                 6  uint16  previous stage (PrevId)
//      8  uint32  competition kind: the series key the master import writes (Region), which picks the names
//     12  up to 48 team keys (Entries)              204  42 knockout stages of 524 bytes (Rounds)
//  22212  uint32  team key count (EntryCount)      22216  int32 RuleG; 22220-22222 StatsSkipWhenDone, RuleH, RuleI
//  22223  the own name (empty when the master data gives none)
//  22300  uint32  decision rule (FixtureRecord::MustBeDecided): the format the master import writes (Kind:
//                 1 league, 2 group stage, 3 knockout, 4 and 5 further formats)
//  22304  the regulation values the master import writes, field by field below
//  22344  int32   rounds in use (RoundCount); 22342-22343 and 22348-22351 spare
// Names in brackets are those the database operations use; 0xFFFF in an id field means none.
struct CompetitionRecord {
    uint16_t id;
    uint16_t alternateId;
    uint16_t nextId;
    uint16_t prevId;
    uint32_t kind;
    TeamKeyList teams;
    int32_t ruleG;
    uint8_t statsSkipWhenDone;
    uint8_t ruleH;
    uint8_t ruleI;
    char name[kCompetitionNameBytes];
    uint32_t decisionRule;
    int32_t teamType;      // 0 club competition, 1 national teams, 3
    uint8_t groupIndex;    // the group's place in its stage, 255 = none
    uint8_t ruleJ;
    uint8_t thirdPlaceMatch;
    uint8_t seriesFlag;
    int32_t cardRule;
    int32_t legMode;
    int32_t ruleL;
    uint8_t ruleM;
    uint8_t padding22325;
    uint16_t competitionBallId;  // 0xFFFE = none
    int32_t seriesCode;
    uint8_t ruleA;  // 6 bits: the bench size
    uint8_t ruleB;  // 6 bits
    uint8_t qualifyingPlaces;
    uint8_t groupCount;
    uint8_t ruleC;  // extra time
    uint8_t ruleD;  // 1 bit: penalty shoot-out
    uint8_t ruleE;  // away goals
    uint8_t ruleF;  // away goals in extra time
    uint8_t seriesFlagInverse;
    uint8_t inUse;  // set once the entrants are decided
    uint8_t spare22342[2];
    int32_t roundCount;  // rounds in use, written by the schedule builders
    uint8_t spare22348[4];

    void Reset();
    KnockoutStage* GetStages() { return teams.stages; }
    // The first of the 42 stages holding the fixture in one of its ties; null when none (and for 0xFFFF).
    KnockoutStage* FindStageOfFixture(uint16_t fixtureId);
    KnockoutStage* FindStageOfFixture(GameData& data, uint16_t fixtureId);
};
static_assert(sizeof(CompetitionRecord) == 22352);
static_assert(offsetof(CompetitionRecord, alternateId) == 2 && offsetof(CompetitionRecord, kind) == 8);
static_assert(offsetof(CompetitionRecord, teams) == 12 && offsetof(CompetitionRecord, teams.stages) == 204);
static_assert(offsetof(CompetitionRecord, teams.count) == 22212 && offsetof(CompetitionRecord, name) == 22223);
static_assert(offsetof(CompetitionRecord, decisionRule) == 22300);
static_assert(offsetof(CompetitionRecord, nextId) == 4 && offsetof(CompetitionRecord, prevId) == 6);
static_assert(offsetof(CompetitionRecord, ruleG) == 22216 && offsetof(CompetitionRecord, ruleI) == 22222);
static_assert(offsetof(CompetitionRecord, teamType) == 22304 && offsetof(CompetitionRecord, groupIndex) == 22308);
static_assert(offsetof(CompetitionRecord, seriesFlag) == 22311 && offsetof(CompetitionRecord, cardRule) == 22312);
static_assert(offsetof(CompetitionRecord, ruleL) == 22320 && offsetof(CompetitionRecord, ruleM) == 22324);
static_assert(offsetof(CompetitionRecord, competitionBallId) == 22326);
static_assert(offsetof(CompetitionRecord, seriesCode) == 22328);
static_assert(offsetof(CompetitionRecord, ruleA) == 22332 && offsetof(CompetitionRecord, seriesFlagInverse) == 22340);
static_assert(offsetof(CompetitionRecord, inUse) == 22341 && offsetof(CompetitionRecord, roundCount) == 22344);

// A fixture (80 bytes, stored whole); a fixture's id is its slot index. Values after Reset in brackets.
struct FixtureRecord {
    uint16_t competitionId;  //  0 (0xFFFF)
    uint16_t fixtureId;      //  2 (0xFFFF = free) FixtureId
    uint8_t played;          //  4 (0)
    uint8_t byte5;           //  5 (0) ReplayFlag: a second leg whose own score alone decides the tie
    uint8_t goals[10];       //  6-15 (0)
    uint32_t spectators[2];  // 16 home, 20 away (0): set by the match-day preparation
    uint32_t matchWeight;    // 24 (0): 1-3
    uint32_t stadiumId;      // 28 (0)
    uint8_t bytes32[4];
    uint8_t byte36;          // 36 (15)
    uint8_t byte37;
    TeamKey homeTeam;        // 38 (invalid)
    TeamKey awayTeam;        // 42 (invalid)
    int16_t value46;         // 46 (-2)
    uint8_t firstKit[2];     // 48 home, 49 away (0)
    uint8_t secondKit[2];    // 50, 51 (0)
    PlayerKey player52;      // 52 (invalid)
    PlayerKey player60;      // 60 (invalid)
    uint32_t value68;        // 68 (51) StageKind: the round code of its round, 51 none
    int32_t kind;            // 72 (-1) Leg: kFixtureFirstLeg, kFixtureSecondLeg or kFixtureSingleMatch
    uint8_t bytes76[4];

    void Reset();

    // Result queries; goals 0-4 are the home counts and 5-9 the away counts, the fifth of each side the
    // penalty shoot-out. The forms without a GameData read the work database's (fallbacks when it is absent).
    // Side 0 home, 1 away; any other side gives the invalid key.
    TeamKey GetTeamKey(uint32_t side) const;
    // The user slot of the side's team; 0 for another side, an invalid key or a team the database lacks.
    uint32_t GetSideUserSlot(uint32_t side) const;
    uint32_t GetSideUserSlot(GameData& data, uint32_t side) const;
    uint32_t GetResult() const;                   // kResult... below
    uint32_t GetSideOutcome(uint32_t side) const;  // kOutcome... below
    TeamKey GetWinnerTeamKey() const;             // the invalid key when not played or drawn
    // Whether a drawn match must still produce a winner, by its competition's decision rule.
    bool MustBeDecided() const;
    bool MustBeDecided(GameData& data) const;
};
static_assert(sizeof(FixtureRecord) == 80);
static_assert(offsetof(FixtureRecord, played) == 4 && offsetof(FixtureRecord, goals) == 6);
static_assert(offsetof(FixtureRecord, byte36) == 36 && offsetof(FixtureRecord, homeTeam) == 38);
static_assert(offsetof(FixtureRecord, spectators) == 16 && offsetof(FixtureRecord, stadiumId) == 28);
static_assert(offsetof(FixtureRecord, awayTeam) == 42 && offsetof(FixtureRecord, value46) == 46);
static_assert(offsetof(FixtureRecord, firstKit) == 48 && offsetof(FixtureRecord, secondKit) == 50);
static_assert(offsetof(FixtureRecord, player52) == 52 && offsetof(FixtureRecord, player60) == 60);
static_assert(offsetof(FixtureRecord, value68) == 68 && offsetof(FixtureRecord, kind) == 72);

inline constexpr uint32_t kResultNotPlayed = 0;
inline constexpr uint32_t kResultHomeWin = 1;
inline constexpr uint32_t kResultAwayWin = 2;
inline constexpr uint32_t kResultDraw = 3;
inline constexpr uint32_t kOutcomeWon = 0;
inline constexpr uint32_t kOutcomeLost = 1;
inline constexpr uint32_t kOutcomeDraw = 2;
inline constexpr uint32_t kOutcomeNotPlayed = 3;
inline constexpr uint32_t kNoFixtureValue = 51;  // FixtureRecord::value68 unset

// One calendar day: 200 fixture ids (0xFFFF = none) and their count.
struct CalendarDay {
    uint16_t fixtureIds[kFixturesPerDay];  // FixtureIds
    uint16_t count;
};
static_assert(sizeof(CalendarDay) == 402);

// The calendar (146,736 bytes, saved whole): the days, then today's day index (CurrentDay), the season count
// (SeasonIndex, 0 in a mode's first season) and the days the season uses (DayCount).
struct Calendar {
    CalendarDay days[kCalendarDays];
    uint16_t currentDay;
    uint16_t seasonIndex;
    uint16_t dayCount;

    void Reset();
};
static_assert(sizeof(Calendar) == 146736);

// A standings row (24 bytes): 0 team key (invalid after reset), 4 int32 rank (1 = top; -1 after reset), 8 points,
// 9 wins, 10 losses, 11 draws, 12 int32 goals for, 16 int32 goals against, 20 played.
struct StandingsRow {
    TeamKey team;
    int32_t rank;
    uint8_t points;
    uint8_t wins;
    uint8_t losses;
    uint8_t draws;
    int32_t goalsFor;
    int32_t goalsAgainst;
    uint8_t played;
    uint8_t padding21[3];
};
static_assert(sizeof(StandingsRow) == 24 && offsetof(StandingsRow, points) == 8);
static_assert(offsetof(StandingsRow, goalsFor) == 12 && offsetof(StandingsRow, played) == 20);

// A standings record (3,212 bytes, stored whole): 0 competition id, 4 snapshot round (51 = none), 8 tie-break
// criteria, 52 the rows in table order, 820 the rows as they stood before the round, 1,588 the goal ranking and
// 2,396 the assist ranking (each led by its uint32 entry count), 3,204 the row count (RowCount), 3,208 the
// previous rows' count.
struct StandingsRecord {
    uint16_t competitionId;  // 0xFFFF = free
    uint8_t padding2[2];
    uint32_t value4;         // 51 after reset
    uint8_t bytes8[44];
    StandingsRow tableA[32];
    StandingsRow tableB[32];
    uint8_t subA[808];       // owned by the database operations
    uint8_t subB[808];
    uint32_t rowCount;
    uint32_t previousRowCount;

    void Reset();
};
static_assert(sizeof(StandingsRecord) == 3212);
static_assert(offsetof(StandingsRecord, value4) == 4 && offsetof(StandingsRecord, tableA) == 52);
static_assert(offsetof(StandingsRecord, tableB) == 820 && offsetof(StandingsRecord, subA) == 1588);
static_assert(offsetof(StandingsRecord, subB) == 2396 && offsetof(StandingsRecord, rowCount) == 3204);

struct TeamListEntry {
    TeamKey team;
    int32_t a;
    int32_t b;
    uint8_t data[16];
};
static_assert(sizeof(TeamListEntry) == 28);

template <uint32_t N>
struct TeamList {
    TeamListEntry entries[N];
    uint32_t count;

    void Reset() {
        for (TeamListEntry& entry : entries) entry = {kInvalidTeamKey, -1, -1, {}};
        count = 0;
    }
};

struct SlotTable24 {
    struct Entry {
        uint16_t id;
        uint8_t padding[2];
        int32_t a;
        uint32_t b;
    } entries[24];
    int32_t tail[2];

    void Reset();
};

struct TableGroup {
    struct PairSlot {
        int16_t id;
        uint8_t padding[2];
        uint32_t value;
    };
    struct Entry420 {
        int32_t id;
        PairSlot pairs[16];
    } entries420[420];
    struct Entry100 {
        int32_t id;
        uint32_t a;
        TeamKey teamA;
        TeamKey teamB;
        uint32_t b;
        uint32_t c;
    } entries100[100];
    struct Entry36 {
        int32_t id;
        uint32_t a;
        int32_t b;
        int32_t c;
        uint8_t pairs[5][8];
    } entries36[36];
    uint8_t runs[2][36][16];
    CareerMarket market;  // the transfer market's further records (CareerMarket.h)
    uint8_t reserved[28624 - sizeof(CareerMarket)];

    void Reset();
};
static_assert(sizeof(TableGroup) == 89632);  // saved whole

struct Entries184 {
    struct Entry {
        uint16_t id;
        uint8_t padding[2];
        uint32_t value;
        uint8_t rest[176];
    } entries[32];
    uint8_t tail[32];

    void Reset();
};
static_assert(sizeof(Entries184::Entry) == 184);
static_assert(sizeof(Entries184) == 5920);  // saved whole

// A mode's own values that no master table carries, set by the mode logic and its set-up screens (1,432 bytes, at
// the front of the random block's room, so a mode save carries them). Zero after reset, but for the keys (the
// invalid keys) and the two competition ids (0xFFFF).
inline constexpr uint32_t kModeUserSlots = 32;
inline constexpr uint32_t kNationalSquadSize = 23;
inline constexpr uint32_t kNoticeSlotCount = 23;

struct ModeValues {
    uint16_t careerLeagueId;       // CareerLeagueId: the club career's top-division league
    uint16_t tournamentId;         // the current tournament's competition id
    uint8_t userTeamCount;         // UserTeamCount
    uint8_t seasonOverFlag;        // SeasonOverFlag: 1 once every competition in use is finished
    int8_t skillTrainingLevel;
    int8_t positionTrainingLevel;
    int32_t moneyUnit;             // MoneyUnit, 0-4
    int32_t tournamentOption;
    int32_t tournamentVariant;
    int32_t tournamentQualifiersOn;
    int32_t cupFormatSetting;      // CupFormatSetting, 2 or 3
    int32_t regulationChoice;          // RegulationChoice
    int32_t selectedPageCode;
    int32_t viewedCompetitionRegion;   // ViewedCompetitionRegion
    int32_t viewedCompetitionVariant;  // ViewedCompetitionVariant, 0-2
    int32_t careerHeroForced;
    PlayerKey careerHeroKey;       // the single-player career's own player
    TeamKey nationalTeamKey;
    PlayerKey nationalSquadKeys[kNationalSquadSize];
    int32_t noticeSlots[kNoticeSlotCount];  // 0 = empty
    uint8_t todayMatchRules[8];
    uint8_t userPadValues[kModeUserSlots];
    uint8_t userSideFlags[kModeUserSlots];
    uint8_t userMemberCounters[kModeUserSlots][kTeamMemberCapacity];  // 0-30

    void Reset();
};
static_assert(sizeof(ModeValues) == 1432 && std::is_trivially_copyable_v<ModeValues>);

// A copy of a user team's game plan (474 bytes): its three formation blocks, its 144 bytes of tactics settings
// and its three 16-bit values, as the team record holds them.
struct UserGamePlan {
    uint8_t formations[kTacticSetCount][kTacticSetSize];
    uint8_t settings[kTeamPlanSettingsBytes];
    uint16_t values[kTeamPlanValueCount];
};
static_assert(sizeof(UserGamePlan) == 474);

// The choices of the player creation of the single-player career (NewPlayerPosition 0-12, NewPlayerField51,
// NewPlayerNationality); the new player's record itself is the player block's (NewPlayerRecord).
struct NewPlayerChoices {
    int32_t position;
    int32_t field51;
    uint16_t nationality;
    uint8_t padding[2];
};
static_assert(sizeof(NewPlayerChoices) == 12);

// Saved whole (83,376 bytes); the byte at 31,845 is a fixed place of the saved block.
struct RandomBlock {
    struct Pair {
        uint32_t a;
        int32_t b;
    };
    uint32_t random[3];  // generator words, 13 each after reset
    TeamKey teams[32];
    ModeValues modeValues;
    UserGamePlan userGamePlans[kModeUserSlots];  // UserGamePlans: each user team's plan of its last match day
    NewPlayerChoices newPlayer;                  // the single-player career's new player, as the user chose him
    uint8_t reserved1596[31705 - sizeof(ModeValues) - sizeof(userGamePlans) - sizeof(NewPlayerChoices)];
    uint8_t heroFlag;            // 1 when a career save's hero brought into this mode had it set
    uint8_t reserved31846[330];
    Pair selections[32][200];

    void Reset();
};
static_assert(offsetof(RandomBlock, heroFlag) == 31845 && offsetof(RandomBlock, selections) == 32176);
static_assert(offsetof(RandomBlock, modeValues) == 140);
static_assert(sizeof(RandomBlock) == 83376);

// Saved whole (4,920 bytes); the player record at 332 and the 16-bit index at 2,880 are fixed places of the
// saved block.
struct PlayerBlock {
    struct Entry {
        uint32_t value;  // 39 after reset
        PlayerKey player;
        uint32_t a;
        int16_t b;
        uint8_t padding[2];
    };
    // userSlotEntries: the player a user slot controls (zero after reset).
    struct UserSlotEntry {
        int32_t userSlot;
        PlayerKey player;
        uint8_t rest[12];
    };
    // careerHistory: one season of the career (40 bytes): 0 team key (invalid: an unused entry), 4 packed counts
    // (A bits 0-11, B bits 12-23, the score byte at byte 7), 8 count C (bits 0-9).
    struct CareerHistoryEntry {
        TeamKey team;
        uint32_t counts;
        uint32_t countC;
        uint8_t rest[28];
    };
    UserSlotEntry userSlotEntries[4];
    uint32_t words[21];
    uint8_t bytes88[88];
    TeamKey seasonTeamSlots[2];  // SeasonTeamSlots, kept by the career mode logic (invalid after reset)
    uint16_t careerOwnerValue;   // the club career's owner value
    uint8_t reserved278[54];
    PlayerRecord player;  // the career hero
    Entry entries[100];
    uint8_t reserved2736[144];
    uint16_t heroIndex;  // the hero's index among the career's player records
    uint8_t padding2882[2];
    CareerHistoryEntry careerHistory[41];
    uint8_t reserved4524[396];

    void Reset();
};
static_assert(offsetof(PlayerBlock, player) == 332 && offsetof(PlayerBlock, heroIndex) == 2880);
static_assert(sizeof(PlayerBlock::UserSlotEntry) == 24 && sizeof(PlayerBlock::CareerHistoryEntry) == 40);
static_assert(offsetof(PlayerBlock, careerHistory) == 2884 && offsetof(PlayerBlock, seasonTeamSlots) == 268);
static_assert(sizeof(PlayerBlock) == 4920);

struct TitleTable {
    struct Item {
        uint32_t value;  // 14 after reset
        PlayerKey player;
        TeamKey team;
        uint32_t a;
    };
    struct Entry {
        uint16_t id;
        uint8_t padding[2];
        Item items[92];
    } entries[50];

    void Reset();
};
static_assert(sizeof(TitleTable::Item) == 20);
static_assert(sizeof(TitleTable) == 92200);  // saved whole

struct FourEntryTable {
    struct Member {
        PlayerKey player;
        uint8_t value;
        uint8_t padding[3];
    };
    struct Slot {
        int16_t id;
        uint8_t padding[2];
        uint32_t value;
    };
    struct Entry {
        uint32_t value;  // 4 after reset
        Member members[6];
        Slot slots[7];
    } entries[4];

    void Reset();
};

// A derby (team pair) entry: two team ids, then a word holding the derby id (the pair value, bits 0-8) and its
// level (the grade, bits 9-10); the word's other bits belong to no field and are kept by Set.
struct DerbyEntry {
    uint16_t teamA;
    uint16_t teamB;
    uint32_t word;

    // Fields 0 derby id, 1 team id A, 2 team id B, 3 level: writes out and returns true; false for another field.
    bool Get(uint32_t field, int32_t& out) const;
    // Kind 0 from a master derby record (uint16 team A at 0, uint16 team B at 2, and at 4 a uint16 with the id
    // in bits 0-9 and the level in bits 10-13, of which 9 and 2 bits are kept); kind 1 {0, 0, 0, 0}; kind 2
    // {-1, -1, 511, 3}; any other kind {0, 0, 1, 0}.
    void Set(const void* masterRecord, uint32_t kind);
};
static_assert(sizeof(DerbyEntry) == 8);
using TeamPairEntry = DerbyEntry;

// A fixed entry position: a team's place (1-based) in a competition's (or group's) draw.
struct EntryPosition {
    uint16_t position;
    uint16_t competitionId;
    TeamKey team;
};
static_assert(sizeof(EntryPosition) == 8 && offsetof(EntryPosition, team) == 4);

// The master import's side values per country id (the extra country table): its uint16 and its byte.
inline constexpr uint32_t kCountrySideCount = 512;
struct CountrySideEntry {
    uint16_t value;
    uint8_t byteValue;
    uint8_t padding;
};

inline constexpr uint32_t kPresetBallCount = 6;

// Block 36 (1,666,424 bytes, stored whole), written by the post-match update.
struct LargeBlock {
    uint8_t entries[30][1732];
    struct Buffer {
        uint32_t word;
        uint8_t data[230400];
        uint8_t tail;
        uint8_t padding[3];
    } buffers[7];
    struct Entry {
        PlayerKey player;
        uint32_t a;
        uint32_t b;
    } players[100];
    uint32_t words[2];

    void Reset();
};
static_assert(sizeof(LargeBlock) == 1666424);

struct AppearanceEntries {
    uint8_t first[32][88];
    uint32_t firstCount;
    uint8_t second[64][88];
    uint32_t secondCount;

    void Reset();
};

class GameData {
public:
    // Constructs every member in its initial state, mode-data state 0, then runs Reset.
    GameData();

    // ---- finders: null when nothing matches ----

    // Direct mode: the record at index first & 0xFFFF (null from 25,097 on); otherwise FindPlayerSorted.
    PlayerRecord* FindPlayer(uint32_t first, uint32_t id);
    // Lower bound over the sorted records, then the 64 reserve records one by one. The invalid key finds nothing.
    PlayerRecord* FindPlayerSorted(uint32_t first, uint32_t id);
    // Direct mode: the record at the key's first half (null from 853 on and for the invalid key); otherwise
    // lower bound over the sorted teams, then the two reserve teams (a later match wins).
    TeamRecord* FindTeam(uint32_t teamKey);
    TeamRecord* FindTeamSorted(uint32_t teamKey);
    // Direct mode: the first of the 200 records with that id; otherwise lower bound over the sorted records.
    CompetitionRecord* FindCompetition(uint16_t id);
    FixtureRecord* FindFixture(uint16_t id);        // first of the 6,500 with that id
    StandingsRecord* FindStandings(uint16_t id);    // first of the 200 with that id
    StadiumEntry* FindStadium(uint16_t id);         // lower bound over the entries in use
    BallEntry* FindBall(uint16_t id);
    // Team ids with bits 12-15 cleared; {A, B} then {B, A}. On a hit writes the 9-bit pair value and the
    // 2-bit grade and returns true.
    bool FindTeamPair(uint16_t teamA, uint16_t teamB, uint32_t& pairValue, uint32_t& grade) const;
    bool FindTeamPairByKeys(uint32_t teamKeyA, uint32_t teamKeyB, uint32_t& pairValue, uint32_t& grade) const;
    // The key of the first sorted team of that user slot (filter 1: only teams of kind 1), else the invalid key;
    // the invalid key at once for user slot 255.
    void FindTeamOfUser(uint32_t& outKey, uint32_t userSlot, uint32_t filter) const;
    bool ContainsPlayer(const PlayerKey& key) const;  // linear over all 25,097 records
    // Direct mode only: the first word of the first record from start on whose packed id equals id; 0xFFFF
    // when none or not in direct mode.
    uint16_t FindPlayerIndexByPackedId(uint32_t id, uint32_t start) const;

    // ---- getters: never null ----

    // Direct mode: the record at the index (record 0 from 25,097 on); otherwise FindPlayerSorted, falling back
    // to the fourth dummy player.
    PlayerRecord* GetPlayer(uint32_t first, uint32_t id);
    PlayerRecord* GetPlayerSorted(uint32_t first, uint32_t id);
    TeamRecord* GetTeam(uint32_t teamKey);  // falls back to team 0
    CompetitionRecord* GetCompetition(uint16_t id);
    FixtureRecord* GetFixture(uint16_t id);
    StandingsRecord* GetStandings(uint16_t id);
    StadiumEntry* GetStadiumEntry(uint32_t index);  // entry 0 from 40 on
    BallEntry* GetBallEntry(uint32_t index);        // entry 0 from 50 on
    BootsEntry* GetBootsEntry(uint32_t index);      // entry 0 from 100 on
    CountryEntry* GetCountryByIndex(uint32_t index);  // entry 0 from the country count on
    CountryEntry* GetCountry(uint32_t countryId);     // by the 9-bit id; entry 0 when not found
    uint16_t GetStadiumOrder(uint32_t n) const;  // the n-th display index, 0 from the order count on
    uint16_t GetBootsOrder(uint32_t n) const;
    void SetStadiumOrder(uint32_t n, uint16_t value);  // n below 40
    void SetBallOrder(uint32_t n, uint16_t value);     // n below 50
    void SetBootsOrder(uint32_t n, uint16_t value);    // n below 100

    // ---- changers ----

    // Nothing at 25,000 sorted records. Replaces the record of an equal key; otherwise inserts in key order
    // (in direct mode only at the end). The reserve is never moved.
    void InsertPlayer(const PlayerRecord& record);
    // Nothing in direct mode or for an unknown key. A sorted record is removed (later ones move down, the
    // freed last slot is reset); a key that only a reserve record holds has that record reset in place.
    void RemovePlayer(uint32_t first, uint32_t id);
    FixtureRecord* AllocateFixture();  // the first free slot with its index as id; null when all are used
    // Null when 200 are counted; else the first free record gets the id and the count grows.
    StandingsRecord* AllocateStandings(uint16_t competitionId);
    uint32_t NextPlayerIndex() { return nextPlayerIndex++; }
    uint32_t NextTeamIndex() { return nextTeamIndex++; }
    // The three counts recomputed from the records with a valid key over the whole arrays.
    void Recount();
    void ResetStandings();
    // Inserts a cleared team with that key in key order, or returns the team that has it; null when the sorted
    // part is full (851) or the key is invalid.
    TeamRecord* AddTeam(uint32_t teamKey);
    uint32_t GetTeamCount() const { return teamCount; }
    TeamRecord* GetTeamAt(uint32_t index) { return index < teamCount ? &teams[index] : nullptr; }
    bool IsDirectMode() const { return modeDataState == kModeDataInUse; }

    // ---- calendar queries (today is the current day index; day 0 when it is 365 or more) ----

    // Today's first unplayed fixture in which a user's team plays; 0xFFFF when none.
    uint16_t FindTodaysMatch();
    // True when today's match exists and no other fixture of a user's team comes before it in the day's list.
    bool IsFirstUserMatchOfDay();
    // Byte 68 of the day's first fixture whose competition is in use and has that id or alternate id; 51 when
    // none or the day is 365 or more.
    uint32_t GetFixtureValueOfDay(uint16_t competitionId, uint32_t dayIndex);

    // ---- side lists ----

    // The ids of the balls of that kind that exist, ordered by their field 4 (ascending).
    void CollectBallsOfKind(uint32_t kind, IdVector& out);
    // The ids of the stadiums of that group that exist, ordered by their order value (ascending).
    void CollectStadiumsOfGroup(uint32_t group, IdVector& out);

    // ---- resets ----

    void Reset();
    // Before a saved mode is copied back in; blocks 18 and 20 are kept when keep is set.
    void ResetForModeLoad(bool keep);
    void ResetSchedule();
    // Before the login reload converts the tables again.
    void ClearForReimport();

    // ---- members, in the block's order ----
    PlayerRecord players[kPlayerCapacity];
    TeamRecord teams[kTeamRecordCapacity];
    CompetitionRecord competitions[kCompetitionCapacity];
    uint32_t playerCount;
    uint32_t teamCount;
    uint32_t competitionCount;
    uint32_t nextPlayerIndex;
    uint32_t nextTeamIndex;
    CompetitionEntryIndex entryIndex;
    uint8_t flag;
    FixtureRecord currentFixture;
    FixtureRecord fixtures[kFixtureCapacity];
    Calendar calendar;
    StandingsRecord standings[kStandingsCapacity];
    uint32_t standingsCount;
    TeamList<600> teamListA;
    TeamList<300> teamListB;
    SlotTable24 slotTable24;
    TableGroup tableGroup;
    Entries184 entries184;
    RandomBlock randomBlock;
    ModeSettingsTable modeSettings;
    PlayerBlock playerBlock;
    TitleTable titleTable;
    FourEntryTable fourEntryTable;
    uint32_t modeDataState;
    StadiumEntry stadiums[kStadiumCapacity];
    uint32_t stadiumCount;
    uint16_t stadiumOrder[kStadiumCapacity];
    uint32_t stadiumOrderCount;
    StadiumOrderList stadiumOrderList;
    BallEntry balls[kBallCapacity];
    uint32_t ballCount;
    uint16_t ballOrder[kBallCapacity];
    uint32_t ballOrderCount;
    BallKindList ballKinds;
    BootsEntry boots[kBootsCapacity];
    uint32_t bootsCount;
    uint16_t bootsOrder[kBootsCapacity];
    uint32_t bootsOrderCount;
    CountryEntry countries[kCountryCapacity];
    uint32_t countryCount;
    TeamPairEntry teamPairs[kTeamPairCapacity];
    uint32_t teamPairCount;
    PlayerRecord dummyPlayers[kDummyPlayerCount];
    EntryPosition entryPositions[kEntryPositionCapacity];  // sorted by competition id
    uint32_t entryPositionCount;
    SortedIdLists idLists;
    TeamRecord spareTeam;
    PlayerRecord sparePlayers[kSparePlayerCount];
    LargeBlock largeBlock;
    AppearanceEntries appearanceEntries;
    // Master-import side values (not part of any saved block): the preset ball ids and the country side table.
    uint16_t presetBallIds[kPresetBallCount];
    CountrySideEntry countrySide[kCountrySideCount];

private:
    // Index of the first sorted player not ordered before {first, id}.
    uint32_t LowerBoundPlayer(uint32_t first, uint32_t id) const;
    uint32_t LowerBoundTeam(TeamKey key) const;
    void ResetModeBlocks();  // blocks 16, 17, 19, 21
};

static_assert(std::is_trivially_copyable_v<GameData>);
static_assert(std::is_standard_layout_v<GameData>);

// Bytes of the saved leading part: the players through the competition entry index.
inline constexpr size_t kGameDataLeadingPartSize = offsetof(GameData, flag);

// Allocates and constructs a game data block on heap 28; null when the heap is short. Main thread.
GameData* CreateGameData();
// Destroys and frees a block made by CreateGameData; nothing for null.
void DestroyGameData(GameData* data);

// ---- id helpers ----
// 32-bit ids: kind in bits 28-31, number in bits 0-27; 16-bit ids: kind in bits 12-15, number in bits 0-11.
// Kinds 0-5 are in use; a kind above 5 is made as 0, and an id from 0x60000000 (0x6000) on reads as kind 0.

uint32_t ClearIdKind(uint32_t id);
void ClearIdKind(uint32_t id, uint32_t& out);
uint32_t GetIdKind(uint32_t id);
uint32_t GetIdKind2(uint32_t id);
uint32_t GetIdKind2(uint32_t id, uint32_t ignored);
bool IsIdOfKind(uint32_t id, uint32_t kind);
bool IsKindOfId(uint32_t kind, uint32_t id);
uint16_t ClearIdFlags(uint16_t id16);
uint32_t GetIdKind16(uint16_t id16);
uint32_t MakeId(uint32_t number, uint32_t kind);
void MakeId(uint32_t number, uint32_t kind, uint32_t& out);
uint16_t MakeId16(uint32_t number, uint32_t kind);
// {first, number without its kind} or {first, MakeId(number, kind)}.
void MakePlayerKey(PlayerKey& out, uint32_t first, uint32_t number);
void MakePlayerKey(PlayerKey& out, uint32_t first, uint32_t number, uint32_t kind);

}  // namespace tmpdb
