// Test data for the database operations: sample tier S0, the mode data a test names written straight into a game
// data block, and the S1 sample database imported from the built data folder.
//
// S0 holds what the mode logic makes and no master table carries: calendar days, fixtures, rounds and ties,
// standings rows, ranking tables, award records, user slots, the direct-index flag, the mode values and the
// stored random state; for tests that need no clubs it also adds bare competitions and teams. The builder writes
// only what a test asks for: it never schedules fixtures or computes standings. Test code only; main thread.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "gamedb/work/CareerRecords.h"
#include "gamedb/work/Counts.h"
#include "gamedb/work/GameData.h"

namespace tmpdb::testing {

inline constexpr uint32_t kNotListed = 0xFFFF;      // FixtureSpec::day: the fixture is on no calendar day
inline constexpr uint32_t kNoRoundCode = 51;        // a fixture without a round
inline constexpr uint32_t kNoUser = kNoUserSlot;    // 255

// Goals of one side by period: first half, second half, the two halves of extra time, the shoot-out.
using Goals = std::array<uint8_t, 5>;

// A team key of index half 0 and that team id (the keys the import gives clubs).
constexpr TeamKey Club(uint16_t teamId) { return TeamKey{0, teamId}; }

// The fields of a fixture a test names; everything else keeps the reset values.
struct FixtureSpec {
    uint16_t competitionId = kNoId16;
    TeamKey home = kInvalidTeamKey;
    TeamKey away = kInvalidTeamKey;
    uint32_t day = kNotListed;           // listed on this calendar day (appended to its ids)
    uint32_t stageKind = kNoRoundCode;   // StageKind
    int32_t leg = kFixtureSingleMatch;   // Leg
    bool played = false;
    Goals homeGoals{};
    Goals awayGoals{};
    uint8_t replayFlag = 0;
};

class GameDataBuilder {
public:
    explicit GameDataBuilder(GameData& data) : data_(data) {}
    GameData& Data() { return data_; }

    // ---- calendar ----
    // CurrentDay, DayCount and SeasonIndex as given (not checked: tests of damaged saves pass any value).
    GameDataBuilder& SetCalendar(uint16_t currentDay, uint16_t dayCount, uint16_t seasonIndex = 0);
    // Appends a raw id (0xFFFF included) to a day's list; nothing when the day is 365 or more or it holds 200.
    GameDataBuilder& ListOnDay(uint32_t day, uint16_t fixtureId);
    // Writes a day's count field as it stands (tests of damaged counts).
    GameDataBuilder& SetDayCountField(uint32_t day, uint16_t count);

    // ---- fixtures ----
    // Takes the first free fixture slot (its index is its id), fills the named fields and lists it on its day.
    // 0xFFFF when every slot is taken.
    uint16_t AddFixture(const FixtureSpec& wanted);
    // Copies a fixture into the current match (TodayMatch); 0xFFFF clears it to the reset record.
    GameDataBuilder& SetCurrentMatch(uint16_t fixtureId);

    // ---- competitions ----
    // A bare competition record inserted in id order (records in use stay sorted, the count grows): the given
    // Region, Kind and AltId, NextId and PrevId 0xFFFF, no entries and no rounds. An existing id is reset.
    CompetitionRecord& AddCompetition(uint16_t id, int32_t region, uint32_t kind, uint16_t altId = kNoId16);
    // The record in use with that id; the first record when none has it (tests assert on the id).
    CompetitionRecord& Competition(uint16_t id);
    // Replaces the entry list with the keys as given (invalid keys kept: a raw write, at most 48).
    GameDataBuilder& SetEntries(uint16_t id, std::initializer_list<TeamKey> keys);
    GameDataBuilder& SetInUse(uint16_t id, uint8_t inUse);
    // NextId and PrevId of a stage.
    GameDataBuilder& LinkStages(uint16_t id, uint16_t prevId, uint16_t nextId);

    // ---- rounds and ties ----
    // Appends a round with that round code to the competition (RoundCount grows): no ties, every tie reset
    // (no teams, no legs, empty references, free). Answers the round's index, or 0xFFFF when 42 are in use.
    uint32_t AddRound(uint16_t competitionId, uint32_t roundCode);
    // Appends a tie to a round (its tie count grows): the two sides, the two leg fixture ids and its own
    // reference {competition, round code, index}; side references empty. Null when the round holds 16.
    Tie* AddTie(uint16_t competitionId, uint32_t roundIndex, TeamKey side0, TeamKey side1,
                uint16_t leg0 = kNoId16, uint16_t leg1 = kNoId16);
    // A tie reference {competition id, round code, tie index}.
    static uint32_t MakeTieReference(uint16_t competitionId, uint32_t roundCode, uint32_t tieIndex);

    // ---- standings ----
    // Appends a row {team, rank, points} to the competition's standings record (allocated when it has none) and
    // counts it in RowCount. Nothing when the record holds 32 rows or none can be allocated.
    GameDataBuilder& AddStandingsRow(uint16_t competitionId, TeamKey team, int32_t rank, uint8_t points = 0);
    // GoalRankingCount and AssistRankingCount of the competition's standings record (allocated when needed).
    GameDataBuilder& SetRankingCounts(uint16_t competitionId, uint32_t goals, uint32_t assists);

    // ---- teams ----
    // A bare team record inserted in key order with that country id and team type (0 club, 1 national team),
    // no members and no user. Null when the sorted part is full.
    TeamRecord* AddTeam(TeamKey key, uint32_t countryId = 0, uint32_t teamType = 0);
    // The team's UserSlot (255 = none); nothing for a team the data lacks.
    GameDataBuilder& SetUserTeam(TeamKey key, uint32_t userSlot);
    // Region list `list` of the region entry index, replaced by the ids as given.
    GameDataBuilder& SetRegionList(uint32_t list, std::initializer_list<uint16_t> teamIds);
    // A fixed entry position row {position, competition, team}, inserted after the rows of lower or equal ids.
    GameDataBuilder& AddEntryPosition(uint16_t competitionId, uint16_t position, TeamKey team);

