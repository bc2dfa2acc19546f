// Number and money texts: a signed 64-bit value as plain or grouped text, and money with the currency text of the
// club career's money unit or with an explicit plus or minus text.
//
// Texts come from FormatStringById: 0x670000 the text of a number, 0x6C0135 the group separator, 0x180119 plus,
// 0x6C0062 minus, the currency texts by MoneyUnit. A magnitude beyond 9,999,999,999,999,999 is shown as that
// value (the sign kept). Pure; any thread that may read the mode values.
#pragma once

#include <cstdint>
#include <string>

#include "gamedb/work/GameData.h"

namespace tmpdb {

inline constexpr int64_t kMaxShownMagnitude = 9999999999999999;
inline constexpr uint32_t kNumberTextId = 0x670000;
inline constexpr uint32_t kGroupSeparatorTextId = 0x6C0135;
inline constexpr uint32_t kPlusTextId = 0x180119;
inline constexpr uint32_t kMinusTextId = 0x6C0062;

// "0" for 0; not grouped: the decimal value with its minus sign; grouped: "-" for a negative value, the leading
// group through text 0x670000, then each further group as the separator and three digits.
std::string FormatNumberText(int64_t value, bool grouped);
// Signed display: plus or minus text and the grouped magnitude ("0" for 0); otherwise the currency text of
// MoneyUnit (none for an unknown unit) and the number text.
std::string FormatMoneyText(const GameData& data, int64_t amount, bool grouped, bool signedDisplay);
// The currency text id of a money unit; 0 for an unknown unit.
uint32_t GetCurrencyTextId(int32_t moneyUnit);

}  // namespace tmpdb
