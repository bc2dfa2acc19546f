// The master database writer: CSV parsing, the team, player, assignment and coach sources with the generated
// squads, and the database built from every source (the other families, the competitions and the limits live in
// GamedbFamilies.cpp, GamedbCompetitions.cpp and GamedbLimits.cpp).
//
// Sections: CSV and row reading | players | assignments and coaches | generated squads | the database.
#include "tools/gamedb/GamedbWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <set>
#include <sstream>

#include "gamedb/master/MasterRecords.h"
#include "gamedb/master/MasterTable.h"
#include "gamedb/ops/Formation.h"
#include "gamedb/work/GameData.h"
#include "gamedb/work/PlayerRecord.h"
#include "tools/gamedb/GamedbSources.h"

namespace gamedb {

const char* const kSourceFileNames[] = {
    "teams.csv",     "players.csv",         "assignments.csv",    "coaches.csv",
    "countries.csv", "stadiums.csv",        "stadium_orders.csv", "stadium_confederations.csv",
    "balls.csv",     "ball_conditions.csv", "boots.csv",          "pack_versions.csv",
    "derbies.csv",   "player_lists.csv",    "competitions.json",
};
const size_t kSourceFileCount = std::size(kSourceFileNames);

namespace detail {

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) parts.push_back(Trim(part));
    if (!text.empty() && text.back() == separator) parts.push_back("");
    return parts;
}

int TableIndex(const std::string& fileName) {
    for (const tmpdb::MasterTableInfo& table : tmpdb::kMasterTables) {
        if (fileName == table.fileName) return static_cast<int>(table.index);
    }
    return -1;
}

int FamilyTable(const std::string& base, uint32_t variant) {
    return TableIndex(base + (variant != 0 ? std::to_string(variant) : "") + ".bin");
}

}  // namespace detail

using detail::FamilyTable;
using detail::Split;
using detail::Trim;

int CsvTable::Find(const std::string& column) const {
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == column) return static_cast<int>(i);
    }
    return -1;
}

bool ParseCsv(const std::string& text, CsvTable* out, std::string* error) {
    *out = CsvTable();
    std::istringstream stream(text);
    std::string line;
    int number = 0;
    bool haveHeader = false;
    while (std::getline(stream, line)) {
        ++number;
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        std::vector<std::string> fields = Split(trimmed, ',');
        if (!haveHeader) {
            out->columns = std::move(fields);
            haveHeader = true;
            continue;
        }
        if (fields.size() != out->columns.size()) {
            *error = "line " + std::to_string(number) + ": " + std::to_string(fields.size()) +
                     " fields, the header has " + std::to_string(out->columns.size());
            return false;
        }
        out->rows.push_back({number, std::move(fields)});
    }
    if (!haveHeader) {
        *error = "no header line";
        return false;
    }
    return true;
}

bool detail::RowReader::Number(const char* column, uint64_t minimum, uint64_t maximum, uint64_t* out, bool optional,
                               uint64_t fallback) {
    const int index = table_.Find(column);
    if (index < 0 || row_.fields[index].empty()) {
        if (optional) {
            *out = fallback;
            return true;
        }
        return Fail(column, "is missing");
    }
    const std::string& text = row_.fields[index];
    uint64_t value = 0;
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (code != std::errc() || end != text.data() + text.size())
        return Fail(column, "is not a number: \"" + text + "\"");
    if (value < minimum || value > maximum) {
        return Fail(column,
                    std::to_string(value) + " is outside " + std::to_string(minimum) + "-" + std::to_string(maximum));
    }
    *out = value;
    return true;
}

bool detail::RowReader::Text(const char* column, size_t maxBytes, std::string* out, bool optional) {
    const int index = table_.Find(column);
    if (index < 0) {
        if (optional) {
            out->clear();
            return true;
        }
        return Fail(column, "is missing");
    }
    const std::string& text = row_.fields[index];
    if (text.size() > maxBytes) {
        return Fail(column, "\"" + text + "\" has " + std::to_string(text.size()) + " bytes, more than " +
                                std::to_string(maxBytes));
    }
    *out = text;
    return true;
}

