// Database message texts: the round of a fixture with its leg, a team's competition result, a month, an ability
// or skill name, a team's region, a season-record kind, a competition named by a key and a team's stadium.
//
// Each text is a message text chosen by id through FormatStringById, sometimes with a number or string argument;
// the words live in the string tables. Every operation writes into the caller's string and returns it. Reads the
// work database's records; the thread that may read them.
#pragma once

#include <cstdint>
#include <string>

#include "gamedb/work/GameData.h"

namespace tmpdb {

inline constexpr uint16_t kNoFixtureText = 0xFFFF;

// The round text of a fixture: prefix (group or knockout), round text, a space, then (with withLeg) the leg text;
// text set B when textSetB is set. Fixture 0xFFFF gives its own text; a fixture of a Kind-4 competition nothing.
std::string& BuildFixtureRoundText(GameData& data, std::string& out, uint16_t fixtureId, bool withLeg, bool textSetB);
// Result code 0-10 of GetTeamCompetitionResult; empty for 11 or more.
std::string& GetTeamResultText(std::string& out, uint8_t code);
// Months 1-12; any other value reads message text 0.
std::string& GetMonthText(std::string& out, int32_t month);
std::string& GetAbilityFieldText(std::string& out, uint32_t field);
// Skill index 0-19 (the order of SkillFieldId); empty from 20 on.
std::string& GetSkillNameText(std::string& out, int32_t skill);
// The text of the team's Region; empty for the invalid key, a team the data lacks or an unlisted region.
std::string& GetTeamRegionText(GameData& data, std::string& out, uint32_t teamKey);
// Season-record kind 0-7; empty from 8 on (and for a negative kind).
std::string& GetSeasonRecordKindText(std::string& out, int32_t kind, bool flag);
// The name of the first competition in use whose Region is the key, else of the competition whose id is the key's
// low 16 bits (the first record when none has it).
std::string& GetCompetitionNameByKey(GameData& data, std::string& out, int32_t key, uint8_t shortForm);
// The team's own stadium name for its home stadium when it has one, else the stadium record's name; empty when
// there is no such stadium. The work team record keeps no stadium name of its own, so the record's name is used.
std::string& GetStadiumNameForTeam(GameData& data, std::string& out, int32_t stadiumId, uint32_t teamKey);

}  // namespace tmpdb
