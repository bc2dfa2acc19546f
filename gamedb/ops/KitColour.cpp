// Kit colour conversion and clash measure.
#include "gamedb/ops/KitColour.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gamedb/ops/KitType.h"
#include "gamedb/system/MatchTeamData.h"
#include "gamedb/work/WorkDatabase.h"

namespace tmpdb {

namespace {

constexpr double kGamma = 2.2;
constexpr double kWhiteX = 95.045;
constexpr double kWhiteY = 100.0;
constexpr double kWhiteZ = 108.892;
constexpr double kNearBlackLightness = 5.0;
constexpr double kNearBlackSpread = 10.0;
constexpr double kChromaticSquared = 100.0;
constexpr double kHueLightnessLimit = 45.0;
constexpr double kEnoughDifference = 20.0;
constexpr uint32_t kMaxCandidates = 255;
constexpr uint32_t kRefereeKitNumbers = 10;

double Linear(uint8_t channel) { return std::pow(channel / 255.0, kGamma); }

double Distance(const LabColour& one, const LabColour& two) {
    const double dL = one.L - two.L;
    const double da = one.a - two.a;
    const double db = one.b - two.b;
    return std::sqrt(dL * dL + da * da + db * db);
}

double ScoreDistance(double distance) {
    if (distance <= 30.0) return 0.0;
    if (distance >= 100.0) return 100.0;
    return std::min(100.0, (70.0 - (100.0 - distance)) * 1.4285);
}

KitLab LabOfEntry(const KitEntry& entry) {
    KitLab kit;
    KitColourToLab(entry.first[0], entry.first[1], entry.first[2], kit.first);
    KitColourToLab(entry.second[0], entry.second[1], entry.second[2], kit.second);
    return kit;
}

// A 0xRRGGBBFF colour in Lab.
LabColour LabOfPacked(uint32_t colour) {
    LabColour lab;
    KitColourToLab(static_cast<uint8_t>(colour >> 24), static_cast<uint8_t>(colour >> 16),
                   static_cast<uint8_t>(colour >> 8), lab);
    return lab;
}

KitLab SideKit(GameData& data, const TeamKey& key, uint8_t kitIndex) {
    return LabOfEntry(GetTeamKitEntry(*data.GetTeam(key.ToWord()), kitIndex));
}

}  // namespace

KitEntry GetTeamKitEntry(const TeamRecord& team, uint32_t index) {
    KitEntry entry;
    const uint32_t kept = index < kTeamUniformSlotCount ? index : 0;
    std::memcpy(&entry, team.GetUniformSlots() + kept * kTeamUniformSlotSize, sizeof(entry));
    return entry;
}

void KitColourToLab(uint8_t r, uint8_t g, uint8_t b, LabColour& out) {
    const double red = Linear(r);
    const double green = Linear(g);
    const double blue = Linear(b);
    const double y = 0.2123 * red + 0.701 * green + 0.0858 * blue;
    const double x = 0.3933 * red + 0.3651 * green + 0.1903 * blue;
    const double z = 0.0182 * red + 0.1117 * green + 0.957 * blue;
    const double fy = std::cbrt(y * 100.0 / kWhiteY);
    const double fx = std::cbrt(x * 100.0 / kWhiteX);
    const double fz = std::cbrt(z * 100.0 / kWhiteZ);
    out.L = 116.0 * fy - 16.0;
    out.a = 500.0 * (fx - fy);
    out.b = 200.0 * (fy - fz);
}

double KitColourDifference(double l1, double a1, double b1, double l2, double a2, double b2) {
    const double dL = std::max(l1, 0.0) - std::max(l2, 0.0);
    const double da = a1 - a2;
    const double db = b1 - b2;
    double difference = std::sqrt(dL * dL + da * da + db * db);
    if (std::fabs(dL) <= kNearBlackSpread && (l1 <= kNearBlackLightness || l2 <= kNearBlackLightness)) {
        return kNearBlackLightness;
    }
    const double chroma1 = a1 * a1 + b1 * b1;
    const double chroma2 = a2 * a2 + b2 * b2;
    if (chroma1 > kChromaticSquared && chroma2 > kChromaticSquared && std::fabs(dL) < kHueLightnessLimit) {
        const double hue1 = std::atan2(b1, a1);
        const double hue2 = std::atan2(b2, a2);
        difference *= std::min(1.0, 1.0 - std::cos(hue1 - hue2));
    }
    if (chroma1 <= kChromaticSquared && chroma2 <= kChromaticSquared) {
        difference *= std::min(1.0, std::sqrt(da * da + db * db) / 40.0 + 0.5);
    }
    return difference;
}

double KitColourDifference(const LabColour& one, const LabColour& two) {
    return KitColourDifference(one.L, one.a, one.b, two.L, two.a, two.b);
}

double KitPairContrast(const KitLab& a, const KitLab& b) {
    return ScoreDistance(Distance(a.first, b.first)) + 0.5 * ScoreDistance(Distance(a.second, b.second));
}

uint8_t ChooseRefereeKit(const KitLab& side0, const KitLab& side1, std::span<const RefereeKitEntry> entries) {
    double best = 0.0;
    uint8_t answer = 0;
    for (uint32_t number = 0; number < kRefereeKitNumbers; ++number) {
        const RefereeKitEntry* found = nullptr;
        for (const RefereeKitEntry& entry : entries) {
            if (!entry.Flag() && entry.Number() == number) {
                found = &entry;
                break;
            }
        }
        if (found == nullptr) continue;
        const KitLab referee = LabOfEntry(*found);
        const double score = KitPairContrast(side0, referee) + KitPairContrast(side1, referee);
        if (score > best) {
            best = score;
            answer = static_cast<uint8_t>(number);
        }
    }
    return answer;
}

uint8_t ChooseRefereeKit(GameData& data, std::span<const RefereeKitEntry> entries) {
    const FixtureRecord& match = data.currentFixture;
    return ChooseRefereeKit(SideKit(data, match.homeTeam, match.firstKit[0]),
                            SideKit(data, match.awayTeam, match.firstKit[1]), entries);
}

uint8_t ChooseRefereeKit(std::span<const RefereeKitEntry> entries) {
    WorkDatabase* holder = GetWorkDatabase();
    if (holder == nullptr) return 0;
    GameData* data = holder->GetGameData();
    if (holder->IsLoaded() && data != nullptr) return ChooseRefereeKit(*data, entries);
    const MatchTeamData* match = holder->GetMatchTeamData();
    if (match == nullptr) return 0;
    KitLab sides[kMatchSideCount];
    for (uint32_t side = 0; side < kMatchSideCount; ++side) {
        sides[side] = {LabOfPacked(match->GetTeamColour(side, 0)), LabOfPacked(match->GetTeamColour(side, 1))};
    }
    return ChooseRefereeKit(sides[0], sides[1], entries);
}

void ChooseContrastingKits(std::span<const KitCandidate> listA, std::span<const KitCandidate> listB, uint8_t& indexA,
                           uint8_t& indexB) {
    double best = 0.0;
    uint8_t answerA = 0;
    uint8_t answerB = 0;
    const size_t countA = std::min<size_t>(listA.size(), kMaxCandidates);
    const size_t countB = std::min<size_t>(listB.size(), kMaxCandidates);
    for (size_t i = 0; i < countA; ++i) {
        for (size_t j = 0; j < countB; ++j) {
            const double difference = KitColourDifference(listA[i].colour, listB[j].colour);
            if (difference > kEnoughDifference) {
                indexA = static_cast<uint8_t>(i);
                indexB = static_cast<uint8_t>(j);
                return;
            }
            if (difference > best) {
                best = difference;
                answerA = static_cast<uint8_t>(i);
                answerB = static_cast<uint8_t>(j);
            }
        }
    }
    indexA = answerA;
    indexB = answerB;
}

uint32_t ChooseTeamKitType(GameData& data, uint32_t teamKey) {
    const uint16_t region = static_cast<uint16_t>(data.GetCompetition(data.currentFixture.competitionId)->kind);
    const TeamRecord& team = *data.GetTeam(teamKey);
    const uint32_t type = ChooseKitTypeForCompetition(team.GetUniformSlots(), region);
    if (type != 6) {
        uint32_t keyKind = teamKey >> 28;
        if (keyKind >= 6) keyKind = 0;
        for (uint32_t index = 0; index < kTeamUniformSlotCount; ++index) {
            const KitEntry entry = GetTeamKitEntry(team, index);
            if (entry.Type() == keyKind && !entry.Flag() && entry.Number() == 0) return keyKind;
        }
    }
    return type;
}

uint32_t ChooseTeamKitType(uint32_t teamKey) {
    WorkDatabase* holder = GetWorkDatabase();
    GameData* data = holder != nullptr ? holder->GetGameData() : nullptr;
    if (data == nullptr || !holder->IsLoaded()) return 0;
    return ChooseTeamKitType(*data, teamKey);
}

}  // namespace tmpdb