bool detail::RowReader::Field(const char* column, std::string* out) {
    const int index = table_.Find(column);
    if (index < 0) return Fail(column, "is missing");
    *out = row_.fields[index];
    return true;
}

bool detail::RowReader::Fail(const std::string& column, const std::string& what) {
    *error_ = "line " + std::to_string(row_.line) + ", column " + column + ": " + what;
    return false;
}

bool detail::ReadCsvSource(const SourceSet& sources, const char* name, CsvTable* table, bool* present,
                           std::string* error) {
    const auto found = sources.find(name);
    *present = found != sources.end() && !Trim(found->second).empty();
    if (!*present) return true;
    if (!ParseCsv(found->second, table, error)) {
        *error = std::string(name) + ": " + *error;
        return false;
    }
    return true;
}

namespace {

using detail::Append;
using detail::ForRows;
using detail::PutText;
using detail::RowReader;
using detail::Table;
using detail::Zeroed;
using tmpdb::MasterBits;

// ---- players ----

struct PlayerColumn {
    const char* name;
    uint32_t workField;
    bool optional;
};
// The work fields a player row sets by name; their master bits, offsets and ranges come from the importer's
// conversion table.
constexpr PlayerColumn kPlayerValueColumns[] = {
    {"position", tmpdb::kFieldPosition, false},
    {"height", tmpdb::kFieldHeight, false},
    {"weight", tmpdb::kFieldWeight, false},
    {"age", tmpdb::kFieldAge, false},
    {"mental_strength", 14, false},
    {"offence_judgment", 15, false},
    {"defence_judgment", 16, false},
    {"gk_judgment", 17, false},
    {"teamwork", 18, false},
    {"dribble", 19, false},
    {"ball_control", 20, false},
    {"shooting", 21, false},
    {"short_pass", 22, false},
    {"long_pass", 23, false},
    {"heading", 24, false},
    {"intercept", 25, false},
    {"place_kicking", 26, false},
    {"ball_spin_control", 27, false},
    {"saving", 28, false},
    {"speed", 30, false},
    {"body_balance", 31, false},
    {"kicking_power", 32, false},
    {"explosive_power", 33, false},
    {"jump", 34, false},
    {"stamina", 35, false},
    {"weak_foot_accuracy", 29, true},
    {"form", 36, true},
    {"resistance", 37, true},
};

// Stores value (a work value) into the master field that converts into workField.
bool PutPlayerValue(tmpdb::MasterPlayerRecord& record, uint32_t workField, uint64_t value) {
    const tmpdb::MasterPlayerField* field = tmpdb::FindMasterPlayerField(workField);
    if (field == nullptr || value < field->addend) return false;
    const uint64_t raw = value - field->addend;
    if (raw >= (1ull << field->source.width)) return false;
    tmpdb::SetMasterBits(record.words, field->source, static_cast<uint32_t>(raw));
    return true;
}

bool BuildPlayerRecord(RowReader& row, tmpdb::MasterPlayerRecord* out) {
    auto record = Zeroed<tmpdb::MasterPlayerRecord>();
    uint64_t id = 0, nationality = 0;
    std::string name, shortName, nameJpn, foot, aptitudes;
    if (!row.Number("id", 1, tmpdb::kMasterPlayerIdMask, &id) || !row.Text("name", tmpdb::kMasterNameMaxChars, &name) ||
        !row.Text("short_name", tmpdb::kMasterShortNameMaxChars, &shortName) ||
        !row.Text("name_jpn", tmpdb::kMasterNameMaxChars, &nameJpn, true) || !row.Field("foot", &foot) ||
        !row.Field("aptitudes", &aptitudes) || !row.Number("nationality", 0, 511, &nationality, true)) {
        return false;
    }
    record.words[0] = static_cast<uint32_t>(id);
    PutText(record.name, name);
    PutText(record.shortName, shortName);
    PutText(record.nameJpn, nameJpn);
    record.SetNationality(static_cast<uint16_t>(nationality));

    for (const PlayerColumn& column : kPlayerValueColumns) {
        const tmpdb::MasterPlayerField* field = tmpdb::FindMasterPlayerField(column.workField);
        uint64_t value = 0;
        if (!row.Number(column.name, field->minimum, field->maximum, &value, column.optional, field->minimum))
            return false;
        if (!PutPlayerValue(record, column.workField, value)) return row.Fail(column.name, "does not fit its field");
    }
    if (foot != "left" && foot != "right") return row.Fail("foot", "is \"" + foot + "\", not left or right");
    PutPlayerValue(record, tmpdb::kFieldFavouredFoot, foot == "left" ? 1 : 0);

    for (const std::string& pair : Split(aptitudes, '|')) {
        if (pair.empty()) continue;
        const size_t colon = pair.find(':');
        uint32_t position = 0, value = 0;
        const bool parsed =
            colon != std::string::npos &&
            std::from_chars(pair.data(), pair.data() + colon, position).ec == std::errc() &&
            std::from_chars(pair.data() + colon + 1, pair.data() + pair.size(), value).ec == std::errc();
        if (!parsed || position >= tmpdb::kPositionCount || value > 2) {
            return row.Fail("aptitudes", "\"" + pair + "\" is not position:value with a position 0-12 and a value 0-2");
        }
        PutPlayerValue(record, tmpdb::PositionFieldIdOf(position), value);
    }
    *out = record;
    return true;
}

// ---- assignments and coaches ----

struct Role {
    const char* name;
    uint32_t bit;
};
constexpr Role kRoles[] = {
    {"captain", tmpdb::kAssignmentCaptainBit},
    {"penalty", tmpdb::kAssignmentPenaltyBit},
    {"free_kick_short", tmpdb::kAssignmentShortFreeKickBit},
    {"free_kick_long", tmpdb::kAssignmentLongFreeKickBit},
    {"corner_left", tmpdb::kAssignmentLeftCornerBit},
    {"corner_right", tmpdb::kAssignmentRightCornerBit},
};

tmpdb::MasterAssignmentRecord PackAssignment(uint32_t team, uint32_t player, uint32_t shirt, uint32_t order,
                                             uint32_t position, uint32_t x, uint32_t y, uint32_t roleBits) {
    uint32_t words[4] = {};
    words[1] = player;
    words[2] = team | (x << 16) | (shirt << 24);
    tmpdb::SetMasterBits(words, tmpdb::kAssignmentY, y);
    tmpdb::SetMasterBits(words, tmpdb::kAssignmentOrder, order);
    tmpdb::SetMasterBits(words, tmpdb::kAssignmentPosition, position);
    words[3] |= roleBits;
    tmpdb::MasterAssignmentRecord record;
    std::memcpy(&record, words, sizeof(record));
    return record;
}

bool BuildAssignmentRecord(RowReader& row, tmpdb::MasterAssignmentRecord* out) {
    uint64_t team = 0, player = 0, shirt = 0, order = 0, position = 0, x = 0, y = 0;
    std::string roles;
    if (!row.Number("team", 1, tmpdb::kMasterTeamIdLimit - 1, &team) ||
        !row.Number("player", 1, tmpdb::kMasterPlayerIdMask, &player) || !row.Number("shirt", 0, 255, &shirt) ||
        !row.Number("order", 0, 63, &order) || !row.Number("position", 0, 12, &position) ||
        !row.Number("x", 0, 255, &x) || !row.Number("y", 0, 255, &y)) {
        return false;
    }
    if (row.Has("roles") && !row.Field("roles", &roles)) return false;
    uint32_t roleBits = 0;
    for (const std::string& name : Split(roles, '|')) {
        if (name.empty()) continue;
        const Role* found = nullptr;
        for (const Role& role : kRoles) {
            if (name == role.name) found = &role;
        }
        if (found == nullptr) return row.Fail("roles", "\"" + name + "\" is not a role");
        roleBits |= 1u << found->bit;
    }
    *out = PackAssignment(static_cast<uint32_t>(team), static_cast<uint32_t>(player), static_cast<uint32_t>(shirt),
                          static_cast<uint32_t>(order), static_cast<uint32_t>(position), static_cast<uint32_t>(x),
                          static_cast<uint32_t>(y), roleBits);
    return true;
}

struct CoachColumn {
    const char* name;
    MasterBits bits;
};
constexpr CoachColumn kCoachColumns[] = {
    {"setting1", tmpdb::kCoachSetting1}, {"setting2", tmpdb::kCoachSetting2},   {"setting3", tmpdb::kCoachSetting3},
    {"setting4", tmpdb::kCoachSetting4}, {"setting5", tmpdb::kCoachSetting5},   {"setting6", tmpdb::kCoachSetting6},
    {"setting8", tmpdb::kCoachSetting8}, {"setting10", tmpdb::kCoachSetting10}, {"plan2", tmpdb::kCoachPlan2},
    {"plan3", tmpdb::kCoachPlan3},       {"plan4", tmpdb::kCoachPlan4},         {"plan5", tmpdb::kCoachPlan5},
    {"plan6", tmpdb::kCoachPlan6},       {"plan7", tmpdb::kCoachPlan7},         {"plan8", tmpdb::kCoachPlan8},
    {"plan9", tmpdb::kCoachPlan9},
};

void SetPlan1(tmpdb::MasterCoachRecord& record, uint32_t plan1) {
    for (MasterBits bits : {tmpdb::kCoachPlan1Plan0, tmpdb::kCoachPlan1Plan1, tmpdb::kCoachPlan1Plan2}) {
        tmpdb::SetMasterBits(record.words, bits, plan1);
    }
}

bool BuildCoachRecord(RowReader& row, tmpdb::MasterCoachRecord* out) {
    auto record = Zeroed<tmpdb::MasterCoachRecord>();
    uint64_t team = 0, plan1 = 0;
    if (!row.Number("team", 1, tmpdb::kMasterTeamIdLimit - 1, &team) || !row.Number("plan1", 0, 15, &plan1))
        return false;
    record.words[0] = static_cast<uint32_t>(team);
    for (const CoachColumn& column : kCoachColumns) {
        uint64_t value = 0;
        if (!row.Number(column.name, 0, (1u << column.bits.width) - 1, &value)) return false;
        tmpdb::SetMasterBits(record.words, column.bits, static_cast<uint32_t>(value));
    }
    SetPlan1(record, static_cast<uint32_t>(plan1));
    *out = record;
    return true;
}

// ---- generated squads ----

// A small deterministic generator (xorshift32) so that a seed always gives the same squad.
class SquadRandom {
public:
    explicit SquadRandom(uint32_t seed) : state_(seed != 0 ? seed : 0x9E3779B9u) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // A value in [low, high].
    int32_t Between(int32_t low, int32_t high) {
        return low + static_cast<int32_t>(Next() % static_cast<uint32_t>(high - low + 1));
    }

private:
    uint32_t state_;
};

constexpr int32_t kTierBase[] = {0, 77, 70, 63};  // the abilities' middle value of tiers 1-3
constexpr uint32_t kSubstitutePositions[] = {0, 0, 1, 2, 3, 1, 4, 5, 7, 6, 12, 10};
constexpr uint32_t kGeneratedIdFactor = 100;

enum class Line { kKeeper, kDefence, kMidfield, kAttack };
Line LineOf(uint32_t position) {
    if (position == 0) return Line::kKeeper;
    if (position <= 3) return Line::kDefence;
    if (position <= 8) return Line::kMidfield;
    return Line::kAttack;
}

// The ability columns' emphasis by line: {work field, keeper, defence, midfield, attack}.
struct Emphasis {
    uint32_t field;
    int32_t byLine[4];
};
constexpr Emphasis kEmphasis[] = {
    {14, {0, 0, 0, 0}},    {15, {-20, -8, 2, 8}}, {16, {-10, 8, 2, -10}},    {17, {12, -30, -30, -30}},
    {18, {0, 2, 6, 0}},    {19, {-22, -6, 4, 8}}, {20, {-18, -2, 6, 6}},     {21, {-25, -8, 0, 8}},
    {22, {-10, 0, 7, 2}},  {23, {-6, 2, 6, -2}},  {24, {-15, 7, -2, 4}},     {25, {-15, 8, 2, -10}},
    {26, {-15, -4, 4, 2}}, {27, {-15, -4, 4, 2}}, {28, {12, -32, -32, -32}}, {30, {-12, 0, 2, 7}},
    {31, {0, 5, 2, 2}},    {32, {0, 2, 2, 5}},    {33, {-5, 2, 2, 6}},       {34, {4, 6, -2, 2}},
    {35, {-10, 2, 7, 0}},
};

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return std::max(low, std::min(high, value)); }

