// The writer of chunked deflate streams: a state machine run one small step at a time on the job thread.
#include <cstring>
#include <new>

#include "norva/compression/ChunkedStream.h"
#include "norva/compression/impl/Handle.h"
#include "norva/compression/impl/Zlib.h"

namespace norva::compression::impl {

// Each step does one thing: reserve a header, read a piece, make one deflate call, copy one region or
// write a header; so cancellation and stopping are seen between them.
class DeflateHandleImpl final : public HandleBase {
public:
    DeflateHandleImpl(CompressionData* source, CompressionBuffer* buffer, CompressionHeap* heap,
                      CompressionCallback* callback)
        : HandleBase(source, buffer, heap, callback), stream_(MakeZlibStream(heap)) {}
    ~DeflateHandleImpl() override;

    Result Step() override;
    Result Prepare() override { return kOk; }

private:
    enum State : int32_t {
        kLocateOutput = 0,
        kReserveStreamHeader = 1,
        kReserveChunkHeader = 2,
        kReadFirstPiece = 3,
        kDeflate = 4,
        kCopyStored = 5,
        kReadNextPiece = 6,
        kWriteChunkHeader = 7,
        kWriteStreamHeader = 8,
        kFinished = 9,
    };

    Result RunState();
    Result BeginStream(const uint8_t* piece, uint32_t length);
    void EndStream();
    // The stream's length so far: the buffer's position from where the stream began.
    uint32_t StreamPosition() { return buffer_->GetPosition() - startPosition_; }

