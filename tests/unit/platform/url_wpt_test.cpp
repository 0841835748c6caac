// The web-platform-tests URL parsing suite, one test per case.
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "url_test_cases.hpp"

#include <gtest/gtest.h>

namespace tramil::url::testing {
namespace {

// The file held 601 cases when it was copied; fewer means a damaged copy.
constexpr std::size_t minimum_cases = 600;

const WptUrlData& wpt_data() {
    static const WptUrlData data = load_wpt_url_data(wpt_url_data_file(), minimum_cases);
    return data;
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

INSTANTIATE_TEST_SUITE_P(UrlTestData, UrlWptTest, ::testing::ValuesIn(wpt_data().cases),
                         [](const ::testing::TestParamInfo<UrlCase>& info) {
                             return "case_" + std::to_string(info.param.index);
                         });

// Without its data the suite above has no cases; this test is the one that says why.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(UrlWptTest);

TEST(UrlWptData, FileIsReadWithAllItsCases) {
    EXPECT_EQ(wpt_data().error, "");
    EXPECT_GE(wpt_data().cases.size(), minimum_cases);
}

TEST(UrlWptData, AMissingOrDamagedCopyIsNamedInTheError) {
    tramil::testing::TempDir dir;
    const std::string whole = tramil::testing::read_file(wpt_url_data_file());
    ASSERT_GT(whole.size(), 1000u);
    tramil::testing::write_file(dir / "truncated.json", whole.substr(0, whole.size() / 2));
    tramil::testing::write_file(dir / "short.json", R"([{"input": "a:b", "failure": true}])");
    for (const char* name : {"missing.json", "truncated.json", "short.json"}) {
        const WptUrlData data = load_wpt_url_data(dir / name, minimum_cases);
        EXPECT_TRUE(data.cases.empty()) << name;
        EXPECT_NE(data.error.find((dir / name).string()), std::string::npos) << data.error;
    }
}

} // namespace
} // namespace tramil::url::testing
