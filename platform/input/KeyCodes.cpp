// The mapping between virtual keys and keyboard scan codes.
#include "platform/input/KeyCodes.h"

#include <array>

namespace pf {
namespace {

struct KeyPair {
    uint8_t virtualKey;
    uint8_t scanCode;
};

// Every key with both codes; the side-neutral modifiers come after their left keys so that the reverse map
// keeps the sided key.
constexpr KeyPair kKeyPairs[] = {
    {kVkEscape, kDikEscape},     {kVkBack, kDikBack},         {kVkTab, kDikTab},
    {kVkReturn, kDikReturn},     {kVkLControl, kDikLControl}, {kVkRControl, kDikRControl},
    {kVkLShift, kDikLShift},     {kVkRShift, kDikRShift},     {kVkLMenu, kDikLMenu},
    {kVkRMenu, kDikRMenu},       {kVkSpace, kDikSpace},       {kVkCapital, kDikCapital},
    {kVkNumLock, kDikNumLock},   {kVkScroll, kDikScroll},     {kVkMultiply, kDikMultiply},
    {kVkSubtract, kDikSubtract}, {kVkAdd, kDikAdd},           {kVkDecimal, kDikDecimal},
    {kVkDivide, kDikDivide},     {kVkSnapshot, kDikSysRq},    {kVkPause, kDikPause},
    {kVkHome, kDikHome},         {kVkUp, kDikUp},             {kVkPrior, kDikPrior},
    {kVkLeft, kDikLeft},         {kVkRight, kDikRight},       {kVkEnd, kDikEnd},
    {kVkDown, kDikDown},         {kVkNext, kDikNext},         {kVkInsert, kDikInsert},
    {kVkDelete, kDikDelete},     {kVkNumpad0, kDikNumpad0},   {kVkNumpad0 + 1, kDikNumpad1},
    {kVkNumpad0 + 2, kDikNumpad2}, {kVkNumpad0 + 3, kDikNumpad3}, {kVkNumpad0 + 4, kDikNumpad4},
    {kVkNumpad0 + 5, kDikNumpad5}, {kVkNumpad0 + 6, kDikNumpad6}, {kVkNumpad0 + 7, kDikNumpad7},
    {kVkNumpad0 + 8, kDikNumpad8}, {kVkNumpad0 + 9, kDikNumpad9}, {kVkF1 + 10, kDikF11},
    {kVkF1 + 11, kDikF12},
};

// Letters in keyboard order and their scan codes.
constexpr uint8_t kLetterScanCodes[26] = {kDikA, kDikB, kDikC, kDikD, kDikE, kDikF, kDikG, kDikH, kDikI,
                                          kDikJ, kDikK, kDikL, kDikM, kDikN, kDikO, kDikP, kDikQ, kDikR,
                                          kDikS, kDikT, kDikU, kDikV, kDikW, kDikX, kDikY, kDikZ};
constexpr uint32_t kFunctionKeysInRow = 10;  // F1..F10 are consecutive scan codes
constexpr uint32_t kTableSize = 256;

struct KeyTables {
    std::array<uint8_t, kTableSize> toScan{};
    std::array<uint8_t, kTableSize> toVirtual{};
};

constexpr KeyTables BuildTables() {
    KeyTables tables;
    const auto add = [&tables](uint8_t vk, uint8_t scan) {
        tables.toScan[vk] = scan;
        if (tables.toVirtual[scan] == 0) tables.toVirtual[scan] = vk;
    };
    for (const KeyPair& pair : kKeyPairs) add(pair.virtualKey, pair.scanCode);
    for (uint8_t i = 0; i < 26; ++i) add(static_cast<uint8_t>(kVkA + i), kLetterScanCodes[i]);
    for (uint8_t i = 1; i <= 9; ++i) add(static_cast<uint8_t>(kVk0 + i), static_cast<uint8_t>(kDik1 + i - 1));
    add(kVk0, kDik0);
    for (uint8_t i = 0; i < kFunctionKeysInRow; ++i) add(static_cast<uint8_t>(kVkF1 + i), static_cast<uint8_t>(kDikF1 + i));
    // Side-neutral modifiers read as their left keys; the reverse map already holds the sided keys.
    tables.toScan[kVkShift] = kDikLShift;
    tables.toScan[kVkControl] = kDikLControl;
    tables.toScan[kVkMenu] = kDikLMenu;
    tables.toScan[kVkSeparator] = kDikNumpadEnter;
    return tables;
}

constexpr KeyTables kTables = BuildTables();
static_assert(kTables.toScan[kVkA] == kDikA && kTables.toVirtual[kDikA] == kVkA);
static_assert(kTables.toVirtual[kDikLShift] == kVkLShift);

}  // namespace

uint8_t VirtualKeyToScanCode(uint8_t virtualKey) { return kTables.toScan[virtualKey]; }

uint8_t ScanCodeToVirtualKey(uint8_t scanCode) { return kTables.toVirtual[scanCode]; }

}  // namespace pf
