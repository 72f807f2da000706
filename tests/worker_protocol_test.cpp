// The frames between orvandel-cli's save workers and their parent, read back from bytes as the
// parent's reads deliver them: whole, split anywhere, cut short, or not frames of this program.
#include "cli/worker_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A frame laid out by hand: the save's place, the kind and the body's length, in this machine's
// byte order, then the body.
std::string frame(std::uint32_t index, std::uint8_t kind, const std::string& body) {
    // The header is nine bytes: index in bytes 0 to 3, kind in byte 4 and body length in bytes 5
    // to 8, copied with memcpy so no alignment is needed and the byte order is this machine's.
    auto length = static_cast<std::uint32_t>(body.size());
    char header[9];
    std::memcpy(header, &index, 4);
    header[4] = static_cast<char>(kind);
    std::memcpy(header + 5, &length, 4);
    return std::string(header, sizeof header) + body;
}

// Renders a taken frame as one string so whole read-backs compare as lists; a save's end whose
// result is neither Saved nor Failed prints as not made.
std::string line(const Frame& frame) {
    const std::string place = std::to_string(frame.index);
    switch (frame.kind) {
        case FrameKind::PrintedOut:
            return place + " out: " + frame.text;
        case FrameKind::PrintedError:
            return place + " err: " + frame.text;
        case FrameKind::SaveEnd:
            return place + (frame.result == SaveResult::Saved    ? " end: saved"
                            : frame.result == SaveResult::Failed ? " end: failed"
                                                                 : " end: not made");
        case FrameKind::WorkerEnd:
            return "worker end: signal " + std::to_string(frame.signal);
    }
    // Each enumerator returns inside the switch, so this is reached only by a kind value outside
    // them.
    return "a kind that takeFrames never gives";
}

struct ReadBack {
    std::vector<std::string> lines;
    std::size_t left;  // bytes kept for the next read
};

// Feeds `sent` in reads of `reads` bytes each (the rest in one last read), taking the whole frames
// after each read, as the parent does.
ReadBack readBack(const std::string& sent, const std::vector<std::size_t>& reads) {
    ReadBack back;
    std::string received;
    std::size_t at = 0;
    // The loop makes one pass more than there are reads, and the last pass delivers whatever is
    // left. For 30 bytes and reads {1, 5} the passes deliver 1, 5 and 24 bytes; std::min turns a
    // read longer than what remains into a shorter one, possibly of zero bytes.
    for (std::size_t i = 0; i <= reads.size(); ++i) {
        std::size_t size =
            i < reads.size() ? std::min(reads[i], sent.size() - at) : sent.size() - at;
        received += sent.substr(at, size);
        at += size;
        // Frames are taken after every read rather than once at the end, so each case also checks
        // that a partial frame waits in `received` and comes out whole once the rest arrives.
        for (const Frame& taken : takeFrames(received)) back.lines.push_back(line(taken));
    }
    // What takeFrames left unconsumed, which the cases expect to be exactly the bytes of an
    // unfinished last frame.
    back.left = received.size();
    return back;
}

const std::string bigPiece(100000, 'x');  // more than the parent reads at once (64 KiB)

