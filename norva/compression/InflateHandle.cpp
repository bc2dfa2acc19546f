// The reader of chunked deflate streams: a state machine run one small step at a time on the job thread.
// Every size in a stream is checked before it is trusted, so a truncated or corrupt stream ends with an
// error and never asks for more memory than its own length can justify.
#include <cstring>
#include <new>

#include "norva/compression/ChunkedStream.h"
#include "norva/compression/impl/Handle.h"
#include "norva/compression/impl/Zlib.h"

namespace norva::compression::impl {

class InflateHandleImpl final : public HandleBase {
public:
    InflateHandleImpl(CompressionData* source, CompressionBuffer* buffer, CompressionHeap* heap,
                      CompressionCallback* callback)
        : HandleBase(source, buffer, heap, callback), stream_(MakeZlibStream(heap)) {}
    ~InflateHandleImpl() override;

    Result Step() override;
    // Creates the reader over the source: 0, or 0xE000005.
    Result Prepare() override;

private:
    enum State : int32_t {
        kStart = 0,
        kReadStreamHeader = 1,
        kReadChunkHeader = 2,
        kReadPayload = 3,
        kInflate = 4,
        kCopyStored = 5,
        kSkipGap = 6,
        kFinished = 7,
    };

    Result RunState();
    Result ReadCounted(uint32_t count, const uint8_t** data);
    Result CheckStreamHeader() const;
    Result CheckChunkHeader() const;
    Result AcquireOutput(uint32_t wanted, uint8_t** region, uint32_t* length);
    // After a chunk: the next header, a gap to skip, or the end.
    Result GoOnByNextOffset();
    Result CompleteIfTotalsAgree();
    void EndStream();

