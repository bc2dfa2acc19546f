// The master database writer's competitions: competitions.json (read with JsonCpp) becomes the series, kind,
// regulation and entry tables. The file states the values the game reads (the converted ones); the writer stores
// the master value that converts into each.
//
//   series       {variant, key (0-127), code (0-3, 5-8: SeriesCode), flag (0/1), team_type (0, 1, 3)}
//   kinds        {id (0-255), main (0-5: the Kind of a main competition), sub (0-5: of its stages)}
//   regulations  {variant, id (1-65535), series, kind (kind id 0-15), and optional qualifying_places (0-255),
//                rule_a, rule_b (0-63), group_count (0-31), card_rule (0-15), stage_link (0-7), leg_mode (0-2),
//                rule_g (0-63), rule_j (0-3), rule_l (0-5), rule_m (0-1), stats_skip, rule_c, rule_d, rule_e,
//                rule_f, rule_h, rule_i, third_place (0/1)}; an absent rule stores the master value 0
//   entries      {variant, series, teams: [master team ids in list order], fixed: [{team, competition, group
//                (1-31), place (1-255)}]}: a fixed team must be one of the object's teams
#include <json/json.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "gamedb/master/MasterRecords.h"
#include "gamedb/master/MasterTable.h"
#include "tools/gamedb/GamedbSources.h"

namespace gamedb::detail {

namespace {

constexpr const char* kSource = "competitions.json";

// Reads the members of one JSON object; each failure names the array, the element and the member.
class ObjectReader {
public:
    ObjectReader(const Json::Value& object, std::string where, std::string* error)
        : object_(object), where_(std::move(where)), error_(error) {}

