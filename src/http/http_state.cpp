#include "http/http_state.h"

namespace norvu {

std::expected<std::unique_ptr<HttpState>, std::string> HttpState::create() { return std::make_unique<HttpState>(); }

}  // namespace norvu
