/*
 * Pins down how a result keeps its value and its error apart. A function returns either one and it
 * converts to the result; the caller tests ok() and then takes the side that is there. Taking the
 * other side raises an internal fault.
 */
#include "base/result.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace tramil {
namespace {

Result<std::string> text_or_refusal(bool refuse) {
    if (refuse) {
        return rejection("No se admite.");
    }
    return "null";
}

TEST(Result, TextAndErrorStayApartWhenTheValueIsItselfText) {
    Result<std::string> value = text_or_refusal(false);
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(*value, "null");

    Result<std::string> refused = text_or_refusal(true);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), (Error{ErrorKind::Rejected, "No se admite."}));
}

TEST(Result, ReachingTheMissingSideIsAnInternalFault) {
    Result<int> failed = system_failure(2, "No such file or directory");
    try {
        (void)failed.value();
        ADD_FAILURE() << "the value of a failure was handed out";
    } catch (const InternalFault& fault) {
        // The fault carries the text of the error that was overlooked, so the cause is not lost.
        EXPECT_NE(std::string(fault.what()).find("No such file or directory"), std::string::npos);
    }
    Result<int> value = 7;
    EXPECT_THROW((void)value.error(), InternalFault);
    EXPECT_THROW((void)Result<void>().error(), InternalFault);
}

TEST(Result, VoidIsASuccessUntilGivenAnError) {
    EXPECT_TRUE(Result<void>().ok());
    Result<void> failed = Error{ErrorKind::HttpStatus, "HTTP 503", 0, 503};
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().http_status, 503);
}

TEST(Result, AMoveOnlyValueMovesOut) {
    Result<std::unique_ptr<int>> held = std::make_unique<int>(5);
    // The move lets value() hand over the pointer itself, since a unique_ptr cannot be copied.
    std::unique_ptr<int> taken = std::move(held).value();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 5);
}

} // namespace
} // namespace tramil
