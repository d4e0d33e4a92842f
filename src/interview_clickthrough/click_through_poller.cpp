#include "interview_clickthrough/click_through_poller.h"

namespace norvu {

void click_through_poller(AppServices&) {}

}  // namespace norvu
