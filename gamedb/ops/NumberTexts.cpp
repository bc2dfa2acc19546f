// Number and money texts.
#include "gamedb/ops/NumberTexts.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "ui/text/StringTable.h"

namespace tmpdb {

namespace {

constexpr int64_t kGroupDivisors[] = {1000000000000000, 1000000000000, 1000000000, 1000000, 1000, 1};
constexpr uint32_t kCurrencyTextIds[] = {0x1D00FF, 0x1D0101, 0x1D0100, 0x1D0102, 0x1D0217, 0x2D0073};

// The grouped digits of a magnitude of at most kMaxShownMagnitude.
std::string GroupedMagnitude(int64_t magnitude) {
    std::string out;
    bool started = false;
    for (const int64_t divisor : kGroupDivisors) {
        const int64_t group = magnitude / divisor;
        magnitude %= divisor;
        if (!started) {
            if (group == 0) continue;
            started = true;
            std::string text;
            FormatStringById(text, kNumberTextId, group);
            out += text;
            continue;
        }
        std::string separator;
        FormatStringById(separator, kGroupSeparatorTextId);
        char digits[8];
        std::snprintf(digits, sizeof(digits), "%.3d", static_cast<int>(group));
        out += separator;
        out += digits;
    }
    return out;
}

// The magnitude, limited before it is taken so that INT64_MIN never negates.
int64_t ShownMagnitude(int64_t value) {
    const int64_t limited = std::clamp(value, -kMaxShownMagnitude, kMaxShownMagnitude);
    return limited < 0 ? -limited : limited;
}

}  // namespace

uint32_t GetCurrencyTextId(int32_t moneyUnit) {
    return moneyUnit >= 0 && moneyUnit < static_cast<int32_t>(std::size(kCurrencyTextIds)) ? kCurrencyTextIds[moneyUnit]
                                                                                             : 0;
}

std::string FormatNumberText(int64_t value, bool grouped) {
    if (value == 0) return "0";
    if (!grouped) {
        char digits[32];
        std::snprintf(digits, sizeof(digits), "%" PRId64, value);
        return digits;
    }
    std::string text;
    if (value < 0) text.push_back('-');
    text.append(GroupedMagnitude(ShownMagnitude(value)));
    return text;
}

std::string FormatMoneyText(const GameData& data, int64_t amount, bool grouped, bool signedDisplay) {
    if (signedDisplay) {
        if (amount == 0) return "0";
        std::string text;
        FormatStringById(text, amount > 0 ? kPlusTextId : kMinusTextId);
        text.append(FormatNumberText(ShownMagnitude(amount), true));
        return text;
    }
    std::string currency;
    const uint32_t currencyId = GetCurrencyTextId(data.randomBlock.modeValues.moneyUnit);
    if (currencyId != 0) FormatStringById(currency, currencyId);
    currency.append(FormatNumberText(amount, grouped));
    return currency;
}

}  // namespace tmpdb
