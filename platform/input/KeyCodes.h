// Keyboard codes of the input layer: virtual-key codes (kVk*) and keyboard scan codes (kDik*), and the mapping
// between them.
#pragma once

#include <cstdint>

namespace pf {

// Virtual-key codes.
inline constexpr uint8_t kVkBack = 0x08;
inline constexpr uint8_t kVkTab = 0x09;
inline constexpr uint8_t kVkReturn = 0x0D;
inline constexpr uint8_t kVkShift = 0x10;
inline constexpr uint8_t kVkControl = 0x11;
inline constexpr uint8_t kVkMenu = 0x12;  // Alt
inline constexpr uint8_t kVkPause = 0x13;
inline constexpr uint8_t kVkCapital = 0x14;  // Caps Lock
inline constexpr uint8_t kVkEscape = 0x1B;
inline constexpr uint8_t kVkSpace = 0x20;
inline constexpr uint8_t kVkPrior = 0x21;  // Page Up
inline constexpr uint8_t kVkNext = 0x22;   // Page Down
inline constexpr uint8_t kVkEnd = 0x23;
inline constexpr uint8_t kVkHome = 0x24;
inline constexpr uint8_t kVkLeft = 0x25;
inline constexpr uint8_t kVkUp = 0x26;
inline constexpr uint8_t kVkRight = 0x27;
inline constexpr uint8_t kVkDown = 0x28;
inline constexpr uint8_t kVkSnapshot = 0x2C;  // Print
inline constexpr uint8_t kVkInsert = 0x2D;
inline constexpr uint8_t kVkDelete = 0x2E;
inline constexpr uint8_t kVk0 = 0x30;  // digits 0x30..0x39
inline constexpr uint8_t kVkA = 0x41;  // letters 0x41..0x5A
inline constexpr uint8_t kVkNumpad0 = 0x60;  // keypad digits 0x60..0x69
inline constexpr uint8_t kVkMultiply = 0x6A;
inline constexpr uint8_t kVkAdd = 0x6B;
inline constexpr uint8_t kVkSeparator = 0x6C;
inline constexpr uint8_t kVkSubtract = 0x6D;
inline constexpr uint8_t kVkDecimal = 0x6E;
inline constexpr uint8_t kVkDivide = 0x6F;
inline constexpr uint8_t kVkF1 = 0x70;  // F1..F12 0x70..0x7B
inline constexpr uint8_t kVkNumLock = 0x90;
inline constexpr uint8_t kVkScroll = 0x91;
inline constexpr uint8_t kVkLShift = 0xA0;
inline constexpr uint8_t kVkRShift = 0xA1;
inline constexpr uint8_t kVkLControl = 0xA2;
inline constexpr uint8_t kVkRControl = 0xA3;
inline constexpr uint8_t kVkLMenu = 0xA4;
inline constexpr uint8_t kVkRMenu = 0xA5;

// Keyboard scan codes (the index of the 256-byte keyboard reading).
inline constexpr uint8_t kDikEscape = 0x01;
inline constexpr uint8_t kDik1 = 0x02;  // 1..9 0x02..0x0A, 0 0x0B
inline constexpr uint8_t kDik0 = 0x0B;
inline constexpr uint8_t kDikMinus = 0x0C;
inline constexpr uint8_t kDikEquals = 0x0D;
inline constexpr uint8_t kDikBack = 0x0E;
inline constexpr uint8_t kDikTab = 0x0F;
inline constexpr uint8_t kDikQ = 0x10;
inline constexpr uint8_t kDikW = 0x11;
inline constexpr uint8_t kDikE = 0x12;
inline constexpr uint8_t kDikR = 0x13;
inline constexpr uint8_t kDikT = 0x14;
inline constexpr uint8_t kDikY = 0x15;
inline constexpr uint8_t kDikU = 0x16;
inline constexpr uint8_t kDikI = 0x17;
inline constexpr uint8_t kDikO = 0x18;
inline constexpr uint8_t kDikP = 0x19;
inline constexpr uint8_t kDikLBracket = 0x1A;
inline constexpr uint8_t kDikRBracket = 0x1B;
inline constexpr uint8_t kDikReturn = 0x1C;
inline constexpr uint8_t kDikLControl = 0x1D;
inline constexpr uint8_t kDikA = 0x1E;
inline constexpr uint8_t kDikS = 0x1F;
inline constexpr uint8_t kDikD = 0x20;
inline constexpr uint8_t kDikF = 0x21;
inline constexpr uint8_t kDikG = 0x22;
inline constexpr uint8_t kDikH = 0x23;
inline constexpr uint8_t kDikJ = 0x24;
inline constexpr uint8_t kDikK = 0x25;
inline constexpr uint8_t kDikL = 0x26;
inline constexpr uint8_t kDikSemicolon = 0x27;
inline constexpr uint8_t kDikApostrophe = 0x28;
inline constexpr uint8_t kDikGrave = 0x29;
inline constexpr uint8_t kDikLShift = 0x2A;
inline constexpr uint8_t kDikBackslash = 0x2B;
inline constexpr uint8_t kDikZ = 0x2C;
inline constexpr uint8_t kDikX = 0x2D;
inline constexpr uint8_t kDikC = 0x2E;
inline constexpr uint8_t kDikV = 0x2F;
inline constexpr uint8_t kDikB = 0x30;
inline constexpr uint8_t kDikN = 0x31;
inline constexpr uint8_t kDikM = 0x32;
inline constexpr uint8_t kDikComma = 0x33;
inline constexpr uint8_t kDikPeriod = 0x34;
inline constexpr uint8_t kDikSlash = 0x35;
inline constexpr uint8_t kDikRShift = 0x36;
inline constexpr uint8_t kDikMultiply = 0x37;
inline constexpr uint8_t kDikLMenu = 0x38;
inline constexpr uint8_t kDikSpace = 0x39;
inline constexpr uint8_t kDikCapital = 0x3A;
inline constexpr uint8_t kDikF1 = 0x3B;  // F1..F10 0x3B..0x44
inline constexpr uint8_t kDikNumLock = 0x45;
inline constexpr uint8_t kDikScroll = 0x46;
inline constexpr uint8_t kDikNumpad7 = 0x47;
inline constexpr uint8_t kDikNumpad8 = 0x48;
inline constexpr uint8_t kDikNumpad9 = 0x49;
inline constexpr uint8_t kDikSubtract = 0x4A;
inline constexpr uint8_t kDikNumpad4 = 0x4B;
inline constexpr uint8_t kDikNumpad5 = 0x4C;
inline constexpr uint8_t kDikNumpad6 = 0x4D;
inline constexpr uint8_t kDikAdd = 0x4E;
inline constexpr uint8_t kDikNumpad1 = 0x4F;
inline constexpr uint8_t kDikNumpad2 = 0x50;
inline constexpr uint8_t kDikNumpad3 = 0x51;
inline constexpr uint8_t kDikNumpad0 = 0x52;
inline constexpr uint8_t kDikDecimal = 0x53;
inline constexpr uint8_t kDikF11 = 0x57;
inline constexpr uint8_t kDikF12 = 0x58;
inline constexpr uint8_t kDikNumpadEnter = 0x9C;
inline constexpr uint8_t kDikRControl = 0x9D;
inline constexpr uint8_t kDikDivide = 0xB5;
inline constexpr uint8_t kDikSysRq = 0xB7;  // Print
inline constexpr uint8_t kDikRMenu = 0xB8;
inline constexpr uint8_t kDikPause = 0xC5;
inline constexpr uint8_t kDikHome = 0xC7;
inline constexpr uint8_t kDikUp = 0xC8;
inline constexpr uint8_t kDikPrior = 0xC9;
inline constexpr uint8_t kDikLeft = 0xCB;
inline constexpr uint8_t kDikRight = 0xCD;
inline constexpr uint8_t kDikEnd = 0xCF;
inline constexpr uint8_t kDikDown = 0xD0;
inline constexpr uint8_t kDikNext = 0xD1;
inline constexpr uint8_t kDikInsert = 0xD2;
inline constexpr uint8_t kDikDelete = 0xD3;

// The scan code of a virtual key, or 0 for a virtual key without one (the side-neutral Shift, Control and Alt
// map to their left keys).
uint8_t VirtualKeyToScanCode(uint8_t virtualKey);
// The virtual key of a scan code, or 0 when it has none.
uint8_t ScanCodeToVirtualKey(uint8_t scanCode);

}  // namespace pf
