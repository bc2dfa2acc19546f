// The binary interpreters: typed elements in either byte order over a block, a growable buffer or a file window.
#include "qel/serial/BinaryInterpreter.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "qel/fs/Stream.h"
#include "qel/kernel/Allocator.h"

namespace qel {
namespace {

constexpr uint32_t kElementSizes[] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8};
constexpr int32_t kNumericKinds = 10;
// The kinds of the format-code table beyond the numeric ones.
constexpr int32_t kCodeAddress = 10;
constexpr int32_t kCodeNarrowText = 11;
constexpr int32_t kCodeWideText = 12;
constexpr int32_t kCodeSizedText = 13;
constexpr int32_t kCodeSizedWideText = 14;
constexpr int32_t kCodeRawBytes = 15;
constexpr int64_t kSizedTextOverhead = 12;
constexpr size_t kWindowAlignment = 16;
constexpr uint64_t kMaxWindowBytes = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / 4;

// Copies count bytes, reversing each group of width bytes when swap is set.
void CopyOrdered(uint8_t* to, const uint8_t* from, uint64_t count, uint32_t width, bool swap) {
    if (!swap || width <= 1) {
        std::memcpy(to, from, count);
        return;
    }
    for (uint64_t group = 0; group + width <= count; group += width) {
        for (uint32_t i = 0; i < width; ++i) to[group + i] = from[group + width - 1 - i];
    }
}

bool IsNumericKind(int32_t kind) { return kind >= 0 && kind < kNumericKinds; }

// The numeric or address kind of a single-letter code; -1 for any other code, the text codes included.
int32_t SingleLetterKind(const char* code) {
    if (code == nullptr || code[0] == '\0' || code[1] != '\0') return -1;
    impl::FormatElement element;
    if (!impl::ParseFormatCode(code, nullptr, &element)) return -1;
    return element.kind <= kCodeAddress ? element.kind : -1;
}

// The decimal count after a text or raw code; -1 when there are no digits (or too many to hold).
int64_t ReadCount(const char* text, size_t* consumed) {
    int64_t count = 0;
    size_t digits = 0;
    while (text[digits] >= '0' && text[digits] <= '9') {
        if (count > (std::numeric_limits<int64_t>::max() - 9) / 10) return -1;
        count = count * 10 + (text[digits] - '0');
        ++digits;
    }
    *consumed = digits;
    return digits == 0 ? -1 : count;
}

// The length of text within its first limit bytes (limit when there is no NUL among them).
uint64_t BoundedLength(const void* text, uint64_t limit) {
    const void* terminator = std::memchr(text, '\0', static_cast<size_t>(limit));
    return terminator != nullptr ? static_cast<uint64_t>(static_cast<const uint8_t*>(terminator) -
                                                         static_cast<const uint8_t*>(text))
                                 : limit;
}

size_t WideLength(const char16_t* text) {
    size_t length = 0;
    while (text[length] != u'\0') ++length;
    return length;
}

}  // namespace

namespace impl {

bool ParseFormatCode(const char* text, const void* value, FormatElement* element) {
    if (text == nullptr || element == nullptr || text[0] == '\0') return false;
    static constexpr char kFixedCodes[] = "bBhHiIlLfdp";
    *element = FormatElement();
    element->consumed = 1;
    if (const char* fixed = std::strchr(kFixedCodes, text[0])) {
        element->kind = static_cast<int32_t>(fixed - kFixedCodes);
        element->size = element->kind == kCodeAddress ? BinaryInterpreter::kAddressBytes : kElementSizes[element->kind];
        return true;
    }
    size_t digits = 0;
    switch (text[0]) {
        case 's': {
            element->kind = kCodeNarrowText;
            const int64_t count = ReadCount(text + 1, &digits);
            const char* narrow = static_cast<const char*>(value);
            element->size = count >= 0 ? count : (narrow != nullptr ? static_cast<int64_t>(std::strlen(narrow)) + 1 : 1);
            break;
        }
        case 'u': {
            element->kind = kCodeWideText;
            const int64_t count = ReadCount(text + 1, &digits);
            const char16_t* wide = static_cast<const char16_t*>(value);
            const int64_t units = count >= 0 ? count : (wide != nullptr ? static_cast<int64_t>(WideLength(wide)) + 1 : 1);
            element->size = 2 * units;
            break;
        }
        case 'K':
        case 'W': {
            element->kind = text[0] == 'K' ? kCodeSizedText : kCodeSizedWideText;
            // The value holds the text's length as a 32-bit count.
            uint32_t length = 0;
            if (value != nullptr) std::memcpy(&length, value, sizeof(length));
            element->size = value != nullptr ? kSizedTextOverhead + length : -1;
            break;
        }
        case 'x': {
            element->kind = kCodeRawBytes;
            const int64_t count = ReadCount(text + 1, &digits);
            if (count <= 0) return false;
            element->size = count;
            break;
        }
        default:
            return false;
    }
    element->consumed += digits;
    return true;
}

}  // namespace impl

