// Shared pieces of the draw tests: a competition fixture with rated teams, key-list helpers and the shape checker
// of an arranged list.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gamedb/ops/OpsLists.h"
#include "gamedb/ops/tests/CompetitionFixture.h"
#include "gamedb/work/Counts.h"

namespace tmpdb::testing {

inline constexpr int32_t kCupMode = 11;             // kind 8
inline constexpr int32_t kTournamentHeroMode = 10;  // kind 10
inline constexpr int32_t kPlayerCareerMode = 15;    // kind 13

inline TeamKeyVector Keys(std::initializer_list<uint16_t> ids) {
    TeamKeyVector keys;
    for (const uint16_t id : ids) keys.push_back(Club(id));
    return keys;
}

inline TeamKeyVector Range(uint16_t first, uint32_t count) {
    TeamKeyVector keys;
    for (uint32_t i = 0; i < count; ++i) keys.push_back(Club(static_cast<uint16_t>(first + i)));
    return keys;
}

inline std::vector<uint32_t> Words(const TeamKeyVector& keys) {
    std::vector<uint32_t> words;
    for (const TeamKey& key : keys) words.push_back(key.ToWord());
    return words;
}

inline std::multiset<uint32_t> AsSet(const TeamKeyVector& keys) {
    std::multiset<uint32_t> set;
    for (const TeamKey& key : keys) set.insert(key.ToWord());
    return set;
}

inline bool SameTeams(const TeamKeyVector& a, const TeamKeyVector& b) { return AsSet(a) == AsSet(b); }

// The expectations of an arranged list, checked group by group (consecutive runs of groupSize).
struct DrawShape {
    size_t count = 0;
    size_t groupSize = 0;
    // The pot of a team (-1: no pot); each group holds one team per pot when set.
    std::function<int(const TeamKey&)> potOf;
    // The country or league a team counts for; teams of one key are apart when set (as far as keysApart allows).
    std::function<uint32_t(const TeamKey&)> keyOf;
    bool checkMembers = true;
};

// Count, no duplicates, 11 or more members, groups of groupSize, one team per pot, keys apart.
inline void ExpectShape(GameData& data, const TeamKeyVector& list, const DrawShape& shape) {
    ASSERT_EQ(list.size(), shape.count);
    std::set<uint32_t> seen;
    for (const TeamKey& key : list) {
        EXPECT_TRUE(seen.insert(key.ToWord()).second) << "team " << key.second << " twice";
        if (shape.checkMembers) {
            const TeamRecord* team = data.FindTeam(key.ToWord());
            ASSERT_NE(team, nullptr) << key.second;
            EXPECT_GE(MemberCountOf(*team), 11u) << key.second;
        }
    }
    if (shape.groupSize == 0) return;
    ASSERT_EQ(list.size() % shape.groupSize, 0u);
    for (size_t first = 0; first < list.size(); first += shape.groupSize) {
        std::set<int> pots;
        std::set<uint32_t> keys;
        for (size_t i = first; i < first + shape.groupSize; ++i) {
            if (shape.potOf) {
                EXPECT_TRUE(pots.insert(shape.potOf(list[i])).second)
                    << "group " << first / shape.groupSize << " has two of a pot";
            }
            if (shape.keyOf) {
                EXPECT_TRUE(keys.insert(shape.keyOf(list[i])).second)
                    << "group " << first / shape.groupSize << " has two of " << shape.keyOf(list[i]);
            }
        }
    }
}

class DrawFixture : public CompetitionFixture {
protected:
    // Teams first .. first + count - 1 of a country, abilities falling from `ability` by `step` (the first the
    // strongest), 16 members each. Team strengths differ for abilities from 51 to 91 (below and above they are
    // the 40 and 99 of the rating's range).
    void RatedTeams(uint16_t first, uint32_t count, uint32_t country, uint32_t ability = 90, uint32_t step = 1,
                    uint32_t teamType = 0) {
        for (uint32_t i = 0; i < count; ++i) {
            Build().AddRatedTeam(Club(static_cast<uint16_t>(first + i)), country, teamType, ability - i * step);
        }
    }
};

}  // namespace tmpdb::testing
