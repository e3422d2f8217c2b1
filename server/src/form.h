// Form bodies as the game sends them: "name=value" fields joined by "&", with no URL encoding, so
// "+", "/" and "=" inside a value are kept as they are.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::server {

class FormFields {
 public:
  // Nullopt for a body that is not form text: a field without "=", an empty or non-word name, an
  // empty field between separators, or a name given twice. The empty body has no fields.
  static std::optional<FormFields> parse(std::string_view body);
  std::optional<std::string_view> get(std::string_view name) const;

 private:
  std::vector<std::pair<std::string_view, std::string_view>> fields_;
};

}  // namespace velmora::server
