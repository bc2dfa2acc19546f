// Day information lines and save description lines.
//
// Sections: the day tables | day lines | save lines.
#include "gamedb/ops/InfoLines.h"

#include <array>
#include <cstring>

#include "gamedb/competition/CompetitionName.h"
#include "gamedb/ops/Calendar.h"
#include "gamedb/ops/MessageTexts.h"
#include "gamedb/ops/ModeEnvironment.h"
#include "gamedb/ops/SeriesStages.h"
#include "gamedb/work/Counts.h"
#include "ui/text/StringTable.h"

namespace tmpdb {

namespace {

// ---- the day tables ----

constexpr DayInfoRow Line(int32_t day, uint32_t text, int32_t phase = 0) { return {day, text, 0, 0, 0, 0, phase}; }
constexpr DayInfoRow With(int32_t day, uint32_t text, uint32_t argument) { return {day, text, 1, argument, 0, 0, 0}; }
constexpr DayInfoRow After(int32_t day, uint32_t prefix, uint32_t text) { return {day, text, 0, 0, 1, prefix, 0}; }
constexpr DayInfoRow AfterWith(int32_t day, uint32_t prefix, uint32_t text, uint32_t argument) {
    return {day, text, 1, argument, 1, prefix, 0};
}

constexpr DayInfoRow kGeneralRows[] = {
    Line(0, 0x1D01F0), Line(0, 0x1D021C), Line(2, 0x190241), Line(3, 0x190241), Line(5, 0x190241),
    Line(6, 0x1D021D), Line(8, 0x1D01F3), Line(12, 0x116019B), Line(22, 0x1D021E), Line(23, 0x1D021F),
    With(29, 0x1D01F2, 0x3A20030), AfterWith(30, 0x3A20001, 0x3A2004D, 0x3A20011), Line(33, 0x2620001),
    Line(57, 0x1D021E), Line(58, 0x1D021F), AfterWith(81, 0x3A2005D, 0x3A2004D, 0x3A2001B), Line(89, 0x27701DA),
    Line(102, 0x1D021E), Line(103, 0x1D021F), AfterWith(142, 0x3A20001, 0x3A2004D, 0x3A20017),
    AfterWith(142, 0x3A2000E, 0x3A2004D, 0x3A20018), With(145, 0x1D01F2, 0x3A20061), Line(155, 0x1D021C),
    Line(156, 0x190241), Line(158, 0x190241), Line(159, 0x1D021D), With(161, 0x1D01F2, 0x2810058),
    Line(204, 0x1D021E), Line(205, 0x1D021F), AfterWith(218, 0x3A20001, 0x3A2004D, 0x3A2001B),
    AfterWith(218, 0x3A2000E, 0x3A2004D, 0x3A2001B), AfterWith(253, 0x3A2000E, 0x3A2004D, 0x3A2001C),
    Line(254, 0x277026F), Line(280, 0x277026F), Line(304, 0x277026F), Line(329, 0x1D021E), Line(330, 0x1D021F),
    Line(340, 0x11700E3), Line(355, 0x1A0223), With(356, 0x1D01F2, 0x3A20060), Line(357, 0x1D00B3),
    Line(358, 0x1D021B), Line(359, 0x1D021C), Line(360, 0x190241), Line(361, 0x190241), Line(362, 0x190241),
    Line(364, 0x1D01F1),
};
static_assert(std::size(kGeneralRows) == 47);

constexpr DayInfoRow kTournamentRows[] = {
    Line(1, 0x1A0222),   Line(21, 0x1A0222),  Line(41, 0x1A0222),  Line(61, 0x1A0222),
    Line(81, 0x1A0222),  Line(101, 0x1A0222), Line(121, 0x1A0222), Line(141, 0x1A0222),
    Line(161, 0x1A0222), Line(195, 0x1A0222), Line(200, 0x1A0222), After(289, 0x3A2001F, 0x1A0222),
    Line(295, 0x1A0222),
};
static_assert(std::size(kTournamentRows) == 13);

constexpr int32_t kCompetitionNameRowDay = 46;
constexpr uint16_t kNamedCompetition = 63;
constexpr DayInfoRow kAlternateRows[] = {
    Line(0, 0x1D01F0), Line(0, 0x1D021C), Line(2, 0x190241), Line(6, 0x1D021D), Line(8, 0x1D01F3),
    Line(12, 0x116019B), With(kCompetitionNameRowDay, 0x1170038, 0), Line(15, 0x1D021E), Line(16, 0x1D021F),
    Line(96, 0x1D021E, 1), Line(97, 0x1D021F, 1), Line(96, 0x1D021E, 2), Line(97, 0x1D021F, 2),
    Line(96, 0x1D021E, 3), Line(97, 0x1D021F, 3), AfterWith(104, 0x3A2005D, 0x3A2004D, 0x3A2001B),
    Line(167, 0x1D021C), Line(190, 0x1D021D), Line(201, 0x1D021E), Line(202, 0x1D021F), Line(236, 0x1D021E),
    Line(237, 0x1D021F), Line(290, 0x2620001), With(310, 0x1D01F2, 0x4060003), Line(322, 0x11700E3),
    Line(322, 0x1A0223), Line(323, 0x1D00B3), Line(333, 0x1D021B), Line(334, 0x1D021C), Line(336, 0x190241),
    Line(337, 0x190241), Line(338, 0x190241), Line(364, 0x1D01F1),
};
static_assert(std::size(kAlternateRows) == 33);

constexpr int32_t kFebruaryLeagueMode = 34;
constexpr int32_t kFreeAgentMode = 35;

std::string Text(uint32_t id) {
    std::string text;
    FormatStringById(text, id);
    return text;
}

// The line of a row; argumentText stands in for the row's argument text when given.
std::string RowLine(const DayInfoRow& row, const std::string* argumentText = nullptr) {
    std::string text;
    if (row.HasArgument == 1) {
        FormatStringById(text, row.TextId, argumentText != nullptr ? *argumentText : Text(row.ArgumentTextId));
    } else {
        FormatStringById(text, row.TextId);
    }
    return row.HasPrefix == 1 ? Text(row.PrefixTextId) + " " + text : text;
}

// ---- save lines ----

constexpr uint32_t kDateText = 0x6C00E7;
constexpr uint32_t kNumberText = 0x670000;
constexpr uint32_t kUserCountText = 0x2003B;
constexpr uint32_t kRegulationText = 0x2003A;
constexpr uint32_t kTournamentText = 0x401000A;
constexpr uint32_t kHeroTournamentText = 0x401000B;
constexpr uint32_t kTournamentOverText = 0x190053;
constexpr uint32_t kNationalMatchText = 0x51004F;
constexpr int32_t kTournamentRegion = 35;
constexpr const char* kSeparator = " / ";
constexpr uint32_t kNationalTeamFilter = 1;

std::string TeamName(GameData& data, uint32_t teamKey) {
    const TeamRecord* team = data.GetTeam(teamKey);
    return std::string(team->GetName(), strnlen(team->GetName(), kTeamNameBytes));
}

std::string CompetitionName(GameData& data, uint16_t id) { return GetCompetitionName(data, *data.GetCompetition(id), 0); }

std::string RegionName(GameData& data, int32_t region) {
    std::string name;
    return GetCompetitionNameByKey(data, name, region, 0);
}

std::string MatchText(GameData& data, uint16_t fixtureId) {
    std::string text;
    return BuildFixtureRoundText(data, text, fixtureId, true, false);
}

std::string DateText(GameData& data) {
    std::string text;
    FormatStringById(text, kDateText, GetCurrentYear(data), GetMonthOfDay(data.calendar.currentDay));
    return text;
}

std::string NumberText(int64_t value) {
    std::string text;
    FormatStringById(text, kNumberText, value);
    return text;
}

uint32_t FirstUserTeam(GameData& data, uint32_t filter) {
    uint32_t key = kInvalidTeamKeyWord;
    data.FindTeamOfUser(key, 0, filter);
    return key;
}

std::string LeagueName(GameData& data, uint32_t teamKey) {
    return CompetitionName(data, FindCompetitionBySpecialKind(data, teamKey, 0));
}

std::string HeroName(GameData& data) {
    const PlayerKey hero = data.randomBlock.modeValues.careerHeroKey;
    const PlayerRecord* player = data.GetPlayer(hero.first, hero.id);
    return std::string(player->name, strnlen(player->name, kPlayerNameBytes));
}

// The side the users play in today's match: the home team when a user controls it, else the away team; the line
// stays as it is when a side is missing.
void UserMatchSide(GameData& data, std::string& line) {
    const FixtureRecord& match = data.currentFixture;
    if (match.homeTeam == kInvalidTeamKey || match.awayTeam == kInvalidTeamKey) return;
    const TeamRecord* home = data.FindTeam(match.homeTeam.ToWord());
    const bool homeUser = home != nullptr && home->GetUserSlot() != kNoUserSlot;
    line = TeamName(data, (homeUser ? match.homeTeam : match.awayTeam).ToWord());
}

}  // namespace

std::span<const DayInfoRow> GetGeneralDayInfoRows() { return kGeneralRows; }
std::span<const DayInfoRow> GetTournamentDayInfoRows() { return kTournamentRows; }
std::span<const DayInfoRow> GetAlternateLeagueDayInfoRows() { return kAlternateRows; }

// ---- day lines ----

void CollectDayInfoLines(GameData& data, int32_t day, TextLineList& lines) {
    if (modeenv::IsTournamentKind(modeenv::ModeKind())) {
        CollectTournamentDayInfoLines(data, day, lines);
        return;
    }
    const int32_t mode = modeenv::GameModeId();
    if (mode == kFreeAgentMode || mode == kFebruaryLeagueMode) {
        CollectAlternateLeagueDayInfoLines(data, day, lines);
        return;
    }
    for (const DayInfoRow& row : kGeneralRows) {
        if (row.Day == day) lines.push_back(RowLine(row));
    }
}

void CollectTournamentDayInfoLines(GameData& data, int32_t day, TextLineList& lines) {
    static_cast<void>(data);
    for (const DayInfoRow& row : kTournamentRows) {
        if (row.Day == day && row.HasArgument == 0) lines.push_back(RowLine(row));
    }
}

void CollectAlternateLeagueDayInfoLines(GameData& data, int32_t day, TextLineList& lines) {
    const uint32_t user = FirstUserTeam(data, 0);
    const CalendarDay& listed = DayAt(data.calendar, day >= 0 ? static_cast<uint32_t>(day) : kCalendarDays);
    const uint32_t fixtures = FixtureCountOf(listed);
    if (user != kInvalidTeamKeyWord) {
        for (uint32_t i = 0; i < fixtures; ++i) {
            const uint16_t id = listed.fixtureIds[i];
            const FixtureRecord* fixture = id != kNoId16 ? data.FindFixture(id) : nullptr;
            if (fixture != nullptr && (fixture->homeTeam.ToWord() == user || fixture->awayTeam.ToWord() == user)) return;
        }
    }
    const int32_t phase = GetSeasonPhase(data.calendar.seasonIndex);
    for (const DayInfoRow& row : kAlternateRows) {
        if (row.Day != day || (row.SeasonPhase != 0 && row.SeasonPhase != phase)) continue;
        if (row.Day == kCompetitionNameRowDay && row.HasArgument == 1 && row.HasPrefix == 0) {
            const std::string name = CompetitionName(data, kNamedCompetition);
            lines.push_back(RowLine(row, &name));
        } else {
            lines.push_back(RowLine(row));
        }
    }
}

// ---- save lines ----

std::string& BuildSaveDescriptionLine(GameData& data, std::string& out, int32_t line, uint8_t alternate) {
    std::array<std::string, 4> lines = {"Line1", "Line2", "Line3", "Line4"};
    const FixtureRecord& match = data.currentFixture;
    const bool hasMatch = match.fixtureId != kNoId16;
    const ModeValues& mode = data.randomBlock.modeValues;
    const uint32_t userTeam = FirstUserTeam(data, 0);
    const bool hasUserTeam = userTeam != kInvalidTeamKeyWord;
    switch (modeenv::ModeKind()) {
    case modeenv::kKindCup:
        if (!hasMatch || mode.seasonOverFlag != 0) {
            if (hasUserTeam) lines[0] = TeamName(data, userTeam);
        } else {
            UserMatchSide(data, lines[0]);
        }
        lines[1] = RegionName(data, mode.viewedCompetitionRegion);
        lines[2] = MatchText(data, match.fixtureId);
        lines[3] = Text(kUserCountText) + " " + NumberText(mode.userTeamCount) + kSeparator + Text(kRegulationText) +
                   " " + NumberText(mode.regulationChoice);
        break;
    case modeenv::kKindTournament:
    case modeenv::kKindTournamentHero: {
        const bool hero = modeenv::ModeKind() == modeenv::kKindTournamentHero;
        lines[0] = Text(hero ? kHeroTournamentText : kTournamentText);
        if (hero) {
            lines[1] = HeroName(data);
        } else if (hasUserTeam) {
            lines[1] = TeamName(data, userTeam);
        }
        if (hasMatch) {
            lines[2] = CompetitionName(data, match.competitionId);
            lines[3] = MatchText(data, match.fixtureId);
        } else {
            lines[2] = AreSeriesStagesFinished(data, kTournamentRegion, 0) ? Text(kTournamentOverText) : std::string();
            lines[3].clear();
        }
        break;
    }
    case modeenv::kKindLeague: {
        if (!hasMatch) {
            if (hasUserTeam) lines[0] = TeamName(data, userTeam);
        } else {
            UserMatchSide(data, lines[0]);
        }
        const uint16_t league = hasUserTeam ? FindCompetitionBySpecialKind(data, userTeam, 0) : kNoId16;
        lines[0] += kSeparator;
        lines[0] += league != kNoId16 ? CompetitionName(data, league) : RegionName(data, mode.viewedCompetitionRegion);
        lines[1] = DateText(data);
        lines[2] = hasMatch ? CompetitionName(data, match.competitionId) : std::string();
        lines[3] = hasMatch ? MatchText(data, match.fixtureId) : std::string();
        break;
    }
    case modeenv::kKindClubCareer: {
        uint32_t side = userTeam;
        bool national = false;
        if (alternate != 0 && hasMatch && data.GetCompetition(match.competitionId)->teamType == 1) {
            side = FirstUserTeam(data, kNationalTeamFilter);
            national = true;
        }
        if (side != kInvalidTeamKeyWord) lines[0] = TeamName(data, side);
        if (!national && alternate == 0) lines[0] += kSeparator + LeagueName(data, userTeam);
        lines[1] = alternate != 0 ? Text(kNationalMatchText) : DateText(data);
        if (alternate != 0) {
            lines[2] = DateText(data);
        } else {
            lines[2] = hasMatch ? CompetitionName(data, match.competitionId) : LeagueName(data, userTeam);
        }
        lines[3] = hasMatch && alternate == 0 ? MatchText(data, match.fixtureId) : std::string();
        break;
    }
    case modeenv::kKindPlayerCareer:
        lines[0] = HeroName(data);
        lines[1] = TeamName(data, userTeam) + kSeparator + LeagueName(data, userTeam);
        lines[2] = DateText(data);
        lines[3] = hasMatch ? CompetitionName(data, match.competitionId) + " " + MatchText(data, match.fixtureId)
                            : std::string();
        break;
    default:
        break;
    }
    if (line < 1 || line > 4) {
        out = kNoSaveLineText;
    } else if (line == 4 && alternate != 0) {
        out.clear();
    } else {
        out = lines[static_cast<size_t>(line - 1)];
    }
    return out;
}

}  // namespace tmpdb
