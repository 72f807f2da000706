/*
 * Turns and frames are built and read here as plain byte strings, with numbers copied in the
 * machine's own byte order. saveFrames and workerEndFrame build frames through appendFrame, which
 * writes a 9-byte header and then the body. takeFrames reads the same layout back from a buffer
 * that may end partway through a frame, and removes only the bytes of the frames it has finished
 * with.
 */
#include "cli/worker_protocol.h"

#include <cstring>
#include <utility>

namespace {

// Index (4 bytes), kind (1) and body length (4): 4 + 1 + 4 = 9.
constexpr std::size_t headerSize = 9;

// The header goes field by field, so that no padding byte goes down the pipe.
void appendFrame(std::string& bytes, std::uint32_t index, FrameKind kind, const std::string& body) {
    // The body's length is sent as 32 bits, the same width that takeFrames reads back.
    auto length = static_cast<std::uint32_t>(body.size());
    char header[headerSize];
    std::memcpy(header, &index, 4);
    std::memcpy(header + 4, &kind, 1);
    std::memcpy(header + 5, &length, 4);
    bytes.append(header, headerSize);
    bytes += body;
}

}  // namespace

std::string turnBytes(std::uint32_t index) {
    return std::string(reinterpret_cast<const char*>(&index), turnSize);
}

std::uint32_t turnIndex(const char* bytes) {
    std::uint32_t index;
    std::memcpy(&index, bytes, turnSize);
    return index;
}

std::string saveFrames(std::uint32_t index, const std::vector<Printed>& printed,
                       SaveResult result) {
    std::string bytes;
    for (const Printed& piece : printed)
        appendFrame(bytes, index, piece.toError ? FrameKind::PrintedError : FrameKind::PrintedOut,
                    piece.text);
    // The result travels as a one-byte body; takeFrames reads any value other than Saved or
    // NotMade as Failed.
    appendFrame(bytes, index, FrameKind::SaveEnd, std::string(1, static_cast<char>(result)));
    return bytes;
}

std::string workerEndFrame(int signal) {
    std::string bytes;
    // A worker's end belongs to no save, so its index is 0.
    appendFrame(bytes, 0, FrameKind::WorkerEnd, std::string(1, static_cast<char>(signal)));
    return bytes;
}

std::vector<Frame> takeFrames(std::string& received) {
    std::vector<Frame> frames;
    std::size_t at = 0;
    // Loops only while a whole header remains. For example, with 20 bytes received and a first
    // frame of 9 + 5, 6 bytes are left over; 6 is less than 9, so the loop stops and those bytes
    // wait.
    while (received.size() - at >= headerSize) {
        Frame frame{};
        std::uint32_t length;
        std::memcpy(&frame.index, received.data() + at, 4);
        std::memcpy(&frame.kind, received.data() + at + 4, 1);
        std::memcpy(&length, received.data() + at + 5, 4);
        // The body is not all here yet, so this header and everything after it stay in `received`
        // for the next call.
        if (received.size() - at - headerSize < length) break;
        std::string body = received.substr(at + headerSize, length);
        at += headerSize + length;
        switch (frame.kind) {
            case FrameKind::PrintedOut:
            case FrameKind::PrintedError:
                frame.text = std::move(body);
                break;
            case FrameKind::SaveEnd: {
                // `at` has already moved past this frame, so a frame skipped by continue is
                // consumed and not kept.
                if (body.empty()) continue;
                auto result = static_cast<SaveResult>(body[0]);
                frame.result = result == SaveResult::Saved || result == SaveResult::NotMade
                                   ? result
                                   : SaveResult::Failed;
                break;
            }
            case FrameKind::WorkerEnd:
                frame.index = 0;
                frame.signal = body.empty() ? 0 : static_cast<unsigned char>(body[0]);
                break;
            default:
                continue;
        }
        frames.push_back(std::move(frame));
    }
    // Bytes are erased once, after the loop, which avoids shifting the buffer for each frame.
    received.erase(0, at);
    return frames;
}
