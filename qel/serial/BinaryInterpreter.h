// The binary interpreters: the engine's byte-level reader and writer of typed elements in a chosen byte order,
// over a fixed memory block (qel::BinaryInterpreter), a growable memory buffer (qel::BufferBinaryInterpreter)
// or a file stream seen through a write window (qel::FileBinaryInterpreter).
//
// Element layouts (byte order 1: the machine's, little-endian here; any other order reverses every multi-byte
// value, floats, doubles, addresses and the 16-bit units of wide texts included):
//   int8/uint8 1 byte; int16/uint16 2; int32/uint32/float 4; int64/uint64/double 8
//   address       8 bytes: a 32-bit value (a per-file token, never a pointer) zero-extended; readers keep the
//                 low 32 bits
//   sized text    u32 byte count, then the bytes (no terminator); a count of 0xFFFFFFFF ends a string table
//   sized wide    u32 count of 16-bit units, then 2 x count bytes
//   raw bytes     as given
//
// Format codes (the code parser's table; Pack, PackAt and Unpack take the single-letter numeric ones only):
//   b B h H i I l L f d p   kinds 0-10, sizes 1 1 2 2 4 4 8 8 4 8 8
//   s<count>  kind 11 narrow text, count bytes (no count: the text's length with its NUL, 1 without a text)
//   u<count>  kind 12 wide text, 2 x count bytes (no count: 2 x (length + 1), 2 without a text)
//   K, W      kinds 13, 14 sized texts: 12 plus the length the value gives (no size without a value)
//   x<count>  kind 15 raw bytes; a positive count is required
//
// Positions are absolute offsets into the byte stream; the window base is the offset of the buffer's first
// byte (0 except for a file interpreter, whose window moves on as it flushes). Reads never pass the end of the
// bytes that are there: a block's whole capacity, or what a writer has written; a read that would fails with
// -1, copies nothing and leaves the read position where it was.
//
// Interpreters have no locks; each belongs to one reader or writer at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/container/ByteBuffer.h"
#include "qel/kernel/Result.h"

namespace qel {

namespace fs {
class Stream;
}

// Our growable memory buffer plays the memory buffer the interpreters write into.
using MemoryBuffer = ByteBuffer;

namespace impl {

// What the format-code parser makes of one code.
struct FormatElement {
    int32_t kind = -1;   // 0-15 as in the table above
    int64_t size = 0;    // bytes the element takes; -1 when no size can be given
    size_t consumed = 0; // characters of the code read
};

// Parses the code at text (value: the element, needed only by the text kinds). False for an unknown
// character, "x" without a positive count, or a null or empty code.
bool ParseFormatCode(const char* text, const void* value, FormatElement* element);

}  // namespace impl

class BinaryInterpreter {
public:
    // Element kinds of Put and Get.
    enum Kind : int32_t {
        kInt8 = 0,
        kUInt8 = 1,
        kInt16 = 2,
        kUInt16 = 3,
        kInt32 = 4,
        kUInt32 = 5,
        kInt64 = 6,
        kUInt64 = 7,
        kFloat = 8,
        kDouble = 9,
        kSizedString = 10,      // Put/Get only
        kSizedWideString = 11,  // Put/Get only
        kAddress = 10,          // PutAt/GetAt only
        kRawBytes = 15,         // PutAt/GetAt; Put and Get take any other kind as raw bytes too
    };

    static constexpr int32_t kNativeByteOrder = 1;
    // PutAt's answer for a kind it does not know.
    static constexpr int64_t kUnknownKind = -9;
    // The count that ends a string table.
    static constexpr uint32_t kStringTableEnd = 0xFFFFFFFFu;
    static constexpr uint32_t kAddressBytes = 8;
    static constexpr uint32_t kCountBytes = 4;

    // Over capacity bytes at bytes (written and read in place; the caller keeps them alive). Positions and window
    // base 0, hold clear; byte order 0 means 1.
    BinaryInterpreter(void* bytes, uint64_t capacity, int32_t byteOrder);
    BinaryInterpreter(const BinaryInterpreter&) = delete;
    BinaryInterpreter& operator=(const BinaryInterpreter&) = delete;
    virtual ~BinaryInterpreter();

