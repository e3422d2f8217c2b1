/*
 * Splits a body at each "&" and each field at its first "=", then finds names by a linear scan.
 * The stored names and values are views into the caller's body, which must outlive the FormFields.
 */
#include "form.h"

#include <algorithm>

namespace velmora::server {
namespace {

bool isWordName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

std::optional<FormFields> FormFields::parse(std::string_view body) {
  FormFields form;
  if (body.empty()) return form;
  std::size_t start = 0;
  // The "<=" lets a trailing "&" produce one last empty field, which is refused: "a=1&" comes back
  // with start 4, equal to its size.
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view field = body.substr(start, end - start);
    std::size_t eq = field.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view name = field.substr(0, eq);
    if (!isWordName(name) || form.get(name)) return std::nullopt;
    form.fields_.emplace_back(name, field.substr(eq + 1));
    start = end + 1;
  }
  return form;
}

std::optional<std::string_view> FormFields::get(std::string_view name) const {
  for (const auto& [key, value] : fields_) {
    if (key == name) return value;
  }
  return std::nullopt;
}

}  // namespace velmora::server