// ---------------------------------------------------------------------------------------------------------------
// BinaryInterpreter
// ---------------------------------------------------------------------------------------------------------------

BinaryInterpreter::BinaryInterpreter(void* bytes, uint64_t capacity, int32_t byteOrder)
    : buffer_(static_cast<uint8_t*>(bytes)),
      capacity_(bytes != nullptr ? capacity : 0),
      dataEnd_(static_cast<int64_t>(bytes != nullptr ? capacity : 0)),
      byteOrder_(byteOrder == 0 ? kNativeByteOrder : byteOrder) {}

BinaryInterpreter::~BinaryInterpreter() = default;

Result BinaryInterpreter::Finish() { return kResultOk; }

Result BinaryInterpreter::Reserve(int64_t position, uint64_t count) {
    if (readOnly_ || position < windowBase_) return kResultFailed;
    const uint64_t offset = static_cast<uint64_t>(position - windowBase_);
    return offset > capacity_ || count > capacity_ - offset ? kResultFailed : kResultOk;
}

int32_t BinaryInterpreter::Attach(const void* bytes, uint64_t size) {
    // Only read: the bytes may live in read-only memory.
    buffer_ = const_cast<uint8_t*>(static_cast<const uint8_t*>(bytes));
    capacity_ = bytes != nullptr ? size : 0;
    writePosition_ = readPosition_ = windowBase_ = 0;
    dataEnd_ = static_cast<int64_t>(capacity_);
    readOnly_ = true;
    return 1;
}

void BinaryInterpreter::Seek(int64_t position) {
    if (position >= windowBase_ && static_cast<uint64_t>(position - windowBase_) < capacity_) {
        readPosition_ = position;
    }
}

int64_t BinaryInterpreter::AlignRead(int64_t n) {
    if (n > 1 && readPosition_ >= 0 && readPosition_ % n != 0) readPosition_ += n - readPosition_ % n;
    return readPosition_;
}

int64_t BinaryInterpreter::AlignWrite(int64_t n, uint8_t fill) {
    if (n <= 1 || writePosition_ % n == 0) return writePosition_;
    const uint64_t missing = static_cast<uint64_t>(n - writePosition_ % n);
    if (Failed(Reserve(writePosition_, missing)) || writePosition_ < windowBase_) return -1;
    std::memset(buffer_ + (writePosition_ - windowBase_), fill, missing);
    writePosition_ += static_cast<int64_t>(missing);
    if (writePosition_ > dataEnd_) dataEnd_ = writePosition_;
    return writePosition_;
}

int64_t BinaryInterpreter::WriteElement(const void* source, uint64_t count, uint32_t swapWidth) {
    if (Failed(Reserve(writePosition_, count)) || writePosition_ < windowBase_) return -1;
    // Reserve may have moved or grown the buffer: the place is taken only now.
    if (count > 0) {
        CopyOrdered(buffer_ + (writePosition_ - windowBase_), static_cast<const uint8_t*>(source), count, swapWidth,
                    IsSwapped());
    }
    writePosition_ += static_cast<int64_t>(count);
    if (writePosition_ > dataEnd_) dataEnd_ = writePosition_;
    return writePosition_;
}

