// Team, user-team and mode queries: the user's team and club, team and player keys by id, season totals of a
// team and of the career history, league format and region classes, the bench size of a fixture, accounting
// texts and the variant and kind of the running mode. One operation writes: RelinkClubMembers.
//
// The first user's team is the team whose UserSlot is 0 (GameData::FindTeamOfUser). Player keys compare by the
// low 16 bits of their record index and their whole 32-bit id. Searches walk the records in use in record order.
// The thread that may read (for RelinkClubMembers, write) the work database's records.
#pragma once

#include <cstdint>

#include "gamedb/work/GameData.h"

namespace tmpdb {

// The answer of GetAccountingItemTextId for an item or half without a text.
inline constexpr int32_t kNoAccountingText = -1;
// What GetPlayerIdNumber and GetTeamIdOfKey answer for the invalid key.
inline constexpr uint32_t kNoIdNumber = 0x7FFF;
// League format and region classes of a team without a listed region.
inline constexpr uint32_t kDefaultLeagueFormat = 5;
inline constexpr uint32_t kDefaultRegionClass = 7;

// ---- the user's team and players ----

// The first user's team key, or the invalid key.
uint32_t GetFirstUserTeam(const GameData& data);
// True when the key is one of the members of the first user's team.
bool IsPlayerInUserTeam(GameData& data, const PlayerKey& player);
// Whether user slot s (0-3; above 3 reads the first entry of userSlotEntries, as does a slot no entry has)
// controls a player of his own: in the club career a member of the first user's team, in the single-player career
// the career hero (CareerHeroKey); false in other modes.
bool IsUserSlotPlayerOwn(GameData& data, uint32_t userSlot);
// True when the first (second) team of SeasonTeamSlots is valid and not the first user's team.
bool IsSeasonTeamAOther(const GameData& data);
bool IsSeasonTeamBOther(const GameData& data);
// Club career: some member of the first user's team has a national team; single-player career: the hero has one.
bool HasUserPlayerWithSecondTeam(GameData& data);
// Single-player career only: the hero's career word has one of its top three bits set, his listingState is 3 or
// 4, or one of the 36 hero offers holds a valid team in state 4 (accepted).
bool HasHeroTransferActivity(GameData& data);

// ---- season totals ----

// The sum of counter k (0-3 the counter bytes, 4 and 5 the two words) of the team's competition slots for the
// decided stage competitions (AltId set, not 9 or 77, outside a split season's halves) whose main competition
// the team is registered in; once per such stage record. 0 for the invalid key or another k.
uint32_t SumTeamSeasonRecord(GameData& data, uint32_t teamKey, uint32_t counter);
// Over the counting entries of careerHistory (or only the last one when lastOnly is 1): k 0 the sum of count B,
// 1 of count C, 4 of count A, 5 the mean score weighted by count A (0 when the weighted sum is 0); another k 0.
uint32_t SumHeroSeasonHistory(const GameData& data, uint32_t value, uint8_t lastOnly);
// The player's RatingTotal / Appearances in that competition's slot; 0 without a slot or appearances.
uint32_t GetPlayerCompetitionAverage(GameData& data, const PlayerKey& player, uint16_t competitionId);

// ---- classes, sizes and texts ----

// The league format class (0-5) of the team's region: with the direct-index flag set, of its Region (5 for the
// invalid key); before, of the first table region whose region entry list holds the team id; 5 when none.
uint32_t GetTeamLeagueFormat(GameData& data, uint32_t teamKey);
// The region class of the team's Region (region 22 reads the Region of the first team entered in
// CareerLeagueId): 1, 2, 3, 5, or 7 for an unlisted region.
uint32_t GetTeamRegionClass(GameData& data, uint32_t teamKey);
// The bench size (RuleA) of the main competition of the fixture's competition.
uint8_t GetFixtureBenchSize(GameData& data, uint16_t fixtureId);
// The message-text id of accounting item 22, 23 or 40 for half 1 or 2; kNoAccountingText for anything else.
int32_t GetAccountingItemTextId(int32_t item, int32_t half);

// ---- keys and ids ----

// Sets the club (team link 0) of every member, with a valid key and a player record, of every club (TeamType 0)
// in use to that club.
void RelinkClubMembers(GameData& data);
// The first national team (TeamType 1) in use of that country; the invalid key when none.
uint32_t FindNationalTeamOfCountry(const GameData& data, uint32_t countryId);
// The first team in use whose key's id half equals teamId; the invalid key when none.
uint32_t FindTeamKeyById(const GameData& data, uint16_t teamId);
// The first player in use whose 32-bit id equals playerId; the invalid key when none.
PlayerKey FindPlayerKeyById(const GameData& data, uint32_t playerId);
// The player id without its kind (top 4 bits) and, unless keepBit18, without bit 18; 0x7FFF for the invalid key.
uint32_t GetPlayerIdNumber(const PlayerKey& player, bool keepBit18);
// The key's id half without bits 12-15; 0x7FFF for the invalid key.
uint32_t GetTeamIdOfKey(uint32_t teamKey);
// The team that plays for the first user in the current match: with a side missing, the first user's team;
// else the home team, or the away team when the home team is not user 0's and the away team is (or the home
// team has no user).
void GetFirstUserMatchTeam(GameData& data, uint32_t& outTeamKey);
// The team's packed region word shifted right by 7: the UserSlot in the low byte.
uint32_t GetTeamUserSlot(GameData& data, uint32_t teamKey);
// Whether the player's id (kind cleared) is one of the twelve listed ids.
bool IsListedSpecialPlayer(const PlayerKey& player);

// ---- the running mode ----

// The exhibition variant 0-6 of the current game-mode id.
uint32_t GetExhibitionVariant();
// The outcome code 0-5 of a result flag and a kind 0-4 (5 for another kind).
uint32_t GetOutcomeCode(int32_t flag, int32_t kind);
// Club career: the career's owner value; single-player career: the hero's record index (heroIndex); else 0xFFFF.
uint16_t GetCareerOwnerValue(const GameData& data);
// The order index 0-12 of a speech language id; an unlisted id reads the current speech language (index 0 when
// that is unlisted too).
uint32_t GetSpeechLanguageIndex(int32_t languageId);
// Mode kinds 16-20.
bool IsOnlineModeKind();
// Game-mode ids 42-44 and 47-49.
bool IsOnlineLeagueMode();

}  // namespace tmpdb
