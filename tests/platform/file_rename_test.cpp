// The tries of the rename that replaces settings.json: POSIX semantics while
// the system has them, a few short tries again while another handle holds
// the old file, and no endless waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/file_rename.h"

namespace tidora::platform {
namespace {

using std::chrono::milliseconds;
using enum RenameAttempt;

struct RenameCase {
    const char* name;
    // What the system answers, try by try; the last answer repeats.
    std::vector<RenameAttempt> answers;
    bool replaced;
    // Each attempt's kind: 'P' with POSIX semantics, 'p' the plain rename.
    std::string attempts;
    std::vector<milliseconds> pauses;
};

const std::vector<RenameCase> RENAME_CASES = {
    {"at_once", {done}, true, "P", {}},
    {"busy_then_free", {busy, busy, done}, true, "PPP", {milliseconds(10), milliseconds(20)}},
    {"busy_for_good",
     {busy},
     false,
     "PPPPP",
     {milliseconds(10), milliseconds(20), milliseconds(40), milliseconds(80)}},
    {"no_posix_semantics", {unsupported, done}, true, "Pp", {}},
    {"no_posix_semantics_and_busy", {unsupported, busy, done}, true, "Ppp", {milliseconds(10)}},
    // The attempt that finds no POSIX semantics is no try of its own.
    {"plain_rename_busy_for_good",
     {unsupported, busy},
     false,
     "Pppppp",
     {milliseconds(10), milliseconds(20), milliseconds(40), milliseconds(80)}},
    {"busy_then_no_posix_semantics", {busy, unsupported, done}, true, "PPp", {milliseconds(10)}},
    {"failed_is_not_tried_again", {failed}, false, "P", {}},
    {"busy_then_failed", {busy, failed}, false, "PP", {milliseconds(10)}},
    {"plain_rename_unsupported", {unsupported, unsupported}, false, "Pp", {}},
};

TEST(ReplaceByRename, TriesPosixSemanticsFirstAndAFewTimesWhileBusy) {
    for (const RenameCase& c : RENAME_CASES) {
        std::string attempts;
        std::vector<milliseconds> pauses;
        std::size_t next = 0;
        const bool replaced = replace_by_rename(
            [&](bool posix) {
                attempts += posix ? 'P' : 'p';
                const RenameAttempt answer = c.answers[std::min(next, c.answers.size() - 1)];
                ++next;
                return answer;
            },
            [&](milliseconds pause) { pauses.push_back(pause); });
        EXPECT_EQ(replaced, c.replaced) << c.name;
        EXPECT_EQ(attempts, c.attempts) << c.name;
        EXPECT_EQ(pauses, c.pauses) << c.name;
    }
}

} // namespace
} // namespace tidora::platform
