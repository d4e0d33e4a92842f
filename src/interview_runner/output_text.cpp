/*
 * Makes captured bytes valid UTF-8, replacing ill-formed sequences instead of refusing them.
 */
#include "interview_runner/output_text.h"

#include "text/utf8.h"

namespace norvu {

std::string output_text(std::string_view bytes) { return utf8_lossy(bytes); }

}  // namespace norvu