// One generated player: his master record.
tmpdb::MasterPlayerRecord GeneratePlayer(uint32_t id, uint32_t position, uint32_t tier, bool starter, uint16_t country,
                                         SquadRandom& random) {
    auto record = Zeroed<tmpdb::MasterPlayerRecord>();
    record.words[0] = id;
    const std::string number = std::to_string(id);
    PutText(record.name, std::string("Player ").append(number));
    PutText(record.nameJpn, std::string("Senshu ").append(number));
    PutText(record.shortName, std::string("P").append(number));
    record.SetNationality(country);
    const Line line = LineOf(position);
    const int32_t base = kTierBase[tier] + (starter ? 2 : -2);
    for (const Emphasis& emphasis : kEmphasis) {
        const int32_t value = base + emphasis.byLine[static_cast<uint32_t>(line)] + random.Between(-5, 5);
        PutPlayerValue(record, emphasis.field, static_cast<uint64_t>(Clamp(value, 40, 99)));
    }
    const int32_t height = line == Line::kKeeper ? random.Between(185, 196) : random.Between(168, 192);
    PutPlayerValue(record, tmpdb::kFieldPosition, position);
    PutPlayerValue(record, tmpdb::kFieldHeight, static_cast<uint64_t>(height));
    PutPlayerValue(record, tmpdb::kFieldWeight, static_cast<uint64_t>(height - 105 + random.Between(-5, 6)));
    PutPlayerValue(record, tmpdb::kFieldAge, static_cast<uint64_t>(random.Between(18, 33)));
    PutPlayerValue(record, tmpdb::kFieldFavouredFoot, random.Between(0, 3) == 0 ? 1 : 0);
    PutPlayerValue(record, 29, static_cast<uint64_t>(random.Between(2, 6)));
    PutPlayerValue(record, 36, static_cast<uint64_t>(random.Between(3, 6)));
    PutPlayerValue(record, 37, static_cast<uint64_t>(random.Between(0, 2)));
    // Aptitude 2 at the registered position, 1 at the others of its line.
    for (uint32_t p = 0; p < tmpdb::kPositionCount; ++p) {
        const uint32_t aptitude = p == position ? 2 : LineOf(p) == line && line != Line::kKeeper ? 1 : 0;
        PutPlayerValue(record, tmpdb::PositionFieldIdOf(p), aptitude);
    }
    return record;
}