    // Ends a write: 0 here; see the variants.
    virtual Result Finish();
    // Makes room for count bytes at position: -1 when they would pass the window's end (a plain interpreter
    // never grows, and one attached to read-only bytes refuses every write), else 0.
    virtual Result Reserve(int64_t position, uint64_t count);

    // --- positions -------------------------------------------------------------------------------------------
    // Reads size read-only bytes at bytes: buffer and capacity set, positions 0; returns 1.
    int32_t Attach(const void* bytes, uint64_t size);
    // Read position := position when window base <= position < window base + capacity; otherwise nothing.
    void Seek(int64_t position);
    // Read position back to the window base.
    void Rewind() { readPosition_ = windowBase_; }
    // Read position + count (reads check where it lands).
    void Skip(int64_t count) { readPosition_ += count; }
    // Read position up to the next multiple of n (n of 0 or 1 changes nothing); returns it.
    int64_t AlignRead(int64_t n);
    // Writes fill bytes up to the next multiple of n; the write position, or -1 when there is no room.
    int64_t AlignWrite(int64_t n, uint8_t fill);
    // While set, a file interpreter grows its window instead of flushing it (so that earlier places stay
    // patchable).
    void SetHold(bool hold) { hold_ = hold; }

    // --- typed elements ----------------------------------------------------------------------------------------
    // One element of kind at the write position (value points at it; for the sized strings at the characters,
    // length their count, a negative length up to the terminator; for raw bytes length bytes). The new write
    // position, or -1 (nothing written).
    int64_t Put(int32_t kind, const void* value, int64_t length);
    // One element of kind at the read position into destination (for the sized strings length is the
    // destination's size in characters; for raw bytes the byte count). The new read position, or -1.
    int64_t Get(int32_t kind, void* destination, int64_t length);
    // Put at position when window base <= position <= window base + capacity (else at the write position),
    // kinds 0-9, kAddress and kRawBytes; the write position stays after the element. The new write position;
    // -1 without room (the moved write position stays); kUnknownKind (position restored) for another kind.
    int64_t PutAt(int64_t position, int32_t kind, const void* value, int64_t length);
    // Get at position under the same rule, kinds 0-9, kAddress and kRawBytes. The new read position; -1 for
    // another kind or a read past the end (read position restored).
    int64_t GetAt(int64_t position, int32_t kind, void* destination, int64_t length);

    // One element by single-letter format code ("b" ... "p"); value points at it. The element's size, or -1
    // for another code (the text codes included) or without room.
    int64_t Pack(const char* code, const void* value);
    // Pack at an earlier position, then the write position goes back where it was: that position, or -1.
    int64_t PackAt(int64_t position, const char* code, const void* value);
    // Reads one element by single-letter code into destination: the new read position, or -1.
    int64_t Unpack(const char* code, void* destination);

    // --- texts and bytes ---------------------------------------------------------------------------------------
    // length > 0: exactly length bytes (the text up to its NUL, then zeros); otherwise the text with its NUL. The
    // new write position, or -1.
    int64_t WriteString(int64_t length, const char* text);
    // length < 0: up to and with the NUL (which must be there); otherwise length bytes. Copies at most
    // destinationSize - 1 characters and terminates them; advances by what it consumed and returns that; -1
    // when the bytes are not all there.
    int64_t ReadString(int64_t length, char* destination, size_t destinationSize);
    // Raw bytes; nothing for a length of 0 or less. The new write / read position, or -1.
    int64_t WriteBytes(const void* bytes, int64_t length);
    int64_t ReadBytes(void* destination, int64_t length);
    // Count, then the characters (text up to its NUL). The new write position, or -1.
    int64_t WriteSizedString(const char* text);
    int64_t WriteSizedWideString(const char16_t* text);
    // Reads the count: kStringTableEnd gives -1 after consuming the count; otherwise copies at most
    // destinationSize - 1 characters (none without a destination), terminates them, and returns the bytes
    // consumed. A count whose characters are not all there: -1, nothing consumed.
    int64_t ReadSizedString(char* destination, size_t destinationSize);
    int64_t ReadSizedWideString(char16_t* destination, size_t destinationSize);
    // The 32-bit value as 8 bytes, zero-extended / the low 32 bits of 8 bytes. New write / read position or -1.
    int64_t WriteAddress(uint32_t value);
    int64_t ReadAddress(uint32_t* destination);

