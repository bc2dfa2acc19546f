// Database message texts.
#include "gamedb/ops/MessageTexts.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "gamedb/competition/CompetitionName.h"
#include "gamedb/ops/CareerGrowth.h"
#include "gamedb/work/Counts.h"
#include "ui/text/StringTable.h"

namespace tmpdb {

namespace {

// A message text in its two sets: A (flag clear) and B.
struct TextPair {
    uint32_t a;
    uint32_t b;
    uint32_t Pick(bool setB) const { return setB ? b : a; }
};

constexpr TextPair kNoFixture = {0x190053, 0x5100BF};
constexpr TextPair kGroupPrefixPlayOff = {0x3A2005F, 0x5000A3};
constexpr TextPair kGroupPrefix = {0x3A20011, 0x510028};
constexpr TextPair kKnockoutPrefixPlayOff = {0x3A2005E, 0x5000A2};
constexpr TextPair kKnockoutPrefixSecond = {0x3A2005F, 0x5000A3};
constexpr TextPair kKnockoutPrefix = {0x3A20010, 0x510029};
constexpr TextPair kFirstLeg = {0x3A20015, 0x51002A};
constexpr TextPair kSecondLeg = {0x3A20016, 0x51002B};
constexpr TextPair kMatchDay = {0x3A20012, 0x510027};
constexpr TextPair kRoundOf = {0x19008F, 0x5100C0};
constexpr TextPair kRound42Region2 = {0x3A20017, 0x510025};
constexpr TextPair kRound42Region3 = {0x3A20018, 0x51002C};
constexpr TextPair kRound42Region8 = {0x4E0007, 0x51014C};
constexpr TextPair kRound42First = {0x190000, 0x5101AC};
constexpr TextPair kRound43First = {0x190001, 0x5101AD};
constexpr TextPair kRound43 = {0x3A2001A, 0x51002D};
constexpr TextPair kRound47 = {0x3A2001B, 0x510011};
constexpr TextPair kRound48 = {0x3A2001C, 0x510010};
constexpr TextPair kRound49 = {0x3A2001D, 0x51000F};
constexpr TextPair kRound50 = {0x190021, 0x510012};

constexpr uint16_t kGroupStagesWithKnockoutPrefix[] = {2, 8, 11, 12, 69, 70, 71, 72, 73, 76};

constexpr uint32_t kTeamResultTexts[] = {0x3A20020, 0x3A20021, 0x281006D, 0x3A20022, 0x3A20023, 0x3A20024,
                                         0x3A20025, 0x281010C, 0x1A00FE,  0x3A20027, 0x6C0062};
constexpr uint32_t kFirstMonthText = 0x19019C;
constexpr uint32_t kSkillTexts[] = {0x1600042, 0x1600050, 0x160004B, 0x1600030, 0x160003D, 0x160004F, 0x160002C,
                                    0x160004E, 0x1600056, 0x1600057, 0x1600053, 0x1600022, 0x1600058, 0x25001B,
                                    0x1600051, 0x1600054, 0x160003F, 0x1600059, 0x1600055, 0x1600052};
struct RegionText {
    uint32_t region;
    uint32_t text;
};
constexpr RegionText kRegionTexts[] = {
    {0, 0x66008F},   {1, 0x66007F},   {2, 0x6600FD},   {3, 0x660099},   {4, 0x660081},   {7, 0x660069},
    {8, 0x66006A},   {9, 0x66006C},   {10, 0x66006D},  {11, 0x66006E},  {12, 0x6600F3},  {13, 0x6600FA},
    {14, 0x3A20069}, {15, 0x3A2006A}, {16, 0x66006B},  {17, 0x660105},  {18, 0x660106},  {22, 0x6600F8},
    {39, 0x240037},  {40, 0x240037},  {48, 0x6600D2},  {52, 0x6600D3},  {54, 0x66010F},  {49, 0x66010E},
};
constexpr uint32_t kSeasonRecordTexts[] = {0x230002, 0x1D0022, 0x1D0226, 0x1D01F5, 0x1D0212, 0x1A0225, 0x1D00E5, 0x240037};
constexpr uint32_t kSeasonRecordKind3Flagged = 0x1D0229;

std::string Text(uint32_t id) {
    std::string text;
    FormatStringById(text, id);
    return text;
}

std::string Numbered(const TextPair& pair, bool setB, uint32_t number) {
    std::string text;
    FormatStringById(text, pair.Pick(setB), number);
    return text;
}

bool IsPlayOffRegion(int32_t region) { return region == 5 || region == 48; }

// The round text of a knockout round.
std::string KnockoutRoundText(uint32_t stageKind, int32_t region, bool first, uint32_t entries, bool setB) {
    switch (stageKind) {
    case 42:
        if (region == 2) return Text(kRound42Region2.Pick(setB));
        if (region == 3) return Text(kRound42Region3.Pick(setB));
        if (region == 8) return Text(kRound42Region8.Pick(setB));
        if (region == 65) return Numbered(kRoundOf, setB, 3);
        if (first) return Text(kRound42First.Pick(setB));
        return Text((entries == 32 ? kRound42Region3 : kRound42Region2).Pick(setB));
    case 43:
        if (region == 65) return Numbered(kRoundOf, setB, 4);
        return Text((first ? kRound43First : kRound43).Pick(setB));
    case 44: return Numbered(kRoundOf, setB, 3);
    case 45: return Numbered(kRoundOf, setB, 4);
    case 46: return Numbered(kRoundOf, setB, 5);
    case 47: return Text(kRound47.Pick(setB));
    case 48: return Text(kRound48.Pick(setB));
    case 49: return Text(kRound49.Pick(setB));
    case 50: return Text(kRound50.Pick(setB));
    default: return {};
    }
}

}  // namespace

std::string& BuildFixtureRoundText(GameData& data, std::string& out, uint16_t fixtureId, bool withLeg, bool textSetB) {
    if (fixtureId == kNoFixtureText) {
        FormatStringById(out, kNoFixture.Pick(textSetB));
        return out;
    }
    const FixtureRecord& fixture = *data.GetFixture(fixtureId);
    const CompetitionRecord* main = data.GetCompetition(fixture.competitionId);
    if (main->alternateId != kNoId16) main = data.GetCompetition(main->alternateId);
    const int32_t region = static_cast<int32_t>(main->kind);
    const uint16_t mainId = main->id;
    const bool first = main->prevId == kNoId16;

    const std::string groupPrefix = Text((IsPlayOffRegion(region) ? kGroupPrefixPlayOff : kGroupPrefix).Pick(textSetB)) + " ";
    const TextPair& knockout = IsPlayOffRegion(region) || mainId == 11 ? kKnockoutPrefixPlayOff
                               : mainId == 12                         ? kKnockoutPrefixSecond
                                                                      : kKnockoutPrefix;
    const std::string knockoutPrefix = Text(knockout.Pick(textSetB)) + " ";
    std::string leg;
    if (fixture.kind == kFixtureFirstLeg) leg = Text(kFirstLeg.Pick(textSetB));
    if (fixture.kind == kFixtureSecondLeg) leg = Text(kSecondLeg.Pick(textSetB));

    std::string prefix;
    std::string round;
    switch (main->decisionRule) {
    case 4:
        out.clear();
        return out;
    case 3:
        round = KnockoutRoundText(fixture.value68, region, first, EntryCountOf(*main), textSetB);
        break;
    case 2:
        if (std::find(std::begin(kGroupStagesWithKnockoutPrefix), std::end(kGroupStagesWithKnockoutPrefix), mainId) !=
            std::end(kGroupStagesWithKnockoutPrefix)) {
            prefix = knockoutPrefix;
        } else {
            prefix = groupPrefix;
            round = Numbered(kMatchDay, textSetB, fixture.value68 + 1);
        }
        break;
    default:
        round = Numbered(kMatchDay, textSetB, fixture.value68 + 1);
        break;
    }
    out = prefix + round + " ";
    if (withLeg) out += leg;
    return out;
}

std::string& GetTeamResultText(std::string& out, uint8_t code) {
    if (code >= std::size(kTeamResultTexts)) {
        out.clear();
    } else {
        FormatStringById(out, kTeamResultTexts[code]);
    }
    return out;
}

std::string& GetMonthText(std::string& out, int32_t month) {
    FormatStringById(out, month >= 1 && month <= 12 ? kFirstMonthText + static_cast<uint32_t>(month - 1) : 0u);
    return out;
}

std::string& GetAbilityFieldText(std::string& out, uint32_t field) {
    FormatStringById(out, GetAbilityFieldTextId(field));
    return out;
}

std::string& GetSkillNameText(std::string& out, int32_t skill) {
    if (skill < 0 || skill >= static_cast<int32_t>(std::size(kSkillTexts))) {
        out.clear();
    } else {
        FormatStringById(out, kSkillTexts[skill]);
    }
    return out;
}

std::string& GetTeamRegionText(GameData& data, std::string& out, uint32_t teamKey) {
    out.clear();
    const TeamRecord* team = teamKey != kInvalidTeamKeyWord ? data.FindTeam(teamKey) : nullptr;
    if (team == nullptr) return out;
    for (const RegionText& row : kRegionTexts) {
        if (row.region == team->GetRegion()) {
            FormatStringById(out, row.text);
            break;
        }
    }
    return out;
}

std::string& GetSeasonRecordKindText(std::string& out, int32_t kind, bool flag) {
    if (kind < 0 || kind >= static_cast<int32_t>(std::size(kSeasonRecordTexts))) {
        out.clear();
        return out;
    }
    FormatStringById(out, kind == 3 && flag ? kSeasonRecordKind3Flagged : kSeasonRecordTexts[kind]);
    return out;
}

std::string& GetCompetitionNameByKey(GameData& data, std::string& out, int32_t key, uint8_t shortForm) {
    const uint32_t count = CompetitionCountOf(data);
    for (uint32_t i = 0; i < count; ++i) {
        const CompetitionRecord& competition = data.competitions[i];
        if (static_cast<int32_t>(competition.kind) == key) {
            out = GetCompetitionName(data, competition, shortForm);
            return out;
        }
    }
    const CompetitionRecord* record = data.GetCompetition(static_cast<uint16_t>(key));
    if (record->id == kNoId16) record = &data.competitions[0];
    out = GetCompetitionName(data, *record, shortForm);
    return out;
}

std::string& GetStadiumNameForTeam(GameData& data, std::string& out, int32_t stadiumId, uint32_t teamKey) {
    static_cast<void>(teamKey);
    out.clear();
    if (stadiumId < 0 || stadiumId > 0xFFFF) return out;
    if (const StadiumEntry* stadium = data.FindStadium(static_cast<uint16_t>(stadiumId))) {
        out.assign(stadium->name, strnlen(stadium->name, kStadiumNameBytes));
    }
    return out;
}

}  // namespace tmpdb