tmpdb::MasterCoachRecord GenerateCoach(uint32_t team, SquadRandom& random) {
    auto record = Zeroed<tmpdb::MasterCoachRecord>();
    record.words[0] = team;
    for (const CoachColumn& column : kCoachColumns) {
        const uint32_t maximum = (1u << column.bits.width) - 1;
        const uint32_t value = maximum >= 100 ? static_cast<uint32_t>(random.Between(40, 90))
                               : maximum >= 31
                                   ? static_cast<uint32_t>(random.Between(5, 25))
                                   : static_cast<uint32_t>(random.Between(1, static_cast<int32_t>(maximum)));
        tmpdb::SetMasterBits(record.words, column.bits, value);
    }
    SetPlan1(record, static_cast<uint32_t>(random.Between(1, 15)));
    return record;
}

// The member orders of the set-piece roles and the captain in a generated squad.
constexpr uint32_t kCaptainOrder = 4;
struct GeneratedRole {
    uint32_t order;
    uint32_t bit;
};
constexpr GeneratedRole kGeneratedRoles[] = {
    {kCaptainOrder, tmpdb::kAssignmentCaptainBit}, {10, tmpdb::kAssignmentPenaltyBit},
    {7, tmpdb::kAssignmentShortFreeKickBit},       {6, tmpdb::kAssignmentLongFreeKickBit},
    {8, tmpdb::kAssignmentLeftCornerBit},          {9, tmpdb::kAssignmentRightCornerBit},
};

}  // namespace

