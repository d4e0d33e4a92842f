/*
 * Registers the command with which a page replaces its window's click regions. The arguments are
 * read one after another and the first error ends the call, so nothing is stored until all four
 * have been read. The window label comes from the call context, not from an argument.
 */
#include "interview_clickthrough/click_through_commands.h"

#include "app_services.h"
#include "bridge/dispatcher.h"
#include "interview_clickthrough/click_regions.h"

namespace norvu {

void register_click_through_commands(CommandTable& table) {
  table.add_main("set_click_through_regions", [](const Args& args, CallContext& call) -> CommandResult {
    ClickThroughState& state = *call.app->state.click_through;
    auto enabled = args.get<bool>("enabled");
    if (!enabled) return std::unexpected(enabled.error());
    auto scale = args.get<double>("scale");
    if (!scale) return std::unexpected(scale.error());
    auto pass = parse_click_rects(args, "pass");
    if (!pass) return std::unexpected(pass.error());
    auto keep = parse_click_rects(args, "keep");
    if (!keep) return std::unexpected(keep.error());
    auto stored = store_click_regions(call.window, state, *enabled, *scale, std::move(*pass), std::move(*keep));
    if (!stored) return std::unexpected(stored.error());
    return nullptr;
  });
}

}  // namespace norvu
