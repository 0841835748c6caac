/*
 * Follows an internal fault from where it is raised to where it is reported. A fault carries its
 * source location, and the guard around a thread's body turns it into a line in the log file and
 * another on standard error. Exceptions of other types take the same way with the location of the
 * guard. On the main thread the fault is reported first and then ends the process.
 */
#include "base/fault.hpp"
#include "base/log.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace tramil {
namespace {

TEST(Fault, DescriptionNamesFileLineAndColumnThenTheMessage) {
    auto here = std::source_location::current();
    std::string prefix = std::string(here.file_name()) + ":" + std::to_string(here.line()) + ":" +
                         std::to_string(here.column());
    EXPECT_EQ(describe_fault(here, "no se pudo"), prefix + "\nno se pudo");
    // An empty message takes its newline with it, so the description is the bare location.
    EXPECT_EQ(describe_fault(here, ""), prefix);
}

TEST(Fault, RaisedFaultRemembersWhereItWasRaised) {
    unsigned line = 0;
    try {
        // The fault has to be raised on the line right after this one, or the + 1 no longer
        // matches.
        line = std::source_location::current().line() + 1;
        raise_fault("roto");
    } catch (const InternalFault& fault) {
        EXPECT_EQ(fault.where().line(), line);
        EXPECT_STREQ(fault.what(), "roto");
        EXPECT_NE(std::string(fault.where().file_name()).find("fault_test.cpp"), std::string::npos);
    }
    EXPECT_NE(line, 0u);
}

TEST(Fault, GuardedThreadLogsTheFaultAndEndsOnlyThatThread) {
    testing::TempDir dir;
    ASSERT_TRUE(log::open_in(dir.path()).ok());
    bool after_fault = false;
    ::testing::internal::CaptureStderr();
    std::thread worker([&] {
        guarded([&] {
            raise_fault("el sondeo se rompió");
            after_fault = true;
        });
    });
    // The join comes before the capture ends and the log closes, so both copies are complete and
    // after_fault can be read without a race.
    worker.join();
    std::string err = ::testing::internal::GetCapturedStderr();
    log::close();

    EXPECT_FALSE(after_fault);
    std::string content = testing::read_file(dir / "tramil.log");
    EXPECT_NE(content.find(" fallo interno: "), std::string::npos) << content;
    EXPECT_NE(content.find("fault_test.cpp:"), std::string::npos) << content;
    // In the file the newline between location and message has become a space, which keeps the
    // entry on one line. Standard error, checked below, keeps the newline.
    EXPECT_NE(content.find(" el sondeo se rompió\n"), std::string::npos) << content;
    EXPECT_NE(err.find("[tramil] fallo interno: "), std::string::npos) << err;
    EXPECT_NE(err.find("\nel sondeo se rompió"), std::string::npos) << err;
}

TEST(Fault, OtherExceptionsInAThreadNameTheGuard) {
    ::testing::internal::CaptureStderr();
    // A runtime_error has no location of its own, so the one expected is that of the guarded call,
    // which must stay on the next line.
    unsigned line = std::source_location::current().line() + 1;
    std::thread worker([] { guarded([] { throw std::runtime_error("otra cosa"); }); });
    worker.join();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("fault_test.cpp:" + std::to_string(line) + ":"), std::string::npos) << err;
    EXPECT_NE(err.find("\notra cosa"), std::string::npos) << err;
}

void fail_on_the_main_thread() {
    install_fault_hook();
    fatal_fault("no se pudo arrancar Tramil");
}

TEST(FaultDeathTest, FaultOnTheMainThreadIsLoggedThenTheStandardReportEndsTheProcess) {
    // The threadsafe style runs the test binary afresh for the child, instead of going on from a
    // fork of a process that may have had threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(fail_on_the_main_thread(),
                 "\\[tramil\\] fallo interno: .*fault_test.cpp:[0-9]+:[0-9]+\n"
                 "no se pudo arrancar Tramil\n"
                 "terminate called after throwing an instance of 'tramil::InternalFault'");
}

} // namespace
} // namespace tramil