    // --- state ---------------------------------------------------------------------------------------------------
    int64_t GetWritePosition() const { return writePosition_; }
    int64_t GetReadPosition() const { return readPosition_; }
    int64_t GetWindowBase() const { return windowBase_; }
    uint64_t GetCapacity() const { return capacity_; }
    const uint8_t* GetBuffer() const { return buffer_; }
    bool IsHeld() const { return hold_; }
    int32_t GetByteOrder() const { return byteOrder_; }
    bool IsSwapped() const { return byteOrder_ != kNativeByteOrder; }

protected:
    // Writes count bytes from source (each group of swapWidth bytes reversed when swapping) at the write
    // position after reserving them. The new write position, or -1.
    int64_t WriteElement(const void* source, uint64_t count, uint32_t swapWidth);
    // Reads count bytes into destination under the same rule. The new read position, or -1.
    int64_t ReadElement(void* destination, uint64_t count, uint32_t swapWidth);
    // True when count bytes at the read position are there to be read.
    bool CanRead(uint64_t count) const;

    uint8_t* buffer_ = nullptr;
    uint64_t capacity_ = 0;
    int64_t writePosition_ = 0;
    int64_t readPosition_ = 0;
    int64_t windowBase_ = 0;
    int64_t dataEnd_ = 0;      // the end of the bytes that may be read: the block's, or the furthest write
    bool hold_ = false;
    bool readOnly_ = false;    // attached to bytes that must not be written
    int32_t byteOrder_ = kNativeByteOrder;
};

// Writes into a growable memory buffer, which it does not own.
class BufferBinaryInterpreter : public BinaryInterpreter {
public:
    // Asks buffer for initialCapacity bytes and writes into its memory (bytes already there can be read).
    BufferBinaryInterpreter(MemoryBuffer* buffer, uint32_t initialCapacity, int32_t byteOrder);
    ~BufferBinaryInterpreter() override = default;

    // The buffer's size := the write position; -1 without a buffer.
    Result Finish() override;
    // Grows the buffer to the larger of twice its capacity and what the write needs; -1 when it cannot grow
    // (caller memory, or memory ran out).
    Result Reserve(int64_t position, uint64_t count) override;

private:
    MemoryBuffer* memoryBuffer_;  // not owned
};

// Writes a file stream through a window of bytes that it flushes to the stream when full (or grows while the
// hold flag is set).
class FileBinaryInterpreter : public BinaryInterpreter {
public:
    // The window (16-byte aligned, engine heap) is made only when stream is given and open; without it every
    // write fails with -1. The stream stays the caller's.
    FileBinaryInterpreter(fs::Stream* stream, uint32_t windowCapacity, int32_t byteOrder);
    // Frees the window; the stream stays open.
    ~FileBinaryInterpreter() override;

    // Flushes the window: 0, or -1 on a stream error.
    Result Finish() override;
    // Room for count bytes at position: a window too small is grown (hold set) or flushed first (hold clear);
    // -1 without a window, when memory runs out, or on a stream error.
    Result Reserve(int64_t position, uint64_t count) override;
    // Writes the bytes from the window base up to the write position to the stream and moves the window base
    // to the write position: 0, or -1 on a stream error (the window base then moves on only by what reached
    // the stream).
    Result Flush();

private:
    // The window resized to capacity bytes, contents and base kept. False when memory ran out.
    bool GrowWindow(uint64_t capacity);

    fs::Stream* stream_;  // not owned
};

}  // namespace qel
