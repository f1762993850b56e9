/*
 * Tests the AMI framer, which cuts a raw byte stream into blank-line-separated messages, whatever
 * blocks it arrives in, and keeps the unfinished tail as Pending(). As the cases show, a CR in
 * delivered or pending text appears as "|_" and an LF as "|#". So a CR LF line end reads "|_|#",
 * and text that already spells two marked line ends in a row also separates messages. FeedBlocks
 * drives a fresh framer over a list of blocks. Results are checked against fixed expectations,
 * every three-way split of each stream, the support reference on random streams, a cap on
 * unfinished text and a throwing handler.
 */
#include "ami/ami_framer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/ami_reference.h"

namespace daduzo {
namespace {

using Messages = std::vector<std::string>;

// What one run leaves behind: the messages delivered, in order, and the text the framer still
// holds.
struct Framed {
    Messages messages;
    std::string pending;
};

// A new framer per call, so nothing carries over between runs; the pending text is copied into an
// owned string before the framer is destroyed.
Framed FeedBlocks(const std::vector<std::string_view>& blocks) {
    AmiFramer framer;
    Framed out;
    for (std::string_view b : blocks) {
        framer.Feed(b, [&](std::string_view m) { out.messages.emplace_back(m); });
    }
    out.pending = std::string(framer.Pending());
    return out;
}

// The whole stream in one piece through the support reference, which the random test treats as the
// expected result.
Framed ReferenceFraming(std::string_view stream) {
    Framed out;
    out.messages = testing::ReferenceFeed(stream, out.pending);
    return out;
}

// One fixed stream with the messages it must yield and the text it must leave pending.
struct FramingCase {
    const char* name;
    std::string stream;
    Messages messages;
    std::string pending;
};

const std::vector<FramingCase>& FramingCases() {
    // The greeting ends in a single CR LF, which is no separator, so it joins the next message.
    // Two separators in a row give an empty message. In the lone CR and LF case each byte is
    // marked on its own and nothing is delivered.
    static const std::vector<FramingCase> cases = {
        {"two messages",
         "Event: A\r\nX: 1\r\n\r\nEvent: B\r\n\r\n",
         {"Event: A|_|#X: 1", "Event: B"},
         ""},
        {"unfinished tail stays", "Event: A\r\n\r\nEvent: B\r\n", {"Event: A"}, "Event: B|_|#"},
        {"greeting joins the next message",
         "Asterisk Call Manager/9.0.0\r\nResponse: Success\r\n\r\n",
         {"Asterisk Call Manager/9.0.0|_|#Response: Success"},
         ""},
        {"separator written inside a value", "Value: a|_|#|_|#b\r\n\r\n", {"Value: a", "b"}, ""},
        {"marked text completed by a real line end", "x|_|#\r\nY|_\n\r\n", {"x", "Y"}, ""},
        {"empty message", "A: 1\r\n\r\n\r\n\r\n", {"A: 1", ""}, ""},
        {"lone CR and LF are not line ends", "a\n\nb\r\rc\n\r", {}, "a|#|#b|_|_c|#|_"},
        {"non-ASCII bytes kept as they are", "N: Jo\xE3o\r\n\r\n", {"N: Jo\xE3o"}, ""},
    };
    return cases;
}

TEST(AmiFramer, CutsMessagesWhereverTheBlocksEnd) {
    for (const FramingCase& c : FramingCases()) {
        SCOPED_TRACE(c.name);
        const std::string_view s = c.stream;
        // The whole stream as a single block first, then every split of it.
        const Framed whole = FeedBlocks({s});
        EXPECT_EQ(whole.messages, c.messages);
        EXPECT_EQ(whole.pending, c.pending);

        // Every way of cutting the stream into three blocks (empty ones included)
        // gives the same messages and leaves the same text.
        for (std::size_t i = 0; i <= s.size(); ++i) {
            // For a stream of n bytes this tries (n+1)(n+2)/2 cut pairs, e.g. 6 for n = 2,
            // including empty first, middle and last blocks; ASSERT stops at the first bad cut so
            // one fault does not flood the output.
            for (std::size_t j = i; j <= s.size(); ++j) {
                const Framed split = FeedBlocks({s.substr(0, i), s.substr(i, j - i), s.substr(j)});
                ASSERT_EQ(split.messages, c.messages) << "cuts at " << i << " and " << j;
                ASSERT_EQ(split.pending, c.pending) << "cuts at " << i << " and " << j;
            }
        }
    }
}

TEST(AmiFramer, BlockEndingBetweenCrAndLfWaitsForTheLf) {
    AmiFramer framer;
    Messages seen;
    const auto collect = [&](std::string_view m) { seen.emplace_back(m); };
    // The trailing CR is already marked as "|_" in the pending text, but without its LF no
    // separator is complete, so nothing is delivered yet.
    framer.Feed("Event: A\r\n\r", collect);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(framer.Pending(), "Event: A|_|#|_");
    // The LF completes the second marked line end, releasing "Event: A"; the new text has no line
    // end and stays pending as received.
    framer.Feed("\nEvent: B", collect);
    EXPECT_EQ(seen, Messages{"Event: A"});
    EXPECT_EQ(framer.Pending(), "Event: B");
}

TEST(AmiFramer, AgreesWithThePlainFramingOnRandomStreams) {
    // Few distinct characters, so separators, near-separators and marked text
    // that looks like line ends are frequent.
    const std::string alphabet = "\r\n\r\n|_#a:";
    // A fixed seed makes a failing round repeat exactly; stream lengths range from 0 to 400
    // characters.
    std::mt19937 rng(20241212);
    for (int round = 0; round < 300; ++round) {
        std::string stream(std::uniform_int_distribution<int>(0, 400)(rng), ' ');
        for (char& c : stream) c = alphabet[rng() % alphabet.size()];
        std::vector<std::string_view> blocks;
        for (std::size_t at = 0; at < stream.size();) {
            // Block sizes run from 0 to 19, capped at what is left; a zero draw pushes an empty
            // block and the loop simply draws again.
            const std::size_t n = std::min<std::size_t>(rng() % 20, stream.size() - at);
            blocks.push_back(std::string_view(stream).substr(at, n));
            at += n;
        }
        const Framed got = FeedBlocks(blocks);
        const Framed want = ReferenceFraming(stream);
        ASSERT_EQ(got.messages, want.messages) << "round " << round;
        ASSERT_EQ(got.pending, want.pending) << "round " << round;
    }
}

// The messages of a capped run and the byte count passed to each overflow report.
struct OverflowRun {
    Messages messages;
    std::vector<std::size_t> overflows;
};

// The third Feed argument is called with the number of bytes dropped when unfinished text grows
// past the cap.
OverflowRun FeedWithCap(std::size_t cap, const std::vector<std::string>& blocks) {
    AmiFramer framer(cap);
    OverflowRun run;
    for (const std::string& b : blocks) {
        framer.Feed(
            b, [&](std::string_view m) { run.messages.emplace_back(m); },
            [&](std::size_t dropped) { run.overflows.push_back(dropped); });
    }
    return run;
}

TEST(AmiFramer, UnfinishedTextBeyondTheCapIsDroppedOnceUntilTheNextSeparator) {
    const std::string endless(40, 'x');
    const OverflowRun run = FeedWithCap(
        64, {"Event: A\r\n\r\n" + endless, endless, endless, endless + "\r\n\r\nEvent: B\r\n\r\n"});
    EXPECT_EQ(run.messages, (Messages{"Event: A", "Event: B"}));
    ASSERT_EQ(run.overflows.size(), 1u);
    EXPECT_GT(run.overflows[0], 64u);
}

TEST(AmiFramer, SeparatorSpreadOverBlocksEndsTheDrop) {
    // The separator's first characters arrive in the block that overflows.
    const OverflowRun run =
        FeedWithCap(16, {std::string(30, 'x') + "\r\n\r", "\nEvent: B\r\n\r\n"});
    EXPECT_EQ(run.messages, Messages{"Event: B"});
    EXPECT_EQ(run.overflows.size(), 1u);
}

TEST(AmiFramer, MessageLongerThanTheCapIsKeptWhenItArrivesComplete) {
    const std::string big = "Output: " + std::string(200, 'y');
    // The 208-byte message and its separator arrive in one block, so it is never left pending and
    // the cap never applies to it.
    const OverflowRun run = FeedWithCap(64, {big + "\r\n\r\n", "Event: B\r\n\r\n"});
    EXPECT_EQ(run.messages, (Messages{big, "Event: B"}));
    EXPECT_TRUE(run.overflows.empty());
}

TEST(AmiFramer, AThrowingHandlerLosesNoLaterMessage) {
    AmiFramer framer;
    Messages seen;
    const auto throw_on_a = [&](std::string_view m) {
        seen.emplace_back(m);
        if (m == "A") throw std::runtime_error("handler failed");
    };
    // The handler records A and then throws, with B and C still in the framer's buffer. The next
    // feed delivers B, then C once its separator arrives, and leaves nothing pending. So text
    // after the failing message is kept, not thrown away with it.
    EXPECT_THROW(framer.Feed("A\r\n\r\nB\r\n\r\nC", throw_on_a), std::runtime_error);
    framer.Feed("\r\n\r\n", throw_on_a);
    EXPECT_EQ(seen, (Messages{"A", "B", "C"}));
    EXPECT_EQ(framer.Pending(), "");
}

}  // namespace
}  // namespace daduzo