// ---- the database ----

namespace {

// A generated club player a national team may call up.
struct ClubPlayer {
    uint32_t variant;
    uint16_t country;
    uint32_t tier;
    uint32_t order;  // his order in his club: starters first
    uint32_t id;
    uint32_t position;
};

// A national team whose squad comes from the generated clubs of its country.
struct CallUp {
    int line;
    uint32_t variant;
    uint32_t team;
    uint16_t country;
    uint32_t formation;
    uint32_t squad;
    uint32_t seed;
};

// The squad's member orders with their template positions: starters on the formation, then the substitutes.
uint32_t SquadPosition(const tmpdb::FormationTemplate& shape, uint32_t order) {
    return order < tmpdb::kFormationSlotCount
               ? static_cast<uint32_t>(shape.positions[order])
               : kSubstitutePositions[(order - tmpdb::kFormationSlotCount) % std::size(kSubstitutePositions)];
}

// The assignment of member `order` of a generated or called-up squad: shirt order + 1, the template's
// coordinates for a starter, the captain and set-piece roles by order.
tmpdb::MasterAssignmentRecord SquadAssignment(uint32_t team, uint32_t player, uint32_t order, uint32_t position,
                                              const tmpdb::FormationTemplate& shape) {
    const bool starter = order < tmpdb::kFormationSlotCount;
    uint32_t roleBits = 0;
    for (const GeneratedRole& role : kGeneratedRoles) {
        if (role.order == order) roleBits |= 1u << role.bit;
    }
    const uint32_t x = starter ? static_cast<uint32_t>(shape.coordinates[order].depth) : 0;
    const uint32_t y = starter ? static_cast<uint32_t>(shape.coordinates[order].width) : 0;
    return PackAssignment(team, player, order + 1, order, position, x, y, roleBits);
}

// Calls a national squad up from its country's generated club players of the same variant: for each member
// order the first free player (stronger tiers and club starters first) on the order's position, else of its
// line, else any. Refused when the country's clubs hold fewer players than the squad.
bool BuildCallUp(const CallUp& callUp, const std::vector<ClubPlayer>& clubPlayers, MasterDatabase* out,
                 std::string* error) {
    std::vector<const ClubPlayer*> pool;
    for (const ClubPlayer& player : clubPlayers) {
        if (player.variant == callUp.variant && player.country == callUp.country) pool.push_back(&player);
    }
    if (pool.size() < callUp.squad) {
        *error = "teams.csv: line " + std::to_string(callUp.line) + ", column callup: country " +
                 std::to_string(callUp.country) + " has " + std::to_string(pool.size()) +
                 " generated club players of variant " + std::to_string(callUp.variant) + ", fewer than the squad of " +
                 std::to_string(callUp.squad);
        return false;
    }
    std::stable_sort(pool.begin(), pool.end(), [](const ClubPlayer* a, const ClubPlayer* b) {
        return a->tier != b->tier ? a->tier < b->tier : a->order < b->order;
    });
    tmpdb::FormationTemplate shape{};
    tmpdb::GetFormationTemplate(shape, static_cast<uint8_t>(callUp.formation));
    std::vector<bool> taken(pool.size(), false);
    const auto pick = [&](auto matches) -> int {
        for (size_t i = 0; i < pool.size(); ++i) {
            if (!taken[i] && matches(*pool[i])) return static_cast<int>(i);
        }
        return -1;
    };
    for (uint32_t order = 0; order < callUp.squad; ++order) {
        const uint32_t position = SquadPosition(shape, order);
        int chosen = pick([&](const ClubPlayer& p) { return p.position == position; });
        if (chosen < 0) chosen = pick([&](const ClubPlayer& p) { return LineOf(p.position) == LineOf(position); });
        if (chosen < 0) chosen = pick([](const ClubPlayer&) { return true; });
        taken[static_cast<size_t>(chosen)] = true;
        Append(SquadAssignment(callUp.team, pool[static_cast<size_t>(chosen)]->id, order, position, shape),
               &Table(out, "PlayerAssignment", callUp.variant));
    }
    SquadRandom random(callUp.seed * 2654435761u ^ callUp.team);
    Append(GenerateCoach(callUp.team, random), &Table(out, "Coach", callUp.variant));
    return true;
}

bool BuildTeamsAndSquads(const SourceSet& sources, MasterDatabase* out, std::string* error) {
    std::vector<ClubPlayer> clubPlayers;
    std::vector<CallUp> callUps;
    const bool rowsRead = ForRows(
        sources, "teams.csv", "Team", tmpdb::kTableVariantCount - 1,
        [&](RowReader& row, uint32_t variant) {
            auto record = Zeroed<tmpdb::MasterTeamRecord>();
            uint64_t id = 0, stadium = 0, country = 0, national = 0, kind = 0, style = 0, sort = 0, tier = 0, seed = 0,
                     formation = 0, squad = 0;
            std::string name, shortName, nameJpn, callUp;
            if (!row.Number("id", 1, tmpdb::kMasterTeamIdLimit - 1, &id) ||
                !row.Text("name", tmpdb::kMasterTeamNameMaxChars, &name) ||
                !row.Text("short_name", tmpdb::kMasterTeamShortNameBytes - 1, &shortName) ||
                !row.Number("stadium", 0, 255, &stadium) || !row.Number("country", 0, 511, &country) ||
                !row.Number("national", 0, 1, &national) ||
                !row.Text("name_jpn", tmpdb::kMasterTeamNameMaxChars, &nameJpn, true) ||
                !row.Number("kind", 0, 15, &kind, true) || !row.Number("style", 0, 7, &style, true) ||
                !row.Number("sort", 0, UINT32_MAX, &sort, true, id) || !row.Number("tier", 1, 3, &tier, true) ||
                !row.Number("seed", 0, UINT32_MAX, &seed, true) ||
                !row.Number("formation", 0, tmpdb::kFormationTemplateCount - 1, &formation, true) ||
                !row.Number("squad", tmpdb::kFormationSlotCount, tmpdb::kTeamMemberCapacity, &squad, true, 23)) {
                return false;
            }
            if (name.empty()) return row.Fail("name", "is empty");
            if (row.Has("callup") && !row.Field("callup", &callUp)) return false;
            if (!callUp.empty() && callUp != "clubs") return row.Fail("callup", "\"" + callUp + "\" is not \"clubs\"");
            if (!callUp.empty() && (national == 0 || row.Has("tier"))) {
                return row.Fail("callup", "only a national team without a tier calls its squad up");
            }
            record.sortKey = static_cast<uint32_t>(sort);
            record.teamId = static_cast<uint16_t>(id);
            record.homeStadiumId = static_cast<uint8_t>(stadium);
            record.countryId = static_cast<uint16_t>(country);
            record.flags = static_cast<uint32_t>(kind) |
                           (static_cast<uint32_t>(style) << tmpdb::kMasterTeamStyleShift) |
                           (national != 0 ? tmpdb::kMasterTeamNationalFlag : 0);
            PutText(record.nameDefault, name);
            PutText(record.nameJpn, nameJpn);
            PutText(record.shortNameDefault, shortName);
            if (national != 0) PutText(record.shortNameSpecial, shortName);  // national teams read the special column
            Append(record, &Table(out, "Team", variant));
            if (!callUp.empty()) {
                callUps.push_back({row.Line(), variant, static_cast<uint32_t>(id), static_cast<uint16_t>(country),
                                   static_cast<uint32_t>(formation), static_cast<uint32_t>(squad),
                                   static_cast<uint32_t>(seed)});
                return true;
            }
            if (!row.Has("tier")) return true;

            // The generated squad of this team.
            SquadRandom random(static_cast<uint32_t>(seed) * 2654435761u ^ static_cast<uint32_t>(id));
            tmpdb::FormationTemplate shape{};
            tmpdb::GetFormationTemplate(shape, static_cast<uint8_t>(formation));
            for (uint32_t order = 0; order < squad; ++order) {
                const bool starter = order < tmpdb::kFormationSlotCount;
                const uint32_t position = SquadPosition(shape, order);
                const uint32_t playerId = static_cast<uint32_t>(id) * kGeneratedIdFactor + order + 1;
                Append(GeneratePlayer(playerId, position, static_cast<uint32_t>(tier), starter,
                                      static_cast<uint16_t>(country), random),
                       &Table(out, "Player", variant));
                Append(SquadAssignment(static_cast<uint32_t>(id), playerId, order, position, shape),
                       &Table(out, "PlayerAssignment", variant));
                if (national == 0) {
                    clubPlayers.push_back({variant, static_cast<uint16_t>(country), static_cast<uint32_t>(tier), order,
                                           playerId, position});
                }
            }
            Append(GenerateCoach(static_cast<uint32_t>(id), random), &Table(out, "Coach", variant));
            return true;
        },
        error);
    if (!rowsRead) return false;
    for (const CallUp& callUp : callUps) {
        if (!BuildCallUp(callUp, clubPlayers, out, error)) return false;
    }
    return true;
}

}  // namespace

