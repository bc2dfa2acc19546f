// Negotiation screen player texts: how well known a player is, his best honour of the season or his national
// team, his club situation or his stage of growth, and the short growth text of the player lists.
//
// Texts are message texts through FormatStringById; those naming a team or competition take its name as their
// string argument. Reads the work database's records; the thread that may read them.
#pragma once

#include <cstdint>
#include <string>

#include "gamedb/work/GameData.h"

namespace tmpdb {

inline constexpr const char* kNoPlayerText = "Text None";

// Line 1 the reputation, line 2 the honours (else the national team), line 3 the club status (else the growth
// stage); selector 1-3 gives that line, any other the three joined by line breaks. "Text None" for the invalid key.
std::string BuildNegotiationPlayerText(GameData& data, const PlayerKey& player, int32_t selector);
std::string GetReputationText(GameData& data, const PlayerKey& player);
// The best honour of the season (special titles first, then league honours, then others); game mode 35 uses
// GetHonoursTextMode35. Empty when he has none.
std::string GetHonoursText(GameData& data, const PlayerKey& player);
std::string GetHonoursTextMode35(GameData& data, const PlayerKey& player);
std::string GetNationalTeamText(GameData& data, const PlayerKey& player);
std::string GetClubStatusText(GameData& data, const PlayerKey& player);
std::string GetGrowthStageText(GameData& data, const PlayerKey& player);
std::string GetGrowthStageShortText(GameData& data, const PlayerKey& player);

}  // namespace tmpdb
