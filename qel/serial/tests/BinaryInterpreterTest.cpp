// Tests of the binary interpreters: the format-code table, elements and alignment in both byte orders, texts,
// patching through a file window, growth and refusals, and reads of truncated images.
#include "qel/serial/BinaryInterpreter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/file/tests/ScratchFolder.h"
#include "qel/fio/Stream.h"
#include "qel/fs/Stream.h"

namespace qel {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes BufferBytes(const MemoryBuffer& buffer) { return Bytes(buffer.Data(), buffer.Data() + buffer.Size()); }

// value's low size bytes, least significant first (bigEndian: most significant first).
void AppendInteger(Bytes* bytes, uint64_t value, uint32_t size, bool bigEndian) {
    for (uint32_t i = 0; i < size; ++i) {
        const uint32_t shift = 8 * (bigEndian ? size - 1 - i : i);
        bytes->push_back(static_cast<uint8_t>(value >> shift));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The code parser
// ---------------------------------------------------------------------------------------------------------------

TEST(FormatCode, TableOfKindsAndSizes) {
    const uint32_t sizedLength = 5;
    const struct {
        const char* code;
        const void* value;
        int32_t kind;
        int64_t size;
        size_t consumed;
    } kCases[] = {
        {"b", nullptr, 0, 1, 1},       {"B", nullptr, 1, 1, 1},      {"h", nullptr, 2, 2, 1},
        {"H", nullptr, 3, 2, 1},       {"i", nullptr, 4, 4, 1},      {"I", nullptr, 5, 4, 1},
        {"l", nullptr, 6, 8, 1},       {"L", nullptr, 7, 8, 1},      {"f", nullptr, 8, 4, 1},
        {"d", nullptr, 9, 8, 1},       {"p", nullptr, 10, 8, 1},     {"s", "abc", 11, 4, 1},
        {"s", nullptr, 11, 1, 1},      {"s12", "abc", 11, 12, 3},    {"u", u"ab", 12, 6, 1},
        {"u", nullptr, 12, 2, 1},      {"u3", nullptr, 12, 6, 2},    {"K", &sizedLength, 13, 17, 1},
        {"W", &sizedLength, 14, 17, 1}, {"K", nullptr, 13, -1, 1},   {"x16", nullptr, 15, 16, 3},
        {"ii", nullptr, 4, 4, 1},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.code);
        impl::FormatElement element;
        ASSERT_TRUE(impl::ParseFormatCode(row.code, row.value, &element));
        EXPECT_EQ(element.kind, row.kind);
        EXPECT_EQ(element.size, row.size);
        EXPECT_EQ(element.consumed, row.consumed);
    }
    impl::FormatElement element;
    for (const char* code : {"x", "x0", "q", "", "S", "P", "-"}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(impl::ParseFormatCode(code, nullptr, &element));
    }
    EXPECT_FALSE(impl::ParseFormatCode(nullptr, nullptr, &element));
}

// ---------------------------------------------------------------------------------------------------------------
// Elements, alignment and byte order
// ---------------------------------------------------------------------------------------------------------------

// Every single-letter code, with values whose bytes all differ, and an alignment before each wide element.
struct PackedValues {
    int8_t i8 = -2;
    uint8_t u8 = 0xAB;
    int16_t i16 = -0x1234;
    uint16_t u16 = 0xBEEF;
    int32_t i32 = -0x12345678;
    uint32_t u32 = 0xDEADBEEF;
    int64_t i64 = -0x0102030405060708ll;
    uint64_t u64 = 0x1122334455667788ull;
    float f = 1.5f;            // bits 0x3FC00000
    double d = -2.25;          // bits 0xC002000000000000
    uint32_t address = 0x89ABCDEF;
};

// The layout written for PackedValues, built byte by byte from the format's description.
Bytes ExpectedLayout(bool bigEndian) {
    Bytes bytes;
    AppendInteger(&bytes, 0xFE, 1, bigEndian);
    AppendInteger(&bytes, 0xAB, 1, bigEndian);
    AppendInteger(&bytes, 0xEDCC, 2, bigEndian);
    AppendInteger(&bytes, 0xBEEF, 2, bigEndian);
    bytes.insert(bytes.end(), 2, 0xCC);  // align 4 from 6
    AppendInteger(&bytes, 0xEDCBA988, 4, bigEndian);
    AppendInteger(&bytes, 0xDEADBEEF, 4, bigEndian);
    AppendInteger(&bytes, 0xFEFDFCFBFAF9F8F8ull, 8, bigEndian);  // at 16: already aligned to 8
    AppendInteger(&bytes, 0x1122334455667788ull, 8, bigEndian);
    AppendInteger(&bytes, 0x3FC00000, 4, bigEndian);
    bytes.insert(bytes.end(), 4, 0xCC);  // align 8 from 36
    AppendInteger(&bytes, 0xC002000000000000ull, 8, bigEndian);
    AppendInteger(&bytes, 0x89ABCDEF, 8, bigEndian);
    return bytes;
}

void PackAll(BinaryInterpreter& writer, const PackedValues& v) {
    EXPECT_EQ(writer.Pack("b", &v.i8), 1);
    EXPECT_EQ(writer.Pack("B", &v.u8), 1);
    EXPECT_EQ(writer.Pack("h", &v.i16), 2);
    EXPECT_EQ(writer.Pack("H", &v.u16), 2);
    EXPECT_EQ(writer.AlignWrite(4, 0xCC), 8);
    EXPECT_EQ(writer.Pack("i", &v.i32), 4);
    EXPECT_EQ(writer.Pack("I", &v.u32), 4);
    EXPECT_EQ(writer.AlignWrite(8, 0xCC), 16);  // aligned already: nothing written
    EXPECT_EQ(writer.Pack("l", &v.i64), 8);
    EXPECT_EQ(writer.Pack("L", &v.u64), 8);
    EXPECT_EQ(writer.Pack("f", &v.f), 4);
    EXPECT_EQ(writer.AlignWrite(8, 0xCC), 40);
    EXPECT_EQ(writer.Pack("d", &v.d), 8);
    EXPECT_EQ(writer.Pack("p", &v.address), 8);
}

void UnpackAllAndCompare(BinaryInterpreter& reader, const PackedValues& v) {
    PackedValues got{0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.0, 0};
    EXPECT_EQ(reader.Unpack("b", &got.i8), 1);
    EXPECT_EQ(reader.Unpack("B", &got.u8), 2);
    EXPECT_EQ(reader.Unpack("h", &got.i16), 4);
    EXPECT_EQ(reader.Unpack("H", &got.u16), 6);
    EXPECT_EQ(reader.AlignRead(4), 8);
    EXPECT_EQ(reader.Unpack("i", &got.i32), 12);
    EXPECT_EQ(reader.Unpack("I", &got.u32), 16);
    EXPECT_EQ(reader.AlignRead(8), 16);
    EXPECT_EQ(reader.Unpack("l", &got.i64), 24);
    EXPECT_EQ(reader.Unpack("L", &got.u64), 32);
    EXPECT_EQ(reader.Unpack("f", &got.f), 36);
    EXPECT_EQ(reader.AlignRead(8), 40);
    EXPECT_EQ(reader.Unpack("d", &got.d), 48);
    EXPECT_EQ(reader.Unpack("p", &got.address), 56);
    EXPECT_EQ(got.i8, v.i8);
    EXPECT_EQ(got.u8, v.u8);
    EXPECT_EQ(got.i16, v.i16);
    EXPECT_EQ(got.u16, v.u16);
    EXPECT_EQ(got.i32, v.i32);
    EXPECT_EQ(got.u32, v.u32);
    EXPECT_EQ(got.i64, v.i64);
    EXPECT_EQ(got.u64, v.u64);
    EXPECT_EQ(got.f, v.f);
    EXPECT_EQ(got.d, v.d);
    EXPECT_EQ(got.address, v.address);
}

TEST(BinaryInterpreterOrder, PackAndUnpackRoundTripInBothOrders) {
    const struct {
        int32_t byteOrder;
        bool bigEndian;
    } kOrders[] = {{0, false}, {1, false}, {2, true}, {-1, true}};
    const PackedValues values;
    for (const auto& order : kOrders) {
        SCOPED_TRACE(order.byteOrder);
        MemoryBuffer buffer;
        BufferBinaryInterpreter writer(&buffer, 4, order.byteOrder);
        PackAll(writer, values);
        ASSERT_EQ(writer.Finish(), kResultOk);
        const Bytes written = BufferBytes(buffer);
        EXPECT_EQ(written, ExpectedLayout(order.bigEndian));

        BinaryInterpreter reader(nullptr, 0, order.byteOrder);
        reader.Attach(written.data(), written.size());
        UnpackAllAndCompare(reader, values);
        uint8_t extra = 0;
        EXPECT_EQ(reader.Unpack("B", &extra), -1);
    }
}

TEST(BinaryInterpreterOrder, PutKindsMatchTheirPackCodes) {
    for (const int32_t order : {1, 2}) {
        MemoryBuffer packed;
        MemoryBuffer put;
        BufferBinaryInterpreter packer(&packed, 0, order);
        BufferBinaryInterpreter putter(&put, 0, order);
        const PackedValues v;
        const void* values[] = {&v.i8, &v.u8, &v.i16, &v.u16, &v.i32, &v.u32, &v.i64, &v.u64, &v.f, &v.d};
        const char* codes[] = {"b", "B", "h", "H", "i", "I", "l", "L", "f", "d"};
        for (int32_t kind = 0; kind < 10; ++kind) {
            packer.Pack(codes[kind], values[kind]);
            EXPECT_EQ(putter.Put(kind, values[kind], 0), packer.GetWritePosition());
        }
        packer.Finish();
        putter.Finish();
        EXPECT_EQ(BufferBytes(put), BufferBytes(packed));
    }
}

TEST(BinaryInterpreterCodes, PackRefusesTextAndUnknownCodes) {
    MemoryBuffer buffer;
    BufferBinaryInterpreter writer(&buffer, 16, 1);
    const char text[] = "abcd";
    for (const char* code : {"x", "x4", "s", "s4", "u", "K", "W", "q", "", "bb", "i4"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(writer.Pack(code, text), -1);
        EXPECT_EQ(writer.PackAt(0, code, text), -1);
        char destination[8] = {};
        EXPECT_EQ(writer.Unpack(code, destination), -1);
    }
    EXPECT_EQ(writer.Pack(nullptr, text), -1);
    EXPECT_EQ(writer.GetWritePosition(), 0);
}

TEST(BinaryInterpreterCodes, UnknownKindsRestoreTheirPositions) {
    MemoryBuffer buffer;
    BufferBinaryInterpreter writer(&buffer, 16, 1);
    const uint32_t value = 7;
    writer.Put(BinaryInterpreter::kUInt32, &value, 0);
    writer.Put(BinaryInterpreter::kUInt32, &value, 0);
    for (const int32_t kind : {11, 12, 14, 16, -1}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(writer.PutAt(0, kind, &value, 4), BinaryInterpreter::kUnknownKind);
        EXPECT_EQ(writer.GetWritePosition(), 8);
        uint32_t out = 0;
        writer.Seek(4);
        EXPECT_EQ(writer.GetAt(0, kind, &out, 4), -1);
        EXPECT_EQ(writer.GetReadPosition(), 4);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Positions and the window edge
// ---------------------------------------------------------------------------------------------------------------

TEST(BinaryInterpreterPositions, WindowEdgeRules) {
    uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BinaryInterpreter plain(block, sizeof(block), 1);
    plain.Seek(7);
    EXPECT_EQ(plain.GetReadPosition(), 7);
    plain.Seek(8);  // exactly the end: ignored
    EXPECT_EQ(plain.GetReadPosition(), 7);
    plain.Seek(-1);
    EXPECT_EQ(plain.GetReadPosition(), 7);
    plain.Rewind();
    EXPECT_EQ(plain.GetReadPosition(), 0);
    plain.Skip(3);
    EXPECT_EQ(plain.AlignRead(4), 4);
    EXPECT_EQ(plain.AlignRead(4), 4);

    // PutAt exactly at the end is taken as the place; the plain block cannot grow, so the write fails there.
    const uint16_t value = 0x0A0B;
    EXPECT_EQ(plain.PutAt(8, BinaryInterpreter::kUInt16, &value, 0), -1);
    EXPECT_EQ(plain.GetWritePosition(), 8);
    EXPECT_EQ(plain.PutAt(6, BinaryInterpreter::kUInt16, &value, 0), 8);
    EXPECT_EQ(block[6], 0x0B);
    EXPECT_EQ(block[7], 0x0A);

    // A growable buffer takes the element at exactly the end, and grows for it.
    MemoryBuffer buffer;
    BufferBinaryInterpreter writer(&buffer, 8, 1);
    const int64_t capacity = static_cast<int64_t>(writer.GetCapacity());
    ASSERT_GE(capacity, 8);
    const std::vector<uint8_t> fill(static_cast<size_t>(capacity), 0x33);
    EXPECT_EQ(writer.WriteBytes(fill.data(), capacity), capacity);
    EXPECT_EQ(writer.PutAt(capacity, BinaryInterpreter::kUInt16, &value, 0), capacity + 2);
    EXPECT_GE(writer.GetCapacity(), static_cast<uint64_t>(2 * capacity));
    // A place beyond the window is not used: the element goes to the write position.
    EXPECT_EQ(writer.PutAt(100 * capacity, BinaryInterpreter::kUInt16, &value, 0), capacity + 4);
    writer.Finish();
    EXPECT_EQ(buffer.Size(), static_cast<uint32_t>(capacity + 4));
}

TEST(BinaryInterpreterPositions, WritesThatDoNotFitWriteNothing) {
    uint8_t memory[6] = {};
    MemoryBuffer fixed(memory, sizeof(memory));
    BufferBinaryInterpreter writer(&fixed, 0, 1);
    const uint32_t value = 0x01020304;
    EXPECT_EQ(writer.Put(BinaryInterpreter::kUInt32, &value, 0), 4);
    EXPECT_EQ(writer.Put(BinaryInterpreter::kUInt32, &value, 0), -1);
    EXPECT_EQ(writer.WriteSizedString("ab"), -1);
    EXPECT_EQ(writer.AlignWrite(8, 0xEE), -1);
    EXPECT_EQ(writer.GetWritePosition(), 4);
    EXPECT_EQ(memory[4], 0);
    EXPECT_EQ(writer.AlignWrite(2, 0xEE), 4);  // aligned already
    EXPECT_EQ(writer.Finish(), kResultOk);
    EXPECT_EQ(fixed.Size(), 4u);

    // Bytes attached for reading are never written.
    const uint8_t image[8] = {};
    BinaryInterpreter reader(nullptr, 0, 1);
    EXPECT_EQ(reader.Attach(image, sizeof(image)), 1);
    EXPECT_EQ(reader.Put(BinaryInterpreter::kUInt32, &value, 0), -1);

    BufferBinaryInterpreter noBuffer(nullptr, 16, 1);
    EXPECT_EQ(noBuffer.Put(BinaryInterpreter::kUInt32, &value, 0), -1);
    EXPECT_EQ(noBuffer.Finish(), kResultFailed);
}

TEST(BinaryInterpreterPositions, BufferGrowsByDoublingAndKeepsItsBytes) {
    MemoryBuffer buffer;
    BufferBinaryInterpreter writer(&buffer, 4, 1);
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(writer.Put(BinaryInterpreter::kUInt32, &i, 0), 4 * (i + 1));
    // One big write takes what it needs at once.
    std::vector<uint8_t> big(1000, 0x5A);
    EXPECT_EQ(writer.WriteBytes(big.data(), static_cast<int64_t>(big.size())), 1400);
    ASSERT_EQ(writer.Finish(), kResultOk);
    ASSERT_EQ(buffer.Size(), 1400u);
    BinaryInterpreter reader(nullptr, 0, 1);
    reader.Attach(buffer.Data(), buffer.Size());
    for (uint32_t i = 0; i < 100; ++i) {
        uint32_t value = 0;
        ASSERT_EQ(reader.Get(BinaryInterpreter::kUInt32, &value, 0), 4 * (i + 1));
        EXPECT_EQ(value, i);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Texts and addresses
// ---------------------------------------------------------------------------------------------------------------

TEST(BinaryInterpreterTexts, NarrowStringForms) {
    MemoryBuffer buffer;
    BufferBinaryInterpreter writer(&buffer, 0, 1);
    EXPECT_EQ(writer.WriteString(0, "ab"), 3);     // with its NUL
    EXPECT_EQ(writer.WriteString(5, "cd"), 8);     // padded with zeros
    EXPECT_EQ(writer.WriteString(2, "efgh"), 10);  // cut
    EXPECT_EQ(writer.WriteSizedString("hello"), 19);
    writer.Finish();
    const Bytes expected{'a', 'b', 0, 'c', 'd', 0, 0, 0, 'e', 'f', 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(BufferBytes(buffer), expected);

    BinaryInterpreter reader(nullptr, 0, 1);
    reader.Attach(buffer.Data(), buffer.Size());
    char text[4];
    EXPECT_EQ(reader.ReadString(-1, text, sizeof(text)), 3);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(reader.ReadString(5, text, sizeof(text)), 5);
    EXPECT_STREQ(text, "cd");
    EXPECT_EQ(reader.ReadString(2, text, 2), 2);  // room for one character
    EXPECT_STREQ(text, "e");
    EXPECT_EQ(reader.ReadSizedString(text, sizeof(text)), 9);
    EXPECT_STREQ(text, "hel");
    EXPECT_EQ(reader.GetReadPosition(), 19);
}

TEST(BinaryInterpreterTexts, SizedStringTableEndsAtItsTerminator) {
    MemoryBuffer buffer;
    BufferBinaryInterpreter writer(&buffer, 0, 2);
    writer.WriteSizedString("");
    writer.WriteSizedString("xy");
    const uint32_t end = BinaryInterpreter::kStringTableEnd;
    writer.Pack("I", &end);
    writer.Finish();
    const Bytes expected{0, 0, 0, 0, 0, 0, 0, 2, 'x', 'y', 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(BufferBytes(buffer), expected);

    BinaryInterpreter reader(nullptr, 0, 2);
    reader.Attach(buffer.Data(), buffer.Size());
    char text[8] = "junk";
    EXPECT_EQ(reader.ReadSizedString(text, sizeof(text)), 4);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(reader.ReadSizedString(nullptr, 0), 6);
    EXPECT_EQ(reader.ReadSizedString(text, sizeof(text)), -1);
    EXPECT_EQ(reader.GetReadPosition(), 14);  // the terminator's count was consumed
}

TEST(BinaryInterpreterTexts, WideSizedStringsInBothOrders) {
    const char16_t text[] = u"h\u00E9\u4E2D";
    for (const int32_t order : {1, 2}) {
        SCOPED_TRACE(order);
        const bool bigEndian = order != 1;
        MemoryBuffer buffer;
        BufferBinaryInterpreter writer(&buffer, 0, order);
        EXPECT_EQ(writer.WriteSizedWideString(text), 10);
        EXPECT_EQ(writer.Put(BinaryInterpreter::kSizedWideString, text, 1), 16);
        writer.Finish();
        Bytes expected;
        AppendInteger(&expected, 3, 4, bigEndian);
        for (const char16_t unit : {u'h', u'\u00E9', u'\u4E2D'}) AppendInteger(&expected, unit, 2, bigEndian);
        AppendInteger(&expected, 1, 4, bigEndian);
        AppendInteger(&expected, u'h', 2, bigEndian);
        EXPECT_EQ(BufferBytes(buffer), expected);

        BinaryInterpreter reader(nullptr, 0, order);
        reader.Attach(buffer.Data(), buffer.Size());
        char16_t read[8] = {};
        EXPECT_EQ(reader.ReadSizedWideString(read, 8), 10);
        EXPECT_EQ(std::u16string(read), std::u16string(text));
        EXPECT_EQ(reader.Get(BinaryInterpreter::kSizedWideString, read, 8), 16);
        EXPECT_EQ(std::u16string(read), u"h");
    }
}

TEST(BinaryInterpreterTexts, AddressesAreZeroExtendedAndReadAsTheirLowHalf) {
    MemoryBuffer buffer;
    BufferBinaryInterpreter writer(&buffer, 0, 1);
    EXPECT_EQ(writer.WriteAddress(0xFFFFFFFFu), 8);
    const uint32_t token = 0x12345678;
    EXPECT_EQ(writer.PutAt(8, BinaryInterpreter::kAddress, &token, 0), 16);
    writer.Finish();
    const Bytes expected{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0};
    EXPECT_EQ(BufferBytes(buffer), expected);

    const uint8_t wide[8] = {0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB, 0xCC, 0xDD};
    BinaryInterpreter reader(nullptr, 0, 1);
    reader.Attach(wide, sizeof(wide));
    uint32_t value = 0;
    EXPECT_EQ(reader.ReadAddress(&value), 8);
    EXPECT_EQ(value, 0x04030201u);
    EXPECT_EQ(reader.GetAt(0, BinaryInterpreter::kAddress, &value, 0), 8);
    EXPECT_EQ(value, 0x04030201u);
}

// ---------------------------------------------------------------------------------------------------------------
// Truncated images
// ---------------------------------------------------------------------------------------------------------------

// One read of each reading primitive, in order, stopping at the first failure; the number that succeeded.
int ReadSequence(BinaryInterpreter& reader) {
    uint32_t u32 = 0;
    double d = 0;
    char text[16];
    char16_t wide[8];
    uint32_t address = 0;
    uint8_t raw[3];
    uint16_t u16 = 0;
    const std::function<int64_t()> reads[] = {
        [&] { return reader.Unpack("I", &u32); },
        [&] { return reader.Unpack("d", &d); },
        [&] { return reader.ReadSizedString(text, sizeof(text)); },
        [&] { return reader.ReadSizedWideString(wide, 8); },
        [&] { return reader.ReadAddress(&address); },
        [&] { return reader.ReadString(-1, text, sizeof(text)); },
        [&] { return reader.ReadString(2, text, sizeof(text)); },
        [&] { return reader.ReadBytes(raw, 3); },
        [&] { return reader.Get(BinaryInterpreter::kSizedString, text, sizeof(text)); },
        [&] { return reader.GetAt(reader.GetReadPosition(), BinaryInterpreter::kUInt16, &u16, 0); },
    };
    int done = 0;
    for (const auto& read : reads) {
        if (read() < 0) break;
        ++done;
    }
    return done;
}

TEST(BinaryInterpreterTruncation, ReadsStopAtTheEndOfEveryPrefix) {
    MemoryBuffer buffer;
    BufferBinaryInterpreter writer(&buffer, 0, 1);
    const uint32_t u32 = 1;
    const double d = 2;
    writer.Pack("I", &u32);                    // ends at 4
    writer.Pack("d", &d);                      // 12
    writer.WriteSizedString("abc");            // 19
    writer.WriteSizedWideString(u"xy");        // 27
    writer.WriteAddress(9);                    // 35
    writer.WriteString(0, "tail");             // 40
    writer.WriteString(2, "zz");               // 42
    const uint8_t raw[3] = {1, 2, 3};
    writer.WriteBytes(raw, 3);                 // 45
    writer.WriteSizedString("q");              // 50
    const uint16_t u16 = 5;
    writer.Pack("H", &u16);                    // 52
    writer.Finish();
    const int64_t ends[] = {4, 12, 19, 27, 35, 40, 42, 45, 50, 52};
    ASSERT_EQ(buffer.Size(), 52u);

    for (uint32_t length = 0; length <= buffer.Size(); ++length) {
        SCOPED_TRACE(length);
        // An exact-size heap copy: a read past its end is caught by the address sanitizer.
        std::unique_ptr<uint8_t[]> image(new uint8_t[length == 0 ? 1 : length]);
        std::memcpy(image.get(), buffer.Data(), length);
        BinaryInterpreter reader(nullptr, 0, 1);
        reader.Attach(image.get(), length);
        int expected = 0;
        while (expected < 10 && ends[expected] <= static_cast<int64_t>(length)) ++expected;
        EXPECT_EQ(ReadSequence(reader), expected);
        // The failed read left the position at the end of the last complete element.
        EXPECT_EQ(reader.GetReadPosition(), expected == 0 ? 0 : ends[expected - 1]);
    }
}

TEST(BinaryInterpreterTruncation, HugeCountsAndSkipsPastTheEndFail) {
    const uint8_t image[6] = {0xFE, 0xFF, 0xFF, 0xFF, 'a', 'b'};
    BinaryInterpreter reader(nullptr, 0, 1);
    reader.Attach(image, sizeof(image));
    char text[4];
    EXPECT_EQ(reader.ReadSizedString(text, sizeof(text)), -1);
    EXPECT_EQ(reader.GetReadPosition(), 0);
    reader.Skip(100);
    uint8_t byte = 0;
    EXPECT_EQ(reader.Get(BinaryInterpreter::kUInt8, &byte, 0), -1);
    EXPECT_EQ(reader.ReadString(-1, text, sizeof(text)), -1);
    reader.Skip(-200);
    EXPECT_EQ(reader.Get(BinaryInterpreter::kUInt8, &byte, 0), -1);
    // A string without its NUL before the end.
    reader.Seek(4);
    EXPECT_EQ(reader.ReadString(-1, text, sizeof(text)), -1);
    EXPECT_EQ(reader.GetReadPosition(), 4);
    EXPECT_EQ(reader.ReadString(2, text, sizeof(text)), 2);
    EXPECT_STREQ(text, "ab");
}

// ---------------------------------------------------------------------------------------------------------------
// The file interpreter
// ---------------------------------------------------------------------------------------------------------------

class FileBinaryInterpreterTest : public ::testing::Test {
protected:
    // A stream on the scratch file, opened with flags; null when it did not open.
    std::unique_ptr<fs::Stream> OpenStream(uint32_t flags) {
        std::unique_ptr<fs::Stream> stream(fs::Stream::Create());
        Result result = kResultOk;
        if (Failed(stream->Open(&result, fio::PathSpec(path_.c_str(), 0), flags))) return nullptr;
        return stream;
    }
    Bytes FileBytes() const {
        std::ifstream in(path_, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    pf::test::ScratchFolder scratch_{"binary_interpreter"};
    std::string path_ = scratch_.Path("out.bin");
};

TEST_F(FileBinaryInterpreterTest, PackAtPatchesAPlaceholderHeldAcrossTheWindow) {
    std::unique_ptr<fs::Stream> stream = OpenStream(fio::kOpenWrite | fio::kOpenCreateAlways);
    ASSERT_NE(stream, nullptr);
    Bytes expected;
    {
        FileBinaryInterpreter writer(stream.get(), 16, 1);
        // 40 bytes without hold: the window flushes as it fills.
        for (uint8_t i = 0; i < 40; ++i) {
            ASSERT_GE(writer.Pack("B", &i), 0);
            expected.push_back(i);
        }
        EXPECT_GT(writer.GetWindowBase(), 0);
        writer.SetHold(true);
        const int64_t placeholder = writer.GetWritePosition();
        const uint32_t zero = 0;
        writer.Pack("I", &zero);
        const int64_t baseAtPlaceholder = writer.GetWindowBase();
        for (uint8_t i = 0; i < 100; ++i) ASSERT_GE(writer.Pack("B", &i), 0);
        // Held: the window grew instead of moving on, so the placeholder can still be patched.
        EXPECT_EQ(writer.GetWindowBase(), baseAtPlaceholder);
        EXPECT_GE(writer.GetCapacity(), 104u);
        const uint32_t size = 100;
        EXPECT_EQ(writer.PackAt(placeholder, "I", &size), placeholder + 104);
        EXPECT_EQ(writer.GetWritePosition(), placeholder + 104);
        writer.SetHold(false);
        for (int i = 0; i < 300; ++i) {
            const uint8_t byte = static_cast<uint8_t>(i);
            ASSERT_GE(writer.Pack("B", &byte), 0);
        }
        ASSERT_EQ(writer.Finish(), kResultOk);
        EXPECT_EQ(writer.GetWindowBase(), writer.GetWritePosition());

        AppendInteger(&expected, 100, 4, false);
        for (uint8_t i = 0; i < 100; ++i) expected.push_back(i);
        for (int i = 0; i < 300; ++i) expected.push_back(static_cast<uint8_t>(i));
    }
    stream.reset();
    EXPECT_EQ(FileBytes(), expected);
}

TEST_F(FileBinaryInterpreterTest, FlushedPlacesCannotBePatched) {
    std::unique_ptr<fs::Stream> stream = OpenStream(fio::kOpenWrite | fio::kOpenCreateAlways);
    ASSERT_NE(stream, nullptr);
    {
        FileBinaryInterpreter writer(stream.get(), 8, 2);
        const uint32_t zero = 0;
        writer.Pack("I", &zero);
        const uint64_t filler = 0x0102030405060708ull;
        writer.Pack("L", &filler);  // flushes the placeholder
        EXPECT_GT(writer.GetWindowBase(), 0);
        const uint32_t patch = 0xAAAAAAAA;
        const int64_t before = writer.GetWritePosition();
        // The element lands at the write position, which is then put back: the next write covers it.
        EXPECT_EQ(writer.PackAt(0, "I", &patch), before);
        const uint16_t last = 0x0B0C;
        writer.Pack("H", &last);
        ASSERT_EQ(writer.Finish(), kResultOk);
    }
    stream.reset();
    const Bytes expected{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0x0B, 0x0C};
    EXPECT_EQ(FileBytes(), expected);
}

TEST_F(FileBinaryInterpreterTest, ElementsLargerThanTheWindow) {
    std::unique_ptr<fs::Stream> stream = OpenStream(fio::kOpenWrite | fio::kOpenCreateAlways);
    ASSERT_NE(stream, nullptr);
    Bytes expected;
    {
        FileBinaryInterpreter writer(stream.get(), 4, 1);
        const uint16_t head = 0x0201;
        writer.Pack("H", &head);
        AppendInteger(&expected, 0x0201, 2, false);
        // Without hold: flushed, then grown to the element.
        Bytes big(10, 0x11);
        EXPECT_EQ(writer.WriteBytes(big.data(), 10), 12);
        expected.insert(expected.end(), big.begin(), big.end());
        EXPECT_GE(writer.GetCapacity(), 10u);
        // With hold: grown to hold what is there and the element.
        writer.SetHold(true);
        Bytes bigger(50, 0x22);
        const int64_t base = writer.GetWindowBase();
        EXPECT_EQ(writer.WriteBytes(bigger.data(), 50), 62);
        EXPECT_EQ(writer.GetWindowBase(), base);
        expected.insert(expected.end(), bigger.begin(), bigger.end());
        ASSERT_EQ(writer.Finish(), kResultOk);
    }
    stream.reset();
    EXPECT_EQ(FileBytes(), expected);
}

TEST_F(FileBinaryInterpreterTest, NoWindowWithoutAnOpenStreamAndErrorsKeepTheBase) {
    const uint32_t value = 1;
    FileBinaryInterpreter missing(nullptr, 16, 1);
    EXPECT_EQ(missing.Pack("I", &value), -1);
    EXPECT_EQ(missing.Finish(), kResultFailed);
    std::unique_ptr<fs::Stream> closed(fs::Stream::Create());
    FileBinaryInterpreter notOpen(closed.get(), 16, 1);
    EXPECT_EQ(notOpen.Pack("I", &value), -1);
    EXPECT_EQ(notOpen.GetCapacity(), 0u);

    // A stream open for reading only: the flush fails and the window stays where it was.
    {
        std::ofstream(path_, std::ios::binary) << "x";
    }
    std::unique_ptr<fs::Stream> readOnly = OpenStream(fio::kOpenRead);
    ASSERT_NE(readOnly, nullptr);
    FileBinaryInterpreter writer(readOnly.get(), 8, 1);
    EXPECT_EQ(writer.Pack("I", &value), 4);
    EXPECT_EQ(writer.Pack("I", &value), 4);
    EXPECT_EQ(writer.Pack("I", &value), -1);
    EXPECT_EQ(writer.GetWindowBase(), 0);
    EXPECT_EQ(writer.GetWritePosition(), 8);
    EXPECT_EQ(writer.Finish(), kResultFailed);
}

}  // namespace
}  // namespace qel