TEST(CliWorkerProtocol, FramesReadBackAsTheWorkerSentThem) {
    const std::string twoSaves =
        saveFrames(1, {{false, "a.sav: File has been saved\n"}}, SaveResult::Saved) +
        saveFrames(2, {{true, "orvandel-cli: Cannot open b.sav\n"}}, SaveResult::Failed) +
        workerEndFrame(0);
    const std::vector<std::string> twoSavesLines = {
        "1 out: a.sav: File has been saved\n", "1 end: saved",
        "2 err: orvandel-cli: Cannot open b.sav\n", "2 end: failed", "worker end: signal 0"};
    // Two printed pieces of 3 and 5 bytes and then the save's end, each frame behind its own
    // 9-byte header.
    const std::string cutShort =
        saveFrames(7, {{false, "abc"}, {false, "defgh"}}, SaveResult::Saved);
    struct Case {
        const char* what;
        std::string sent;
        std::vector<std::size_t> reads;
        std::vector<std::string> lines;
        std::size_t left;
    };
    // Kinds 0 and 1 are the printed output and error, 2 a save's end and 3 the worker's end. In
    // the cut-short case the first frame's 9 + 3 bytes are whole, while the second frame's 9-byte
    // header and 2 of its 5 body bytes remain, so 11 bytes are left. A result byte of 7 is neither
    // Saved nor NotMade and reads as failed.
    const Case cases[] = {
        {"nothing", "", {}, {}, 0},
        {"two saves and the worker's end in one read", twoSaves, {}, twoSavesLines, 0},
        {"the same in reads of 1, 5, 9 and 13 bytes", twoSaves, {1, 5, 9, 13}, twoSavesLines, 0},
        {"the standard streams interleaved keep their order",
         saveFrames(5, {{false, "o1"}, {true, "e1"}, {false, "o2"}, {true, "e2"}},
                    SaveResult::Saved),
         {},
         {"5 out: o1", "5 err: e1", "5 out: o2", "5 err: e2", "5 end: saved"},
         0},
        {"a save given back unmade printed nothing",
         saveFrames(0, {}, SaveResult::NotMade),
         {},
         {"0 end: not made"},
         0},
        {"a piece with a NUL and line breaks is kept byte for byte",
         saveFrames(3, {{false, std::string("a\0b\n\n", 5)}}, SaveResult::Saved),
         {},
         {std::string("3 out: a\0b\n\n", 12), "3 end: saved"},
         0},
        {"a piece larger than a read",
         saveFrames(4, {{false, bigPiece}}, SaveResult::Saved),
         {65536, 65536},
         {"4 out: " + bigPiece, "4 end: saved"},
         0},
        {"a last frame cut in its body waits for the rest",
         cutShort.substr(0, 9 + 3 + 9 + 2),
         {},
         {"7 out: abc"},
         9 + 2},
        {"a header alone waits for its body", frame(8, 0, "body").substr(0, 9), {}, {}, 9},
        {"less than a header waits", frame(8, 0, "body").substr(0, 8), {}, {}, 8},
        {"the worker's end names the signal that stopped it",
         workerEndFrame(15),
         {},
         {"worker end: signal 15"},
         0},
        {"a worker's end without a body is one that no signal stopped",
         frame(0, 3, ""),
         {},
         {"worker end: signal 0"},
         0},
        {"a frame of an unknown kind is passed over",
         frame(1, 9, "zz") + saveFrames(1, {}, SaveResult::Saved),
         {},
         {"1 end: saved"},
         0},
        {"a save's end without its result is passed over",
         frame(1, 2, "") + saveFrames(1, {}, SaveResult::Failed),
         {},
         {"1 end: failed"},
         0},
        {"a result that is no result reads as failed",
         frame(6, 2, "\x07"),
         {},
         {"6 end: failed"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadBack back = readBack(c.sent, c.reads);
        EXPECT_EQ(back.lines, c.lines);
        EXPECT_EQ(back.left, c.left);
    }
}

// A single read of `split` bytes followed by the rest tries every cut point, from before the first
// byte to after the last, so a frame split inside its header, between header and body, or inside
// its body must read back the same.
TEST(CliWorkerProtocol, FramesSplitBetweenAnyTwoBytesReadBackTheSame) {
    const std::string sent = saveFrames(0, {{false, "a\n"}, {true, "b\n"}}, SaveResult::Saved) +
                             saveFrames(1, {}, SaveResult::NotMade) + workerEndFrame(2);
    const std::vector<std::string> whole = readBack(sent, {}).lines;
    // Five lines: the two printed pieces and the end of save 0, the end of save 1 given back
    // unmade, and the worker's end.
    ASSERT_EQ(whole.size(), 5u);
    for (std::size_t split = 0; split <= sent.size(); ++split) {
        ReadBack back = readBack(sent, {split});
        EXPECT_EQ(back.lines, whole) << "split after " << split << " bytes";
        EXPECT_EQ(back.left, 0u) << "split after " << split << " bytes";
    }
}

TEST(CliWorkerProtocol, TheEncodersLayFramesOutAsTheHeaderSays) {
    // saveFrames writes one frame per printed piece in the order given, then the save's end, whose
    // body is the result as a single byte.
    EXPECT_EQ(saveFrames(258, {{false, "out"}, {true, "err"}}, SaveResult::Failed),
              frame(258, 0, "out") + frame(258, 1, "err") +
                  frame(258, 2, std::string(1, static_cast<char>(SaveResult::Failed))));
    // The worker's end goes out with index 0 and the signal number as a one-byte body.
    EXPECT_EQ(workerEndFrame(15), frame(0, 3, "\x0f"));
}

TEST(CliWorkerProtocol, ATurnCarriesAnyPlaceInTheList) {
    // The indices need one, two, three and all four bytes, up to the largest 32-bit value, and
    // each must come back unchanged from turnBytes through turnIndex in exactly turnSize bytes.
    for (std::uint32_t index : {0u, 1u, 258u, 65536u + 7u, 0xFFFFFFFFu}) {
        std::string bytes = turnBytes(index);
        ASSERT_EQ(bytes.size(), turnSize);
        EXPECT_EQ(turnIndex(bytes.data()), index);
    }
}

}  // namespace