    // ---- rankings and awards ----
    // teamRankingTable {team, rank, club class value} and nationalTeamRankingTable {team, rank}: appended.
    GameDataBuilder& AddTeamRanking(TeamKey team, int32_t rank, int32_t classValue = 0);
    GameDataBuilder& AddNationalRanking(TeamKey team, int32_t rank);
    // An entry {category, player} of the award record of that kind (the record is taken from the first free one
    // when none has the kind); the first entry's player is the record's winner.
    GameDataBuilder& AddAwardEntry(uint16_t kind, int32_t category, PlayerKey player);

    // ---- mode state ----
    // The direct-index flag: 0 none, 1 while mode data are created, 2 keys address records directly.
    GameDataBuilder& SetDirectIndex(uint32_t flag);
    // databaseRandomState: the three channel words.
    GameDataBuilder& SetRandomState(uint32_t channel0, uint32_t channel1, uint32_t channel2);
    ModeValues& Mode() { return data_.randomBlock.modeValues; }

    // ---- players and squads (BuilderMatchDay.cpp) ----
    // A player record {0, id} of no team inserted in key order: registered position, aptitude 2 for the positions
    // of the aptitude mask (bit p: position p; the registered position is always added), every ability 14-35 at
    // `ability`, condition level and match fitness as given, age 25. Its key; the invalid key when the data holds
    // 25,000 players.
    PlayerKey AddPlayer(uint32_t playerId, uint32_t position, uint32_t ability = 70, uint32_t aptitudeMask = 0,
                        uint32_t condition = kResetCondition, uint32_t fitness = kResetMatchFitness);
    // Appends the player to the team's members (the member count grows; nothing at 32) and gives him the team as
    // his club (team type 0) or national team.
    GameDataBuilder& AddMember(TeamKey team, PlayerKey player);
    // The eleven slot positions of the team's first formation (coordinates 0).
    GameDataBuilder& SetFormation(TeamKey team, std::initializer_list<uint32_t> positions);
    // The team's member order: the given entries, then 255.
    GameDataBuilder& SetMemberOrder(TeamKey team, std::initializer_list<int32_t> order);
    // The team's member order entry k (0-31).
    static int32_t MemberOrderAt(const TeamRecord& team, uint32_t k);

    // ---- draws (BuilderDraw.cpp) ----
    // A team (AddTeam) with `members` players of ids team id x 100 + 1 ..., every ability at `ability`, so that
    // teams rate in the order of their abilities. The record; null when the team cannot be added.
    TeamRecord* AddRatedTeam(TeamKey key, uint32_t countryId, uint32_t teamType, uint32_t ability,
                             uint32_t members = 16);
    // Switches the block to direct indices (direct-index flag 2) the way mode data set it up: every team key and
    // player key takes its record index, members, player links, entries and entry positions follow, and each
    // team's Region becomes the first region code listing it (FindRegionOfTeam). Add rankings afterwards.
    GameDataBuilder& UseDirectIndex();
    // The key of the first team in use with that id; the invalid key when none.
    TeamKey KeyOf(uint16_t teamId) const;

    // ---- club career (BuilderEconomy.cpp) ----
    // A player's club career fields as named (the rest kept): salary, reputation, contentment, contract years
    // (length and years left), transferState.
    GameDataBuilder& SetCareer(PlayerKey player, int32_t salary, uint32_t reputation, uint32_t contentment,
                               uint32_t contractYears, uint32_t transferState = 0);
    // The user's club accounts (clubAccounts).
    ClubAccounts& Accounts() { return data_.tableGroup.market.accounts; }
    // A transfer list in use for the club: its entries {player, entry kind 0, offer stage, deal state}, the rest
    // ending the list. Its index; 0xFFFF when 420 are in use.
    struct ListEntry {
        PlayerKey player;
        uint8_t offerStage = 0;
        uint8_t dealState = 0;
    };
    uint32_t AddTransferList(TeamKey club, std::initializer_list<ListEntry> entries);
    // A negotiation slot for the player in that state (PrepareNegotiationSlot); null when none is free.
    NegotiationSlot* AddNegotiation(PlayerKey player, int32_t state, TeamKey seller = kInvalidTeamKey,
                                    TeamKey buyer = kInvalidTeamKey, int32_t fee = 0, int32_t salary = 0,
                                    int32_t dealKind = 1);
    // An offer to the hero from the club in that state, with salary and years.
    GameDataBuilder& AddHeroOfferEntry(TeamKey club, int32_t state, int32_t salary = 0, int32_t years = 0);
    // Special title record n (0-3): title kind and winner.
    GameDataBuilder& SetSpecialTitle(uint32_t n, int32_t titleKind, PlayerKey winner);
    // A mode event queue entry of that kind about the player (the first free entry).
    GameDataBuilder& AddModeEvent(uint32_t kind, PlayerKey player = kInvalidPlayerKey);

private:
    GameData& data_;
};

// Imports the S1 sample master database from the built data folder into data, the way the game does (one import
// step per frame), and releases the master tables afterwards. The data folder is the build's unless one is given.
// False with the reason in error when the import does not finish within ten seconds. Main thread.
bool ImportSampleDatabase(GameData& data, std::string* error, const std::string& dataFolder = "");

}  // namespace tmpdb::testing
