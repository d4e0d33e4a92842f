#pragma once
#include <nlohmann/json.hpp>

namespace norvu {

// The program's one JSON type. Objects keep their keys in the order they were written: an answer or an
// event reaches the page with its keys in the order its builder lists them, and a value read from outside
// (an event a page sends on to the others) passes through as it was written.
using Json = nlohmann::ordered_json;

}  // namespace norvu
