// The web-platform-tests URL parsing suite, one test per case.
#include "url_test_cases.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace tramil::url::testing {
namespace {

std::vector<UrlCase> load_wpt_cases() {
    std::ifstream file(TRAMIL_SHARED_DIR "/testdata/url/urltestdata.json", std::ios::binary);
    if (!file) {
        return {};
    }
    std::ostringstream text;
    text << file.rdbuf();
    return read_url_cases(text.str());
}

const std::vector<UrlCase>& wpt_cases() {
    static const std::vector<UrlCase> cases = load_wpt_cases();
    return cases;
}

class UrlWptTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlWptTest, MatchesExpectedFields) {
    const UrlCase& test_case = GetParam();
    const std::string mismatch = compare_with_parse(test_case);
    EXPECT_TRUE(mismatch.empty()) << "case #" << test_case.index << " input \"" << test_case.input
                                  << "\" base "
                                  << (test_case.base ? "\"" + *test_case.base + "\"" : "null")
                                  << ":" << mismatch;
}

INSTANTIATE_TEST_SUITE_P(UrlTestData, UrlWptTest, ::testing::ValuesIn(wpt_cases()),
                         [](const ::testing::TestParamInfo<UrlCase>& info) {
                             return "case_" + std::to_string(info.param.index);
                         });

TEST(UrlWptData, FileIsReadWithAllItsCases) {
    // The suite above would pass vacuously on a missing or truncated file.
    EXPECT_GE(wpt_cases().size(), 600u);
}

} // namespace
} // namespace tramil::url::testing