bool BuildDatabase(const SourceSet& sources, MasterDatabase* out, std::string* error) {
    *out = MasterDatabase();
    if (!BuildTeamsAndSquads(sources, out, error)) return false;
    if (!ForRows(
            sources, "players.csv", "Player", tmpdb::kTableVariantCount - 1,
            [&](RowReader& row, uint32_t variant) {
                tmpdb::MasterPlayerRecord record;
                if (!BuildPlayerRecord(row, &record)) return false;
                Append(record, &Table(out, "Player", variant));
                return true;
            },
            error)) {
        return false;
    }
    if (!ForRows(
            sources, "assignments.csv", "PlayerAssignment", tmpdb::kTableVariantCount - 1,
            [&](RowReader& row, uint32_t variant) {
                tmpdb::MasterAssignmentRecord record;
                if (!BuildAssignmentRecord(row, &record)) return false;
                Append(record, &Table(out, "PlayerAssignment", variant));
                return true;
            },
            error)) {
        return false;
    }
    if (!ForRows(
            sources, "coaches.csv", "Coach", tmpdb::kTableVariantCount - 1,
            [&](RowReader& row, uint32_t variant) {
                tmpdb::MasterCoachRecord record;
                if (!BuildCoachRecord(row, &record)) return false;
                Append(record, &Table(out, "Coach", variant));
                return true;
            },
            error)) {
        return false;
    }
    return detail::BuildOtherFamilies(sources, out, error) && detail::BuildCompetitions(sources, out, error) &&
           detail::CheckLimits(*out, error);
}

bool IsMasterTable(const std::string& fileName) { return detail::TableIndex(fileName) >= 0; }

bool BuildTable(const std::string& fileName, const SourceSet& sources, std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    const int index = detail::TableIndex(fileName);
    if (index < 0) {
        *error = "\"" + fileName + "\" is not a master table";
        return false;
    }
    MasterDatabase database;
    if (!BuildDatabase(sources, &database, error)) return false;
    *out = std::move(database.tables[index]);
    return true;
}

}  // namespace gamedb