    bool Members(const std::vector<const char*>& allowed) {
        if (!object_.isObject()) return Fail("", "is not an object");
        for (const std::string& name : object_.getMemberNames()) {
            bool known = false;
            for (const char* member : allowed) known = known || name == member;
            if (!known) return Fail(name, "is not a member of this object");
        }
        return true;
    }
    bool Has(const char* member) const { return object_.isMember(member); }
    bool Number(const char* member, uint64_t minimum, uint64_t maximum, uint64_t* out, bool optional = false,
                uint64_t fallback = 0) {
        if (!object_.isMember(member)) {
            if (optional) {
                *out = fallback;
                return true;
            }
            return Fail(member, "is missing");
        }
        const Json::Value& value = object_[member];
        if (!value.isUInt64()) return Fail(member, "is not a whole number of 0 or more");
        const uint64_t number = value.asUInt64();
        if (number < minimum || number > maximum) {
            return Fail(member, std::to_string(number) + " is outside " + std::to_string(minimum) + "-" +
                                    std::to_string(maximum));
        }
        *out = number;
        return true;
    }
    const Json::Value& Array(const char* member) {
        static const Json::Value kEmpty(Json::arrayValue);
        return object_.isMember(member) && object_[member].isArray() ? object_[member] : kEmpty;
    }
    bool Fail(const std::string& member, const std::string& what) {
        *error_ = std::string(kSource) + ": " + where_ + (member.empty() ? "" : ", " + member) + ": " + what;
        return false;
    }

private:
    const Json::Value& object_;
    std::string where_;
    std::string* error_;
};

// The master value that converts into value, or -1 when none does.
template <size_t N>
int32_t MasterValueOf(const int32_t (&table)[N], uint64_t value) {
    for (size_t i = 0; i < N; ++i) {
        if (table[i] != tmpdb::kNoConversion && static_cast<uint64_t>(table[i]) == value)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// A converted value of the regulation: its member, the bits, the conversion (null: stored as is) and the range.
struct RegulationMember {
    const char* name;
    tmpdb::MasterBits bits;
    const int32_t* conversion;
    size_t conversionSize;
    uint64_t maximum;
};

template <size_t N>
constexpr RegulationMember Converted(const char* name, tmpdb::MasterBits bits, const int32_t (&table)[N],
                                     uint64_t maximum) {
    return {name, bits, table, N, maximum};
}
constexpr RegulationMember Plain(const char* name, tmpdb::MasterBits bits) {
    return {name, bits, nullptr, 0, (1ull << bits.width) - 1};
}

const RegulationMember kRegulationMembers[] = {
    Plain("qualifying_places", tmpdb::kRegulationQualifyingPlaces),
    Plain("rule_a", tmpdb::kRegulationRuleA),
    Plain("rule_b", tmpdb::kRegulationRuleB),
    Plain("group_count", tmpdb::kRegulationGroupCount),
    Plain("card_rule", tmpdb::kRegulationCardRule),
    Plain("stage_link", tmpdb::kRegulationStageLink),
    Converted("leg_mode", tmpdb::kRegulationLegMode, tmpdb::kLegModeOfValue, 2),
    Plain("rule_g", tmpdb::kRegulationRuleG),
    Plain("rule_j", tmpdb::kRegulationRuleJ),
    Converted("rule_l", tmpdb::kRegulationRuleL, tmpdb::kRuleLOfValue, 5),
    Converted("rule_m", tmpdb::kRegulationRuleM, tmpdb::kRuleMOfValue, 1),
    Plain("stats_skip", tmpdb::kRegulationStatsSkip),
    Plain("rule_c", tmpdb::kRegulationRuleC),
    Plain("rule_d", tmpdb::kRegulationRuleD),
    Plain("rule_e", tmpdb::kRegulationRuleE),
    Plain("rule_f", tmpdb::kRegulationRuleF),
    Plain("rule_h", tmpdb::kRegulationRuleH),
    Plain("rule_i", tmpdb::kRegulationRuleI),
    Plain("third_place", tmpdb::kRegulationThirdPlaceMatch),
};

std::string Element(const char* array, Json::ArrayIndex i) {
    return std::string(array) + "[" + std::to_string(i) + "]";
}

bool BuildSeries(const Json::Value& root, MasterDatabase* out, std::string* error) {
    const Json::Value& series = root.isMember("series") ? root["series"] : Json::Value(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < series.size(); ++i) {
        ObjectReader reader(series[i], Element("series", i), error);
        uint64_t variant = 0, key = 0, code = 0, flag = 0, teamType = 0;
        if (!reader.Members({"variant", "key", "code", "flag", "team_type"}) ||
            !reader.Number("variant", 0, tmpdb::kTableVariantCount - 1, &variant, true) ||
            !reader.Number("key", 0, 127, &key) || !reader.Number("code", 0, 8, &code) ||
            !reader.Number("flag", 0, 1, &flag, true) || !reader.Number("team_type", 0, 3, &teamType, true)) {
            return false;
        }
        const int32_t value = MasterValueOf(tmpdb::kSeriesCodeOfValue, code);
        const int32_t ordering = MasterValueOf(tmpdb::kTeamTypeOfOrdering, teamType);
        if (value < 0) return reader.Fail("code", std::to_string(code) + " is no series code the format can hold");
        if (ordering < 0) return reader.Fail("team_type", std::to_string(teamType) + " is not 0, 1 or 3");
        auto record = Zeroed<tmpdb::MasterSeriesRecord>();
        tmpdb::SetMasterBits(&record.word0, tmpdb::kSeriesValue, static_cast<uint32_t>(value));
        tmpdb::SetMasterBits(&record.word0, tmpdb::kSeriesKey, static_cast<uint32_t>(key));
        tmpdb::SetMasterBits(&record.word0, tmpdb::kSeriesOrdering, static_cast<uint32_t>(ordering));
        tmpdb::SetMasterBits(&record.word0, tmpdb::kSeriesFlag, static_cast<uint32_t>(flag));
        Append(record, &Table(out, "Competition", static_cast<uint32_t>(variant)));
    }
    return true;
}

bool BuildKinds(const Json::Value& root, MasterDatabase* out, std::string* error) {
    const Json::Value& kinds = root.isMember("kinds") ? root["kinds"] : Json::Value(Json::arrayValue);
    std::set<uint64_t> ids;
    std::vector<tmpdb::MasterCompetitionKindRecord> records;
    for (Json::ArrayIndex i = 0; i < kinds.size(); ++i) {
        ObjectReader reader(kinds[i], Element("kinds", i), error);
        uint64_t id = 0, main = 0, sub = 0;
        if (!reader.Members({"id", "main", "sub"}) || !reader.Number("id", 0, 255, &id) ||
            !reader.Number("main", 0, 5, &main) || !reader.Number("sub", 0, 5, &sub, true)) {
            return false;
        }
        if (!ids.insert(id).second) return reader.Fail("id", std::to_string(id) + " is given twice");
        auto record = Zeroed<tmpdb::MasterCompetitionKindRecord>();
        tmpdb::SetMasterBits(&record.word0, tmpdb::kKindId, static_cast<uint32_t>(id));
        tmpdb::SetMasterBits(&record.word0, tmpdb::kKindMainFormat,
                             static_cast<uint32_t>(MasterValueOf(tmpdb::kKindOfFormat, main)));
        tmpdb::SetMasterBits(&record.word0, tmpdb::kKindSubFormat,
                             static_cast<uint32_t>(MasterValueOf(tmpdb::kKindOfFormat, sub)));
        records.push_back(record);
    }
    // The import searches the kinds by id.
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return (a.word0 & 0xFF) < (b.word0 & 0xFF); });
    for (const auto& record : records) Append(record, &out->tables[tmpdb::kTableCompetitionKind]);
    return true;
}

bool BuildRegulations(const Json::Value& root, MasterDatabase* out, std::string* error) {
    const Json::Value& regulations = root.isMember("regulations") ? root["regulations"] : Json::Value(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < regulations.size(); ++i) {
        ObjectReader reader(regulations[i], Element("regulations", i), error);
        std::vector<const char*> allowed = {"variant", "id", "series", "kind"};
        for (const RegulationMember& member : kRegulationMembers) allowed.push_back(member.name);
        uint64_t variant = 0, id = 0, series = 0, kind = 0;
        if (!reader.Members(allowed) || !reader.Number("variant", 0, tmpdb::kTableVariantCount - 1, &variant, true) ||
            !reader.Number("id", 1, 0xFFFF, &id) || !reader.Number("series", 0, 127, &series) ||
            !reader.Number("kind", 0, 15, &kind)) {
            return false;
        }
        auto record = Zeroed<tmpdb::MasterRegulationRecord>();
        tmpdb::SetMasterBits(record.words, tmpdb::kRegulationId, static_cast<uint32_t>(id));
        tmpdb::SetMasterBits(record.words, tmpdb::kRegulationSeriesKey, static_cast<uint32_t>(series));
        tmpdb::SetMasterBits(record.words, tmpdb::kRegulationKindId, static_cast<uint32_t>(kind));
        for (const RegulationMember& member : kRegulationMembers) {
            if (!reader.Has(member.name)) continue;
            uint64_t value = 0;
            if (!reader.Number(member.name, 0, member.maximum, &value)) return false;
            int32_t stored = static_cast<int32_t>(value);
            if (member.conversion != nullptr) {
                stored = -1;
                for (size_t v = 0; v < member.conversionSize && stored < 0; ++v) {
                    if (member.conversion[v] == static_cast<int32_t>(value)) stored = static_cast<int32_t>(v);
                }
            }
            tmpdb::SetMasterBits(record.words, member.bits, static_cast<uint32_t>(stored));
        }
        Append(record, &Table(out, "CompetitionRegulation", static_cast<uint32_t>(variant)));
    }
    return true;
}

bool BuildEntries(const Json::Value& root, MasterDatabase* out, std::string* error) {
    const Json::Value& lists = root.isMember("entries") ? root["entries"] : Json::Value(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < lists.size(); ++i) {
        ObjectReader reader(lists[i], Element("entries", i), error);
        uint64_t variant = 0, series = 0;
        if (!reader.Members({"variant", "series", "teams", "fixed"}) ||
            !reader.Number("variant", 0, tmpdb::kTableVariantCount - 1, &variant, true) ||
            !reader.Number("series", 0, 127, &series)) {
            return false;
        }
        const Json::Value& teams = reader.Array("teams");
        if (teams.size() > 255) return reader.Fail("teams", "holds more than the 255 places a list can number");
        std::vector<tmpdb::MasterEntryRecord> records;
        for (Json::ArrayIndex t = 0; t < teams.size(); ++t) {
            if (!teams[t].isUInt() || teams[t].asUInt() < 1 || teams[t].asUInt() >= tmpdb::kMasterTeamIdLimit) {
                return reader.Fail("teams[" + std::to_string(t) + "]", "is not a master team id 1-4095");
            }
            auto record = Zeroed<tmpdb::MasterEntryRecord>();
            record.teamId = static_cast<uint16_t>(teams[t].asUInt());
            record.listPlace = static_cast<uint8_t>(t + 1);
            record.word2 = static_cast<uint32_t>(series);
            records.push_back(record);
        }
        const Json::Value& fixed = reader.Array("fixed");
        for (Json::ArrayIndex f = 0; f < fixed.size(); ++f) {
            ObjectReader place(fixed[f], Element("entries", i) + ", " + Element("fixed", f), error);
            uint64_t team = 0, competition = 0, group = 0, position = 0;
            if (!place.Members({"team", "competition", "group", "place"}) || !place.Number("team", 1, 4095, &team) ||
                !place.Number("competition", 0, 0xFFFF, &competition) || !place.Number("group", 1, 31, &group) ||
                !place.Number("place", 1, 255, &position)) {
                return false;
            }
            auto found = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.teamId == team; });
            if (found == records.end())
                return place.Fail("team", std::to_string(team) + " is not one of the list's teams");
            found->competitionId = static_cast<uint16_t>(competition);
            found->fixedPlace = static_cast<uint8_t>(position);
            found->word2 |= static_cast<uint32_t>(group) << 7;
        }
        for (const auto& record : records)
            Append(record, &Table(out, "CompetitionEntry", static_cast<uint32_t>(variant)));
    }
    return true;
}

}  // namespace

bool BuildCompetitions(const SourceSet& sources, MasterDatabase* out, std::string* error) {
    const auto found = sources.find(kSource);
    if (found == sources.end() || Trim(found->second).empty()) return true;
    Json::CharReaderBuilder builder;
    Json::Value strict;
    Json::CharReaderBuilder::strictMode(&strict);
    builder.settings_ = strict;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string parseErrors;
    const std::string& text = found->second;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &parseErrors)) {
        *error = std::string(kSource) + ": " + Trim(parseErrors);
        return false;
    }
    ObjectReader top(root, "the file", error);
    return top.Members({"series", "kinds", "regulations", "entries", "comment"}) && BuildSeries(root, out, error) &&
           BuildKinds(root, out, error) && BuildRegulations(root, out, error) && BuildEntries(root, out, error);
}

}  // namespace gamedb::detail