    uint8_t* headerSlot_ = nullptr;       // the reserved 16-byte stream header
    uint8_t* chunkHeaderSlot_ = nullptr;  // the reserved header of the chunk being produced
    int32_t state_ = kLocateOutput;
    uint64_t plainSum_ = 0;               // wider than the stream's totals, so an overflow is caught
    uint64_t storedSum_ = 0;
    z_stream stream_;
    int flushMode_ = Z_NO_FLUSH;
    bool streamIdle_ = true;              // no zlib stream initialised
    stream::ChunkHeader chunk_;
    const uint8_t* piece_ = nullptr;      // the input of the current chunk, for stored copying
    uint32_t storedProgress_ = 0;
    uint8_t* outputStart_ = nullptr;      // where the stream begins in the buffer
    uint32_t startPosition_ = 0;          // the buffer's position there
};

namespace {

constexpr uint32_t kRegionSize = stream::kChunkPlainLimit;

Result TryAgainLater(uint32_t length) {
    YieldBeforeTryAgain(length);
    return kErrCompressionTryAgain;
}

}  // namespace

DeflateHandleImpl::~DeflateHandleImpl() {
    EndStream();
    if (buffer_ != nullptr) {
        if (chunkHeaderSlot_ != nullptr) buffer_->Release(chunkHeaderSlot_);
        if (headerSlot_ != nullptr) buffer_->Release(headerSlot_);
    }
}

Result DeflateHandleImpl::Step() {
    if (state_ == kFinished || IsFinished()) return kOk;
    const Result result = RunState();
    if (result != kOk && result != kErrCompressionTryAgain) {
        state_ = kFinished;
        EndStream();
        Fail(result);
    }
    return result;
}

Result DeflateHandleImpl::BeginStream(const uint8_t* piece, uint32_t length) {
    stream_ = MakeZlibStream(GetHeap());
    if (deflateInit(&stream_, stream::kDeflateLevel) != Z_OK) return kErrCompressionFailed;
    streamIdle_ = false;
    stream_.next_in = piece;
    stream_.avail_in = length;
    flushMode_ = Z_NO_FLUSH;
    piece_ = piece;
    return kOk;
}

void DeflateHandleImpl::EndStream() {
    if (streamIdle_) return;
    deflateEnd(&stream_);
    streamIdle_ = true;
}

Result DeflateHandleImpl::RunState() {
    switch (state_) {
    case kLocateOutput: {
        uint8_t* region = nullptr;
        uint32_t length = 0;
        const Result result = buffer_->Acquire(kRegionSize, &region, &length);
        if (result == kErrCompressionTryAgain) return TryAgainLater(kRegionSize);
        if (result != kOk) return result;
        if (length == 0) return kErrCompressionBufferFull;
        outputStart_ = region;
        startPosition_ = buffer_->GetPosition() - length;
        if (const Result back = buffer_->Unacquire(length); back != kOk) return back;
        state_ = kReserveStreamHeader;
        return kOk;
    }
    case kReserveStreamHeader: {
        const Result result = buffer_->AcquireZeroed(stream::kStreamHeaderSize, &headerSlot_);
        if (result == kErrCompressionTryAgain) return TryAgainLater(stream::kStreamHeaderSize);
        if (result != kOk) return result;
        state_ = kReserveChunkHeader;
        return kOk;
    }
    case kReserveChunkHeader: {
        const Result result = buffer_->AcquireZeroed(stream::kChunkHeaderSize, &chunkHeaderSlot_);
        if (result == kErrCompressionTryAgain) return TryAgainLater(stream::kChunkHeaderSize);
        if (result != kOk) return result;
        chunk_ = {};
        // A chunk begun while the previous one was closed already holds its input.
        state_ = streamIdle_ ? kReadFirstPiece : kDeflate;
        return kOk;
    }
    case kReadFirstPiece: {
        const uint8_t* piece = nullptr;
        uint32_t length = 0;
        const Result result = source_->Read(kRegionSize, &piece, &length);
        if (result == kErrCompressionTryAgain) return TryAgainLater(kRegionSize);
        if (result != kOk) return result;
        if (length == 0) {
            chunk_ = {};  // the end record of an empty stream
            state_ = kWriteChunkHeader;
            return kOk;
        }
        if (const Result begun = BeginStream(piece, length); begun != kOk) return begun;
        state_ = kDeflate;
        return kOk;
    }
    case kDeflate: {
        if (stream_.avail_in == 0) flushMode_ = Z_FINISH;
        if (stream_.avail_out == 0) {
            uint8_t* region = nullptr;
            uint32_t length = 0;
            const Result result = buffer_->Acquire(kRegionSize, &region, &length);
            if (result == kErrCompressionTryAgain) return TryAgainLater(kRegionSize);
            if (result != kOk) return result;
            if (length == 0) return kErrCompressionBufferFull;
            stream_.next_out = region;
            stream_.avail_out = length;
        }
        const int answer = deflate(&stream_, flushMode_);
        YieldAfterZlibCall();
        if (answer == Z_OK) return kOk;
        if (answer != Z_STREAM_END) return kErrCompressionFailed;

        if (const Result back = buffer_->Unacquire(stream_.avail_out); back != kOk) return back;
        stream_.avail_out = 0;
        chunk_.plainSize = static_cast<uint32_t>(stream_.total_in);
        chunk_.storedSize = static_cast<uint32_t>(stream_.total_out);
        EndStream();
        if (chunk_.storedSize < chunk_.plainSize) {
            state_ = kReadNextPiece;
            return kOk;
        }
        // Compression did not help: the chunk is stored as it is.
        if (const Result back = buffer_->Unacquire(chunk_.storedSize); back != kOk) return back;
        chunk_.storedSize = chunk_.plainSize;
        storedProgress_ = 0;
        state_ = kCopyStored;
        return kOk;
    }
    case kCopyStored: {
        const uint32_t remaining = chunk_.plainSize - storedProgress_;
        const uint32_t wanted = remaining < kRegionSize ? remaining : kRegionSize;
        uint8_t* region = nullptr;
        uint32_t length = 0;
        const Result result = buffer_->Acquire(wanted, &region, &length);
        if (result == kErrCompressionTryAgain) return TryAgainLater(wanted);
        if (result != kOk) return result;
        if (length == 0) return kErrCompressionBufferFull;
        if (length > wanted) {
            if (const Result back = buffer_->Unacquire(length - wanted); back != kOk) return back;
            length = wanted;
        }
        std::memcpy(region, piece_ + storedProgress_, length);
        storedProgress_ += length;
        if (storedProgress_ == chunk_.plainSize) state_ = kReadNextPiece;
        return kOk;
    }
    case kReadNextPiece: {
        const uint8_t* piece = nullptr;
        uint32_t length = 0;
        const Result result = source_->Read(kRegionSize, &piece, &length);
        if (result == kErrCompressionTryAgain) return TryAgainLater(kRegionSize);
        if (result != kOk) return result;
        // The stream's totals are 32-bit: a source that delivers more cannot be described.
        plainSum_ += chunk_.plainSize;
        storedSum_ += chunk_.storedSize;
        if (plainSum_ > UINT32_MAX || storedSum_ > UINT32_MAX) return kErrCompressionFailed;
        if (length != 0) {
            if (const Result begun = BeginStream(piece, length); begun != kOk) return begun;
            chunk_.nextOffset = StreamPosition();
        } else {
            chunk_.nextOffset = 0;
        }
        state_ = kWriteChunkHeader;
        return kOk;
    }
    case kWriteChunkHeader: {
        uint8_t bytes[stream::kChunkHeaderSize];
        stream::EncodeChunkHeader(chunk_, bytes);
        if (const Result written = buffer_->WriteAt(chunkHeaderSlot_, bytes, sizeof bytes); written != kOk) {
            return written;
        }
        buffer_->Release(chunkHeaderSlot_);
        chunkHeaderSlot_ = nullptr;
        state_ = chunk_.nextOffset != 0 ? kReserveChunkHeader : kWriteStreamHeader;
        return kOk;
    }
    case kWriteStreamHeader: {
        const stream::StreamHeader header{stream::kMagic, 0, static_cast<uint32_t>(plainSum_),
                                          static_cast<uint32_t>(storedSum_)};
        uint8_t bytes[stream::kStreamHeaderSize];
        stream::EncodeStreamHeader(header, bytes);
        if (const Result written = buffer_->WriteAt(headerSlot_, bytes, sizeof bytes); written != kOk) {
            return written;
        }
        buffer_->Release(headerSlot_);
        headerSlot_ = nullptr;
        state_ = kFinished;
        Complete(outputStart_, StreamPosition());
        return kOk;
    }
    default:
        return kOk;
    }
}

Handle* MakeDeflateHandle(CompressionData* source, CompressionBuffer* buffer, CompressionHeap* heap,
                          CompressionCallback* callback) {
    if (source == nullptr || buffer == nullptr) return nullptr;
    return MakePreparedHandle<DeflateHandleImpl>(source, buffer, heap, callback);
}

}  // namespace norva::compression::impl