bool BinaryInterpreter::CanRead(uint64_t count) const {
    if (buffer_ == nullptr && count > 0) return false;
    if (readPosition_ < windowBase_ || readPosition_ > dataEnd_) return false;
    return count <= static_cast<uint64_t>(dataEnd_ - readPosition_);
}

int64_t BinaryInterpreter::ReadElement(void* destination, uint64_t count, uint32_t swapWidth) {
    if (!CanRead(count)) return -1;
    if (count > 0) {
        CopyOrdered(static_cast<uint8_t*>(destination), buffer_ + (readPosition_ - windowBase_), count, swapWidth,
                    IsSwapped());
    }
    readPosition_ += static_cast<int64_t>(count);
    return readPosition_;
}

int64_t BinaryInterpreter::Put(int32_t kind, const void* value, int64_t length) {
    if (IsNumericKind(kind)) {
        if (value == nullptr) return -1;
        return WriteElement(value, kElementSizes[kind], kElementSizes[kind]);
    }
    if (kind == kSizedString) {
        const char* text = static_cast<const char*>(value);
        if (text == nullptr) return -1;
        const uint64_t count = length >= 0 ? static_cast<uint64_t>(length) : std::strlen(text);
        if (count >= kStringTableEnd || Failed(Reserve(writePosition_, kCountBytes + count))) return -1;
        const uint32_t count32 = static_cast<uint32_t>(count);
        WriteElement(&count32, kCountBytes, kCountBytes);
        return WriteElement(text, count, 1);
    }
    if (kind == kSizedWideString) {
        const char16_t* text = static_cast<const char16_t*>(value);
        if (text == nullptr) return -1;
        const uint64_t count = length >= 0 ? static_cast<uint64_t>(length) : WideLength(text);
        if (count >= kStringTableEnd || Failed(Reserve(writePosition_, kCountBytes + 2 * count))) return -1;
        const uint32_t count32 = static_cast<uint32_t>(count);
        WriteElement(&count32, kCountBytes, kCountBytes);
        return WriteElement(text, 2 * count, 2);
    }
    if (length <= 0) return writePosition_;
    if (value == nullptr) return -1;
    return WriteElement(value, static_cast<uint64_t>(length), 1);
}

int64_t BinaryInterpreter::Get(int32_t kind, void* destination, int64_t length) {
    if (IsNumericKind(kind)) {
        if (destination == nullptr) return -1;
        return ReadElement(destination, kElementSizes[kind], kElementSizes[kind]);
    }
    if (kind == kSizedString) {
        const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
        return ReadSizedString(static_cast<char*>(destination), size) < 0 ? -1 : readPosition_;
    }
    if (kind == kSizedWideString) {
        const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
        return ReadSizedWideString(static_cast<char16_t*>(destination), size) < 0 ? -1 : readPosition_;
    }
    if (length <= 0) return readPosition_;
    if (destination == nullptr) return -1;
    return ReadElement(destination, static_cast<uint64_t>(length), 1);
}

int64_t BinaryInterpreter::PutAt(int64_t position, int32_t kind, const void* value, int64_t length) {
    if (!IsNumericKind(kind) && kind != kAddress && kind != kRawBytes) return kUnknownKind;
    if (position >= windowBase_ && static_cast<uint64_t>(position - windowBase_) <= capacity_) {
        writePosition_ = position;
    }
    if (kind == kAddress) {
        uint32_t address = 0;
        if (value == nullptr) return -1;
        std::memcpy(&address, value, sizeof(address));
        return WriteAddress(address);
    }
    if (kind == kRawBytes) {
        if (length <= 0) return writePosition_;
        return value != nullptr ? WriteElement(value, static_cast<uint64_t>(length), 1) : -1;
    }
    return Put(kind, value, length);
}

