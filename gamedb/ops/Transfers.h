// Club career negotiation actions and transfers: the user's actions on a negotiation slot with their money
// movements, and the dispatcher that moves a player between clubs, out of a club, into a club or between the
// states of a player without a club, with the team memberships, the line-ups and the competition registrations
// that follow.
//
// After every operation a player's club key names a team whose member list holds him exactly once and no other
// club lists him: a move or signing into a club that already holds 32 members (or that the data lacks) is refused
// with nothing changed. Club funds stay within -99,999,999 ... 99,999,999. Team keys are 32-bit words. Writes the
// work database's records; the thread that may change them (the mode logic keeps these calls from overlapping).
#pragma once

#include <cstdint>

#include "gamedb/work/GameData.h"

namespace tmpdb {

// Transfer codes.
inline constexpr int32_t kMoveTransfer = 1;
inline constexpr int32_t kMoveLoan = 2;
inline constexpr int32_t kMoveTakeOverLoan = 3;
inline constexpr int32_t kMoveLoanReturn = 4;
inline constexpr int32_t kSignFree = 5;
inline constexpr int32_t kSignFreeOther = 6;
inline constexpr int32_t kReleaseByClub = 7;
inline constexpr int32_t kReleaseContractEnd = 8;
inline constexpr int32_t kFreeContractEnded = 9;
inline constexpr int32_t kFreeRetiring = 10;
inline constexpr int32_t kFreeWaiting = 11;
inline constexpr int32_t kSignBought = 12;
inline constexpr int32_t kFreeReleased = 13;
inline constexpr int32_t kFreeWaitingAgain = 14;
inline constexpr int32_t kSignHero = 15;
inline constexpr int32_t kFreeLeaves = 16;

inline constexpr int32_t kTransferRefused = -1;
// The squad size the line-up is chosen for after a membership change.
inline constexpr int32_t kMembershipSquadSize = 23;

// Offer data of actions 10 and 11, copied into the slot as they stand.
struct OfferData {
    uint8_t bytes[8];
};

// Action 1 release, 2 conclude a sale, 3 conclude a purchase, 4/6/7 answers, 5 sign a player whose contract runs
// out, 8/9 open a transfer or loan negotiation, 10/11 record an offer (with offerB, offerA and the answered years),
// 12 buy immediately. Nothing for the invalid or an unknown player, or when the step needs a slot he has not.
void ApplyNegotiationAction(GameData& data, int32_t action, const PlayerKey& player, const OfferData* offerB = nullptr,
                            const OfferData* offerA = nullptr, uint8_t answeredYears = 0);
// Moves the player to the destination (the invalid key: no club) by the transfer code: scouting records in the
// club career, the move itself, the market entries of a player leaving the user's club and his competition
// registrations. The move's answer (a member index, or kTransferRefused); 0 for an unknown player or when no
// scouting record can be made; kTransferRefused for the invalid key.
int32_t ExecuteTransfer(GameData& data, const PlayerKey& player, uint32_t destinationKey, int32_t code);
// Codes 1-4 between two clubs: his index in the destination's member list, or kTransferRefused (nothing changed)
// for another code, a full or missing destination, a loan return to a club other than his loan origin, or a
// take-over by a club that does not list him.
int32_t MovePlayerBetweenClubs(GameData& data, const PlayerKey& player, uint32_t destinationKey, int32_t code);
// Takes him out of his club (codes 7 and 8 set his state): his former member index, or -1.
int32_t ReleasePlayerFromClub(GameData& data, const PlayerKey& player, int32_t code);
// Signs a player without a club (codes 5, 6, 12, 15): his member index, or kTransferRefused (nothing changed)
// when the destination is full or missing.
int32_t SignPlayerWithoutClub(GameData& data, const PlayerKey& player, uint32_t destinationKey, int32_t code);
// The states of a player without a club (codes 9, 10, 11, 13, 14, 16).
void ChangeFreePlayerState(GameData& data, const PlayerKey& player, int32_t code);
// Removes the player from the members (order kept), repairs the member order and role indices, and re-runs the
// automatic line-up (selection 1 for the user's club, 3 for others). The former index, or -1 when not a member.
int32_t RemoveTeamMember(GameData& data, TeamRecord& team, const PlayerKey& player, bool userClub);
// Appends {player, shirt number} when the team has fewer than 32 members and re-runs the line-up: his index, or -1.
int32_t AddTeamMember(GameData& data, TeamRecord& team, const PlayerKey& player, uint8_t shirtNumber, bool userClub);
// The club whose transfer list (among those in use) lists the player; the invalid key when none.
uint32_t FindListingTeamOfPlayer(GameData& data, const PlayerKey& player);

}  // namespace tmpdb
