#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/fep.h"

namespace {

// An environment as a list of entries ended by a null pointer.
struct Env {
  std::vector<std::string> entries;
  std::vector<const char*> ptrs;
  explicit Env(std::vector<std::string> e) : entries(std::move(e)) {
    for (const std::string& s : entries) ptrs.push_back(s.c_str());
    ptrs.push_back(nullptr);
  }
  const char* const* get() const { return ptrs.data(); }
};

std::string describe(const std::vector<std::string>& entries) {
  std::string out = "{";
  for (const std::string& e : entries) out += "\"" + e + "\" ";
  return out + "}";
}

struct FepCase {
  std::vector<std::string> env;
  int code;
};

TEST(FepDetect, CodeOfTheNamedInputMethod) {
  const FepCase cases[] = {
      {{"PATH=/bin"}, 0},
      {{}, 0},
      {{"FEP=atok"}, 1},
      {{"FEP=Atok7"}, 1},
      {{"FEP=ATOK5"}, 6},
      {{"FEP=ATOK55"}, 6},
      {{"FEP=atok5x"}, 6},
      {{"FEP=VJE-B"}, 2},
      {{"FEP=JVE"}, 0},
      {{"FEP="}, 0},
      {{"FEP=nec"}, 3},
      {{"FEP=EGBridge"}, 4},
      {{"FEP=mttk2"}, 5},
      {{"FEP=ATO"}, 0},
      {{"FEPX=ATOK"}, 0},
      {{"FEPX=ATOK", "FEP=VJE"}, 2},
      {{"FEP = ATOK"}, 1},
      {{"FEP   =   ATOK5"}, 6},
      {{"FEP= VJE"}, 2},
      {{"fep=ATOK"}, 0},  // the name is matched case-sensitively
      {{"HOME=/h", "FEP=NEC", "FEP=ATOK"}, 3},
      {{"FEP ATOK", "FEP=ATOK"}, 0},  // a matching entry without "=" ends the search
      {{"XFEP=ATOK"}, 0},
  };
  for (const FepCase& c : cases) {
    Env env(c.env);
    fep_code = -1;
    EXPECT_EQ(fep_detect_in(env.get()), c.code) << describe(c.env);
    EXPECT_EQ(fep_code, c.code) << describe(c.env);
  }
  fep_code = -1;
}

TEST(EnvLookup, ValueAfterTheEqualsSignAndSpaces) {
  Env env({"A=1", "AB = two words ", "C=", "D =x=y"});
  struct {
    const char* name;
    const char* value;  // nullptr: not found
  } cases[] = {{"A", "1"}, {"AB", "two words "}, {"C", ""}, {"D", "x=y"}, {"E", nullptr}, {"a", nullptr}};
  for (const auto& c : cases) {
    const char* got = env_lookup_in(env.get(), c.name);
    if (c.value == nullptr) {
      EXPECT_EQ(got, nullptr) << c.name;
    } else {
      ASSERT_NE(got, nullptr) << c.name;
      EXPECT_STREQ(got, c.value) << c.name;
    }
  }
  EXPECT_EQ(env_lookup_in(nullptr, "A"), nullptr);
}

TEST(EnvLookup, ReadsTheProcessEnvironment) {
  ASSERT_EQ(setenv("PELMO_TEST_VAR", "  seen", 1), 0);
  const char* v = env_lookup("PELMO_TEST_VAR");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v, "seen");
  unsetenv("PELMO_TEST_VAR");
  EXPECT_EQ(env_lookup("PELMO_TEST_VAR"), nullptr);
}

}  // namespace
