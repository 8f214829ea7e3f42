// Properties over generated inputs and generated orders of events (RapidCheck), run from GoogleTest with
// a fixed number of cases and a fixed seed, so that every run of the test command checks the same cases
// and a failure found in CI is found again on a developer's machine. KV_PROPERTY_SEED=N (or "random")
// and KV_PROPERTY_CASES=N widen a search by hand; a failing case, shrunk, is printed for the test's table.
#pragma once
#include <gtest/gtest.h>
#include <rapidcheck.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

namespace kvtest {

// The parameters of one property run: `cases` successes to pass, inputs up to `size`, the seed fixed
// unless the environment asks otherwise.
inline rc::detail::TestParams PropertyParams(int cases, int size = 100) {
  rc::detail::TestParams params;
  params.maxSuccess = cases;
  params.maxSize = size;
  params.maxDiscardRatio = 10;
  params.seed = 0x6b76'7a61'726e'0001ull;
  if (const char* c = std::getenv("KV_PROPERTY_CASES"); c && *c) params.maxSuccess = std::atoi(c);
  if (const char* s = std::getenv("KV_PROPERTY_SEED"); s && *s)
    params.seed = std::string(s) == "random" ? std::random_device{}() : std::strtoull(s, nullptr, 0);
  return params;
}

// The words the first failing case of the current check failed with.
inline std::string& FirstFailure() {
  static std::string words;
  return words;
}

// Fails the current case with `why`. The words are kept for the report: a case that depends on the cases
// before it passes when it is replayed alone for the report, which then shows no words of its own.
inline void FailCase(const std::string& why) {
  if (FirstFailure().empty()) FirstFailure() = why;
  RC_FAIL(why);
}

// Checks `property` over `cases` generated cases and fails the current test with RapidCheck's report
// (the shrunk case and the seed that found it) when one fails.
template <typename Testable>
void CheckProperty(int cases, Testable&& property, int size = 100) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  rc::detail::TestMetadata metadata;
  metadata.id = std::string(info->test_suite_name()) + "/" + info->name();
  metadata.description = info->name();
  const rc::detail::TestParams params = PropertyParams(cases, size);
  FirstFailure().clear();
  const rc::detail::TestResult result =
      rc::detail::checkTestable(std::forward<Testable>(property), metadata, params);
  if (!result.template is<rc::detail::SuccessResult>()) {
    std::ostringstream report;
    rc::detail::printResultMessage(result, report);
    ADD_FAILURE() << report.str() << "\nfirst failed with: " << FirstFailure() << "\n(seed " << params.seed << ", "
                  << params.maxSuccess << " cases: KV_PROPERTY_SEED and KV_PROPERTY_CASES run them again in order)";
  }
}

}  // namespace kvtest
