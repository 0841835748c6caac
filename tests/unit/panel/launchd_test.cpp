/*
 * Runs kickstart_agent against a small shell script in place of launchctl, then checks the
 * arguments the script received and the Spanish sentence made from its failure. The script's body
 * decides its error output and how it ends, and failure_text gives nothing on success.
 */
#include "panel/launchd.hpp"
#include "support/files.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tramil {
namespace {

// A stand-in launchctl: records its arguments, then behaves as `body` says.
std::string fake_launchctl(const testing::TempDir& dir, const std::string& body) {
    auto path = dir / "launchctl";
    // Writes one argument per line, so the test sees where each begins and ends. The echo goes to
    // standard output, which must not reach any message.
    testing::write_file(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (dir / "argv").string() +
                                  "\"\necho 'salida que nadie lee'\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
}

TEST(Kickstart, PassesExactlyKickstartAndTheGuiTarget) {
    testing::TempDir dir;
    std::string tool = fake_launchctl(dir, "exit 0");
    EXPECT_EQ(failure_text(kickstart_agent("es.tramil.tramil.ui", tool)), std::nullopt);
    EXPECT_EQ(testing::read_file(dir / "argv"),
              "kickstart\ngui/" + std::to_string(::getuid()) + "/es.tramil.tramil.ui\n");
}

TEST(Kickstart, FailuresBecomeSpanishSentences) {
    // Error text wins over the exit code once trimmed; if it is blank, the code is reported. The
    // invalid byte 0xFF becomes U+FFFD. In the last two, $$ is the script's own process, so it
    // dies by signal and has no exit code.
    struct Case {
        std::string body;
        std::string message;
    } cases[] = {
        {"echo '  Could not find service \"x\" in domain  ' >&2; exit 113",
         "launchctl dijo «Could not find service \"x\" in domain»."},
        {"printf '\\377roto\\n' >&2; exit 1", "launchctl dijo «\uFFFDroto»."},
        {"exit 5", "launchctl terminó con el código 5."},
        {"echo '   ' >&2; exit 2", "launchctl terminó con el código 2."},
        {"kill -KILL $$", "a launchctl lo paró la señal 9 (SIGKILL)."},
        {"kill -TERM $$", "a launchctl lo paró la señal 15 (SIGTERM)."},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        EXPECT_EQ(failure_text(kickstart_agent("label", fake_launchctl(dir, c.body))), c.message)
            << c.body;
    }
}

TEST(Kickstart, AMissingProgramCannotBeRun) {
    EXPECT_EQ(failure_text(kickstart_agent("label", "/nonexistent/launchctl")),
              "no se pudo ejecutar launchctl (No such file or directory).");
}

} // namespace
} // namespace tramil
