// Club career negotiation checks: how many negotiations may run, whether a club lets a player go, squad limits,
// affordability, the foreign-player limit of leagues 60-62, the start codes of the negotiation actions, and the
// day stops and pending answers of the transfer market.
//
// Squad limits: a club must keep more than 16 members and may hold at most 31; at most 4 negotiations about other
// clubs' players run at once. The user's club is the first user's team. An invalid team or player key gives 0 or
// false everywhere. Nothing here writes; the thread that may read the work database's records.
#pragma once

#include <cstdint>

#include "gamedb/work/CareerRecords.h"
#include "gamedb/work/GameData.h"

namespace tmpdb {

inline constexpr uint32_t kMaxOpenNegotiations = 4;
inline constexpr uint32_t kMinSquadMembers = 17;  // a check fails at 16 or fewer
inline constexpr uint32_t kMaxSquadMembers = 31;  // a check fails at 32 or more

// Negotiation actions.
inline constexpr int32_t kActionRelease = 1;
inline constexpr int32_t kActionConcludeSale = 2;
inline constexpr int32_t kActionConcludePurchase = 3;
inline constexpr int32_t kActionSignExpiring = 5;
inline constexpr int32_t kActionOpenTransfer = 8;
inline constexpr int32_t kActionOpenLoan = 9;
inline constexpr int32_t kActionBuyNow = 12;

// CheckNegotiationStart's answers.
inline constexpr int32_t kStartUnknownPlayer = 0;
inline constexpr int32_t kStartAllowed = 1;
inline constexpr int32_t kStartSquadTooSmall = 2;
inline constexpr int32_t kStartSquadFull = 3;
inline constexpr int32_t kStartCannotAfford = 4;
inline constexpr int32_t kStartInDebt = 5;
inline constexpr int32_t kStartOnLoan = 7;
inline constexpr int32_t kStartForeignLimit = 8;
inline constexpr int32_t kStartTooManyNegotiations = 9;

// 4 minus the running negotiations (a slot in use with a valid player) about players not at the user's club.
uint32_t CountFreeNegotiationSlots(GameData& data);
// Whether the player's club lets him go: transferState 0, 1, 2 or 7, not locked, not on loan, his club keeps 17
// unlocked members, and (when listed) listed for transfer by the user's club or the hero.
bool IsPlayerAvailableForTransfer(GameData& data, const PlayerKey& player);
uint32_t CountAvailablePlayersOfTeam(GameData& data, uint32_t teamKey);
// The players (of all records in use) whose loanOriginTeam is the team.
uint32_t CountPlayersLentByTeam(GameData& data, uint32_t teamKey);
// Concluded sales of the user's club plus its members on loan from elsewhere.
uint32_t CountUserOutgoingPlayers(GameData& data);
// The user's club: its concluded purchases; another club: its transfer-list entries of deal state 7.
uint32_t CountIncomingPlayers(GameData& data, uint32_t teamKey);
// Concluded purchases by the user's club of the team's players.
uint32_t CountPurchasesFromTeam(GameData& data, uint32_t teamKey);
// The salaries of the team's members, summed in 64 bits and kept within the int32 range.
int32_t SumTeamSalaries(GameData& data, uint32_t teamKey);
// The list's first 15 entries of deal state 2, 7 or 8 plus the team's members stay below 32; false for a list
// without a team or a team the data lacks.
bool TeamHasSquadRoom(GameData& data, const TransferListRef& list);
// Whether the user's funds cover the fee (plus half the salary between the days of mode events 7 and 15).
bool CanAffordTransfer(GameData& data, const PlayerKey& player, uint32_t buyingTeamKey);
// In leagues 60-62: with the candidate, at most 4 foreign players in all when one is of region 3, else at most 3.
// Every other team passes.
bool PassesForeignPlayerLimit(GameData& data, uint32_t teamKey, const PlayerKey& player);
// The code 0-9 of starting (or continuing) a negotiation action about the player; 1 allowed.
int32_t CheckNegotiationStart(GameData& data, int32_t action, const PlayerKey& player);
bool IsBlockedFromRenewal(GameData& data, const PlayerKey& player);
// Whether the calendar stops today for the negotiations: a listed mode event, or a match day inside a window.
bool IsEventOrMatchDay(GameData& data);

bool HasModeEventKind38(GameData& data);
bool HasLoanOrEventKind37(GameData& data, bool skipSlots);
bool HasNegotiationInState6(GameData& data);
bool HasNegotiationInState9(GameData& data);
bool HasOwnPlayerOfferPending(GameData& data);
bool HasOfferNeedingAnswer(GameData& data);

}  // namespace tmpdb