    int32_t state_ = kStart;
    uint64_t consumed_ = 0;   // stream bytes read so far
    uint64_t plainSum_ = 0;   // wider than the totals they are checked against
    uint64_t storedSum_ = 0;
    z_stream stream_;
    int flushMode_ = Z_NO_FLUSH;
    bool streamIdle_ = true;  // no zlib stream initialised
    Reader* reader_ = nullptr;  // reference held
    stream::StreamHeader header_;
    stream::ChunkHeader chunk_;
    const uint8_t* stored_ = nullptr;  // the payload of the current stored chunk
    uint32_t storedProgress_ = 0;
    uint8_t* outputStart_ = nullptr;   // the first output acquired: where the data begins
};

namespace {

constexpr uint32_t kRegionSize = stream::kChunkPlainLimit;

}  // namespace

InflateHandleImpl::~InflateHandleImpl() {
    EndStream();
    if (reader_ != nullptr) reader_->Release();
}

Result InflateHandleImpl::Prepare() {
    if (reader_ != nullptr) return kOk;
    reader_ = new (std::nothrow) Reader(source_, GetHeap());
    return reader_ != nullptr ? kOk : kErrCompressionOutOfMemory;
}

Result InflateHandleImpl::Step() {
    if (state_ == kFinished || IsFinished()) return kOk;
    const Result result = RunState();
    if (result != kOk && result != kErrCompressionTryAgain) {
        state_ = kFinished;
        EndStream();
        Fail(result);
    }
    return result;
}

void InflateHandleImpl::EndStream() {
    if (streamIdle_) return;
    inflateEnd(&stream_);
    streamIdle_ = true;
}

Result InflateHandleImpl::ReadCounted(uint32_t count, const uint8_t** data) {
    const Result result = reader_->ReadExact(count, data);
    // A stream read cannot wait for more input: the whole stream is handed over at once.
    if (result == kErrCompressionTryAgain) return kErrCompressionFailed;
    if (result == kOk) consumed_ += count;
    return result;
}

Result InflateHandleImpl::CheckStreamHeader() const {
    if (header_.magic != stream::kMagic || header_.reserved != 0) return kErrCompressionFailed;
    if (header_.totalPlain < header_.totalStored) return kErrCompressionFailed;
    if (header_.totalPlain == 0) return kOk;
    // Payloads and at least one chunk header must fit in the source, and no payload inflates past the
    // deflate ratio: this bounds the output memory made for the stream by the stream's own length.
    const uint64_t sourceSize = reader_->GetSize();
    if (uint64_t{header_.totalStored} + stream::kEmptyStreamSize > sourceSize) return kErrCompressionFailed;
    if (header_.totalPlain > uint64_t{header_.totalStored} * stream::kMaxInflateRatio) return kErrCompressionFailed;
    return kOk;
}

Result InflateHandleImpl::CheckChunkHeader() const {
    const stream::ChunkHeader& chunk = chunk_;
    if (chunk.plainSize < chunk.storedSize) return kErrCompressionFailed;
    if (chunk.plainSize == 0) {
        return chunk.storedSize == 0 && chunk.nextOffset == 0 ? kOk : kErrCompressionFailed;
    }
    // A compressed payload is never empty, and never inflates past the deflate ratio.
    if (chunk.storedSize == 0) return kErrCompressionFailed;
    if (chunk.storedSize < chunk.plainSize &&
        chunk.plainSize > uint64_t{chunk.storedSize} * stream::kMaxInflateRatio) {
        return kErrCompressionFailed;
    }
    // The payload lies in the source, and the next header lies behind the payload and in the source.
    const uint64_t sourceSize = reader_->GetSize();
    const uint64_t payloadEnd = consumed_ + chunk.storedSize;
    if (payloadEnd > sourceSize) return kErrCompressionFailed;
    if (chunk.nextOffset != 0 &&
        (chunk.nextOffset < payloadEnd || uint64_t{chunk.nextOffset} + stream::kChunkHeaderSize > sourceSize)) {
        return kErrCompressionFailed;
    }
    // The chunks may never add up to more than the header's totals.
    if (plainSum_ + chunk.plainSize > header_.totalPlain) return kErrCompressionFailed;
    if (storedSum_ + chunk.storedSize > header_.totalStored) return kErrCompressionFailed;
    return kOk;
}

Result InflateHandleImpl::AcquireOutput(uint32_t wanted, uint8_t** region, uint32_t* length) {
    const Result result = buffer_->Acquire(wanted, region, length);
    // The output cannot be waited for either: nothing would ever make room in it.
    if (result == kErrCompressionTryAgain) return kErrCompressionFailed;
    if (result != kOk) return result;
    if (*length == 0) return kErrCompressionBufferFull;
    if (*length > wanted) {
        if (const Result back = buffer_->Unacquire(*length - wanted); back != kOk) return back;
        *length = wanted;
    }
    if (outputStart_ == nullptr) outputStart_ = *region;
    return kOk;
}

Result InflateHandleImpl::CompleteIfTotalsAgree() {
    if (plainSum_ != header_.totalPlain || storedSum_ != header_.totalStored) return kErrCompressionFailed;
    state_ = kFinished;
    Complete(outputStart_, static_cast<uint32_t>(plainSum_));
    return kOk;
}

Result InflateHandleImpl::GoOnByNextOffset() {
    if (chunk_.nextOffset == 0) return CompleteIfTotalsAgree();
    if (chunk_.nextOffset == consumed_) {
        state_ = kReadChunkHeader;
    } else if (chunk_.nextOffset > consumed_) {
        state_ = kSkipGap;
    } else {
        return kErrCompressionFailed;
    }
    return kOk;
}

Result InflateHandleImpl::RunState() {
    switch (state_) {
    case kStart:
        state_ = kReadStreamHeader;
        return kOk;
    case kReadStreamHeader: {
        const uint8_t* bytes = nullptr;
        if (const Result result = ReadCounted(stream::kStreamHeaderSize, &bytes); result != kOk) return result;
        header_ = stream::DecodeStreamHeader(bytes);
        if (const Result checked = CheckStreamHeader(); checked != kOk) return checked;
        if (header_.totalPlain == 0) {
            state_ = kFinished;
            Complete(nullptr, 0);
            return kOk;
        }
        if (buffer_ == nullptr) {
            buffer_ = new (std::nothrow) StaticCompressionBuffer(nullptr, header_.totalPlain);
            if (buffer_ == nullptr) return kErrCompressionOutOfMemory;
        }
        state_ = kReadChunkHeader;
        return kOk;
    }
    case kReadChunkHeader: {
        const uint8_t* bytes = nullptr;
        if (const Result result = ReadCounted(stream::kChunkHeaderSize, &bytes); result != kOk) return result;
        chunk_ = stream::DecodeChunkHeader(bytes);
        if (const Result checked = CheckChunkHeader(); checked != kOk) return checked;
        if (chunk_.plainSize == 0) return CompleteIfTotalsAgree();
        state_ = kReadPayload;
        return kOk;
    }
    case kReadPayload: {
        const uint8_t* payload = nullptr;
        if (const Result result = ReadCounted(chunk_.storedSize, &payload); result != kOk) return result;
        plainSum_ += chunk_.plainSize;
        storedSum_ += chunk_.storedSize;
        if (chunk_.storedSize == chunk_.plainSize) {
            stored_ = payload;
            storedProgress_ = 0;
            state_ = kCopyStored;
            return kOk;
        }
        stream_ = MakeZlibStream(GetHeap());
        stream_.next_in = payload;
        stream_.avail_in = chunk_.storedSize;
        if (inflateInit(&stream_) != Z_OK) return kErrCompressionFailed;
        streamIdle_ = false;
        flushMode_ = Z_NO_FLUSH;
        state_ = kInflate;
        return kOk;
    }
    case kInflate: {
        if (stream_.avail_in == 0) flushMode_ = Z_FINISH;
        if (stream_.avail_out == 0) {
            // Output is offered only up to the chunk's plain size, so a payload that holds more shows as
            // a call that cannot progress instead of spilling into the next chunk's room.
            const uint64_t remaining = chunk_.plainSize - stream_.total_out;
            if (remaining != 0) {
                const uint32_t wanted = remaining < kRegionSize ? static_cast<uint32_t>(remaining) : kRegionSize;
                uint8_t* region = nullptr;
                uint32_t length = 0;
                if (const Result result = AcquireOutput(wanted, &region, &length); result != kOk) return result;
                stream_.next_out = region;
                stream_.avail_out = length;
            }
        }
        const uInt inputBefore = stream_.avail_in;
        const uLong outputBefore = stream_.total_out;
        const int answer = inflate(&stream_, flushMode_);
        YieldAfterZlibCall();
        if (answer == Z_STREAM_END) {
            if (const Result back = buffer_->Unacquire(stream_.avail_out); back != kOk) return back;
            stream_.avail_out = 0;
            const bool exact = stream_.total_in == chunk_.storedSize && stream_.total_out == chunk_.plainSize;
            EndStream();
            if (!exact) return kErrCompressionFailed;
            return GoOnByNextOffset();
        }
        // With everything handed over, a call that moves nothing means the payload ended early or
        // wants to produce more than the chunk says.
        if (answer != Z_OK && answer != Z_BUF_ERROR) return kErrCompressionFailed;
        if (stream_.avail_in == inputBefore && stream_.total_out == outputBefore) return kErrCompressionFailed;
        return kOk;
    }
    case kCopyStored: {
        const uint32_t remaining = chunk_.plainSize - storedProgress_;
        const uint32_t wanted = remaining < kRegionSize ? remaining : kRegionSize;
        uint8_t* region = nullptr;
        uint32_t length = 0;
        if (const Result result = AcquireOutput(wanted, &region, &length); result != kOk) return result;
        std::memcpy(region, stored_ + storedProgress_, length);
        storedProgress_ += length;
        if (storedProgress_ == chunk_.plainSize) return GoOnByNextOffset();
        return kOk;
    }
    case kSkipGap: {
        const uint32_t gap = static_cast<uint32_t>(chunk_.nextOffset - consumed_);
        const Result result = reader_->Skip(gap);
        if (result == kErrCompressionTryAgain) return kErrCompressionFailed;
        if (result != kOk) return result;
        consumed_ += gap;
        state_ = kReadChunkHeader;
        return kOk;
    }
    default:
        return kOk;
    }
}

Handle* MakeInflateHandle(CompressionData* source, CompressionBuffer* buffer, CompressionHeap* heap,
                          CompressionCallback* callback) {
    if (source == nullptr) return nullptr;
    return MakePreparedHandle<InflateHandleImpl>(source, buffer, heap, callback);
}

}  // namespace norva::compression::impl
