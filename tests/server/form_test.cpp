/*
 * Runs form bodies through the parser and checks that well-formed ones give their values back
 * exactly as written, while malformed ones or ones with a repeated name give no form at all.
 */
#include "form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using velmora::server::FormFields;

struct FormCase {
  std::string body;
  bool valid;
  std::vector<std::pair<std::string, std::string>> fields;
};

TEST(ServerForm, ParsesFieldsWithoutUrlDecoding) {
  // The last body is built with its length, 5. A plain literal would stop at the zero byte and
  // leave "a", refused for its missing "=" instead.
  const std::vector<FormCase> cases = {
      {"", true, {}},
      {"ver_app=1.0.0&type=2", true, {{"ver_app", "1.0.0"}, {"type", "2"}}},
      // "+" stays a plus, "%2B" stays as written, "=" inside a value is kept.
      {"ldata=ab+c/d==&ver=0.0.0", true, {{"ldata", "ab+c/d=="}, {"ver", "0.0.0"}}},
      {"ldata=a%2Bb", true, {{"ldata", "a%2Bb"}}},
      {"a=", true, {{"a", ""}}},
      {"ldata", false, {}},
      {"=x", false, {}},
      {"a=1&&b=2", false, {}},
      {"a=1&", false, {}},
      {"&a=1", false, {}},
      {"a=1&a=2", false, {}},
      {"a b=1", false, {}},
      {std::string("a\0b=1", 5), false, {}},
  };
  for (const FormCase& c : cases) {
    auto form = FormFields::parse(c.body);
    ASSERT_EQ(form.has_value(), c.valid) << c.body;
    if (!form) continue;
    for (const auto& [name, value] : c.fields) EXPECT_EQ(form->get(name), value) << c.body << " " << name;
    EXPECT_FALSE(form->get("missing").has_value());
  }
}

}  // namespace