int64_t BinaryInterpreter::GetAt(int64_t position, int32_t kind, void* destination, int64_t length) {
    if (!IsNumericKind(kind) && kind != kAddress && kind != kRawBytes) return -1;
    const int64_t before = readPosition_;
    if (position >= windowBase_ && static_cast<uint64_t>(position - windowBase_) <= capacity_) {
        readPosition_ = position;
    }
    int64_t result = -1;
    if (kind == kAddress) {
        result = destination != nullptr ? ReadAddress(static_cast<uint32_t*>(destination)) : -1;
    } else if (kind == kRawBytes) {
        result = length <= 0 ? readPosition_
                             : (destination != nullptr ? ReadElement(destination, static_cast<uint64_t>(length), 1) : -1);
    } else {
        result = Get(kind, destination, length);
    }
    if (result < 0) readPosition_ = before;
    return result;
}

int64_t BinaryInterpreter::Pack(const char* code, const void* value) {
    const int32_t kind = SingleLetterKind(code);
    if (kind < 0 || value == nullptr) return -1;
    if (kind == kCodeAddress) {
        uint32_t address = 0;
        std::memcpy(&address, value, sizeof(address));
        return WriteAddress(address) < 0 ? int64_t{-1} : int64_t{kAddressBytes};
    }
    return Put(kind, value, 0) < 0 ? int64_t{-1} : int64_t{kElementSizes[kind]};
}

int64_t BinaryInterpreter::PackAt(int64_t position, const char* code, const void* value) {
    const int64_t saved = writePosition_;
    const int32_t kind = SingleLetterKind(code);
    if (kind < 0 || value == nullptr) return -1;
    const int64_t result = PutAt(position, kind == kCodeAddress ? kAddress : kind, value, 0);
    writePosition_ = saved;
    return result < 0 ? -1 : writePosition_;
}

int64_t BinaryInterpreter::Unpack(const char* code, void* destination) {
    const int32_t kind = SingleLetterKind(code);
    if (kind < 0 || destination == nullptr) return -1;
    if (kind == kCodeAddress) return ReadAddress(static_cast<uint32_t*>(destination));
    return Get(kind, destination, 0);
}

int64_t BinaryInterpreter::WriteString(int64_t length, const char* text) {
    if (text == nullptr) return -1;
    if (length <= 0) return WriteElement(text, std::strlen(text) + 1, 1);
    // Never read past the caller's text: what lies beyond its NUL is written as zeros.
    const uint64_t count = static_cast<uint64_t>(length);
    const uint64_t present = BoundedLength(text, count);
    if (Failed(Reserve(writePosition_, count))) return -1;
    WriteElement(text, present, 1);
    const int64_t padStart = writePosition_ - windowBase_;
    std::memset(buffer_ + padStart, 0, count - present);
    writePosition_ += static_cast<int64_t>(count - present);
    if (writePosition_ > dataEnd_) dataEnd_ = writePosition_;
    return writePosition_;
}

int64_t BinaryInterpreter::ReadString(int64_t length, char* destination, size_t destinationSize) {
    uint64_t consumed = 0;
    if (length < 0) {
        if (!CanRead(0)) return -1;
        const uint8_t* start = buffer_ != nullptr ? buffer_ + (readPosition_ - windowBase_) : nullptr;
        const uint64_t available = static_cast<uint64_t>(dataEnd_ - readPosition_);
        const void* terminator = start != nullptr ? std::memchr(start, '\0', available) : nullptr;
        if (terminator == nullptr) return -1;
        consumed = static_cast<uint64_t>(static_cast<const uint8_t*>(terminator) - start) + 1;
    } else {
        consumed = static_cast<uint64_t>(length);
        if (!CanRead(consumed)) return -1;
    }
    if (destination != nullptr && destinationSize > 0) {
        const uint8_t* start = buffer_ + (readPosition_ - windowBase_);
        const uint64_t copy = std::min<uint64_t>(BoundedLength(start, consumed), destinationSize - 1);
        std::memcpy(destination, start, copy);
        destination[copy] = '\0';
    }
    readPosition_ += static_cast<int64_t>(consumed);
    return static_cast<int64_t>(consumed);
}

