// Runs the token store once in a process of its own, so that a test can give it a session bus of its
// choosing (the secret service and the bus connection are per-process singletons). Prints one JSON object.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "files/token_store.h"

int main() {
  using nlohmann::json;
  const auto outcome = [](const auto& result) { return result ? json("ok") : json(result.error()); };
  json out;
  out["read"] = outcome(norvu::read_saved_token());
  out["save"] = outcome(norvu::save_token("nrv_probe"));
  out["clear"] = outcome(norvu::clear_saved_token());
  out["refused"] = outcome(norvu::save_token("probe"));
  std::puts(out.dump().c_str());
  return 0;
}
