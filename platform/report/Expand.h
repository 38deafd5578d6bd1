// The placeholders of report texts: "[" inside "]" is replaced by what the resolver gives for
// inside; a "[" without a closing "]" stays as written. Placeholders do not nest.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace report {

using Resolver = std::function<std::string(std::string_view inside)>;

std::string Expand(std::string_view text, const Resolver& resolve);

// A placeholder naming a data field, dataset."field": true with both parts split out.
bool SplitField(std::string_view inside, std::string_view& dataSet, std::string_view& field);

}  // namespace report