int64_t BinaryInterpreter::WriteBytes(const void* bytes, int64_t length) {
    if (length <= 0) return writePosition_;
    if (bytes == nullptr) return -1;
    return WriteElement(bytes, static_cast<uint64_t>(length), 1);
}

int64_t BinaryInterpreter::ReadBytes(void* destination, int64_t length) {
    if (length <= 0) return readPosition_;
    if (destination == nullptr) return -1;
    return ReadElement(destination, static_cast<uint64_t>(length), 1);
}

int64_t BinaryInterpreter::WriteSizedString(const char* text) { return Put(kSizedString, text, -1); }

int64_t BinaryInterpreter::WriteSizedWideString(const char16_t* text) { return Put(kSizedWideString, text, -1); }

int64_t BinaryInterpreter::ReadSizedString(char* destination, size_t destinationSize) {
    const int64_t start = readPosition_;
    uint32_t count = 0;
    if (ReadElement(&count, kCountBytes, kCountBytes) < 0) return -1;
    if (count == kStringTableEnd) return -1;
    if (!CanRead(count)) {
        readPosition_ = start;
        return -1;
    }
    if (destination != nullptr && destinationSize > 0) {
        const uint64_t copy = std::min<uint64_t>(count, destinationSize - 1);
        std::memcpy(destination, buffer_ + (readPosition_ - windowBase_), copy);
        destination[copy] = '\0';
    }
    readPosition_ += count;
    return kCountBytes + static_cast<int64_t>(count);
}

int64_t BinaryInterpreter::ReadSizedWideString(char16_t* destination, size_t destinationSize) {
    const int64_t start = readPosition_;
    uint32_t count = 0;
    if (ReadElement(&count, kCountBytes, kCountBytes) < 0) return -1;
    if (count == kStringTableEnd) return -1;
    const uint64_t bytes = 2ull * count;
    if (!CanRead(bytes)) {
        readPosition_ = start;
        return -1;
    }
    if (destination != nullptr && destinationSize > 0) {
        const uint64_t copy = std::min<uint64_t>(count, destinationSize - 1);
        CopyOrdered(reinterpret_cast<uint8_t*>(destination), buffer_ + (readPosition_ - windowBase_), 2 * copy, 2,
                    IsSwapped());
        destination[copy] = u'\0';
    }
    readPosition_ += static_cast<int64_t>(bytes);
    return kCountBytes + static_cast<int64_t>(bytes);
}

int64_t BinaryInterpreter::WriteAddress(uint32_t value) {
    const uint64_t extended = value;
    return WriteElement(&extended, kAddressBytes, kAddressBytes);
}

int64_t BinaryInterpreter::ReadAddress(uint32_t* destination) {
    uint64_t extended = 0;
    if (destination == nullptr || ReadElement(&extended, kAddressBytes, kAddressBytes) < 0) return -1;
    *destination = static_cast<uint32_t>(extended);
    return readPosition_;
}

// ---------------------------------------------------------------------------------------------------------------
// BufferBinaryInterpreter
// ---------------------------------------------------------------------------------------------------------------

BufferBinaryInterpreter::BufferBinaryInterpreter(MemoryBuffer* buffer, uint32_t initialCapacity, int32_t byteOrder)
    : BinaryInterpreter(nullptr, 0, byteOrder), memoryBuffer_(buffer) {
    if (memoryBuffer_ == nullptr) return;
    memoryBuffer_->Reserve(initialCapacity);
    buffer_ = memoryBuffer_->Data();
    capacity_ = memoryBuffer_->Capacity();
    dataEnd_ = memoryBuffer_->Size();
}

Result BufferBinaryInterpreter::Finish() {
    if (memoryBuffer_ == nullptr) return kResultFailed;
    return memoryBuffer_->Resize(static_cast<uint32_t>(writePosition_)) ? kResultOk : kResultFailed;
}

