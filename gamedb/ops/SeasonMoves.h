// Season-end player moves, hero offers and squad suggestions: what happens at a season's end to players without a
// club, the automatic contract of the single-player career hero whose contract ran out, the call-up suggestion of
// a national team, the category lookups of the player lists, the two rating orders and the reset of the player
// search filter.
//
// The moves go through ExecuteTransfer (Transfers.h); at most 32 players move in one season-end step. Writes the
// work database's records; the thread that may change them.
#pragma once

#include <cstdint>

#include "gamedb/work/GameData.h"

namespace tmpdb {

inline constexpr uint32_t kSeasonEndMoveLimit = 32;
inline constexpr uint32_t kNoLeagueCategory = 60;
inline constexpr uint32_t kFreePlayerNewsKind = 17;

// The first pass releases waiting players (code 16) and sorts those whose contract ended or who retire; the
// second sorts the waiting and the retiring. Players of the user's club or nation come first; at most 32 move.
// With domesticOnly only players of the user's club's country move (and the others are listed apart).
void ProcessSeasonEndFreePlayers(GameData& data, bool firstPass, bool domesticOnly);
// Single-player career only: a hero without contract years left (and not listed) accepts an offer: his own
// club's first, else the first open one, else a new one from the best-ranked club of his league with room.
void GenerateHeroContractOffers(GameData& data);
// A national team's suggested call-up: one of the three best-rated players of its country who are not members,
// chosen by position like a squad; the invalid key when none or the team is no national team.
PlayerKey SuggestNationalTeamPlayer(GameData& data, uint32_t nationalTeamKey);
// The two orders by overall rating.
bool CompareRatingAscending(GameData& data, const PlayerKey& a, const PlayerKey& b);
bool CompareRatingDescending(GameData& data, const PlayerKey& a, const PlayerKey& b);
// The league category of a competition Region; 60 for a Region the table lacks.
uint32_t GetLeagueCategoryOfKind(int32_t region);
// The region code of the first national team of that country; 60 when none.
uint32_t GetNationalTeamRegion(GameData& data, uint16_t nationality);
// The category of the first league (record order) holding a club the player is a member of; 60 when none.
uint32_t GetPlayerLeagueCategory(GameData& data, const PlayerKey& player);

// The player-search filter of the club career member list and the edit menu.
struct PlayerSearchFilter {
    struct Range {
        int64_t lower;
        int64_t upper;
    };
    struct RangePair {
        Range defaults;
        Range current;
    };
    struct ValuePair {
        int32_t defaults;
        int32_t current;
    };
    struct SelectionSlot {
        int32_t first;
        int32_t second;
    };
    RangePair height;   // 132-220
    RangePair age;      // 15-50
    RangePair value;    // 0-999,999,999,999
    RangePair rating;   // 1-109
    ValuePair valueA;   // 60
    ValuePair valueB;   // 12
    TeamKey teams[2];
    int32_t selectedIndex;
    uint32_t flags;
    uint32_t count;
    char searchText[64];
    uint8_t areaA[13];
    uint8_t areaB[56];
    SelectionSlot selections[23][2];
    uint8_t marks[23];
};
void ResetPlayerSearchFilter(PlayerSearchFilter& filter);

}  // namespace tmpdb