Result BufferBinaryInterpreter::Reserve(int64_t position, uint64_t count) {
    if (memoryBuffer_ == nullptr || position < 0) return kResultFailed;
    const uint64_t end = static_cast<uint64_t>(position) + count;
    if (end < count) return kResultFailed;
    if (end <= capacity_) return kResultOk;
    const uint64_t grown = std::max<uint64_t>(2 * capacity_, end);
    // The buffer counts its bytes in 32 bits.
    if (end > std::numeric_limits<uint32_t>::max()) return kResultFailed;
    const uint32_t request = static_cast<uint32_t>(std::min<uint64_t>(grown, std::numeric_limits<uint32_t>::max()));
    if (!memoryBuffer_->Reserve(request)) return kResultFailed;
    buffer_ = memoryBuffer_->Data();
    capacity_ = memoryBuffer_->Capacity();
    return end <= capacity_ ? kResultOk : kResultFailed;
}

// ---------------------------------------------------------------------------------------------------------------
// FileBinaryInterpreter
// ---------------------------------------------------------------------------------------------------------------

FileBinaryInterpreter::FileBinaryInterpreter(fs::Stream* stream, uint32_t windowCapacity, int32_t byteOrder)
    : BinaryInterpreter(nullptr, 0, byteOrder), stream_(stream) {
    if (stream_ == nullptr || !stream_->IsOpen() || windowCapacity == 0) return;
    buffer_ = static_cast<uint8_t*>(Allocate(windowCapacity, kWindowAlignment));
    capacity_ = buffer_ != nullptr ? windowCapacity : 0;
}

FileBinaryInterpreter::~FileBinaryInterpreter() { Free(buffer_); }

Result FileBinaryInterpreter::Finish() { return Flush(); }

bool FileBinaryInterpreter::GrowWindow(uint64_t capacity) {
    if (capacity <= capacity_) return true;
    if (capacity > kMaxWindowBytes) return false;
    void* grown = Reallocate(buffer_, static_cast<size_t>(capacity), kWindowAlignment);
    if (grown == nullptr) return false;
    buffer_ = static_cast<uint8_t*>(grown);
    capacity_ = capacity;
    return true;
}

Result FileBinaryInterpreter::Flush() {
    if (buffer_ == nullptr || stream_ == nullptr) return kResultFailed;
    if (writePosition_ <= windowBase_) return kResultOk;
    const uint64_t pending = static_cast<uint64_t>(writePosition_ - windowBase_);
    uint64_t written = 0;
    bool failed = false;
    while (written < pending) {
        uint64_t count = 0;
        Result result = kResultOk;
        if (Failed(stream_->Write(&result, buffer_ + written, pending - written, &count)) || count == 0) {
            failed = true;
            break;
        }
        written += count;
    }
    // What reached the stream leaves the window; the rest moves to its front.
    if (written > 0 && written < pending) std::memmove(buffer_, buffer_ + written, pending - written);
    windowBase_ += static_cast<int64_t>(written);
    // Window bytes beyond the write position no longer stand for anything in the stream.
    dataEnd_ = writePosition_;
    if (readPosition_ < windowBase_) readPosition_ = windowBase_;
    return failed ? kResultFailed : kResultOk;
}

Result FileBinaryInterpreter::Reserve(int64_t position, uint64_t count) {
    if (buffer_ == nullptr || position < windowBase_) return kResultFailed;
    if (count > kMaxWindowBytes) return kResultFailed;
    if (count > capacity_) {
        if (hold_) {
            const uint64_t used = static_cast<uint64_t>(writePosition_ - windowBase_);
            return GrowWindow(std::max(used + count, 2 * capacity_)) ? kResultOk : kResultFailed;
        }
        if (Failed(Flush()) || !GrowWindow(count)) return kResultFailed;
        return Reserve(writePosition_, count);
    }
    const uint64_t end = static_cast<uint64_t>(position - windowBase_) + count;
    if (end <= capacity_) return kResultOk;
    if (hold_) return GrowWindow(std::max(end, 2 * capacity_)) ? kResultOk : kResultFailed;
    if (Failed(Flush())) return kResultFailed;
    // After the flush the window starts at the write position, where the element goes.
    return position < windowBase_ || static_cast<uint64_t>(position - windowBase_) + count > capacity_ ? kResultFailed
                                                                                                       : kResultOk;
}

}  // namespace qel
