/*
 * Lists the windows and monitors of an X display and reads their pixels as RGBA images. open asks
 * once for the pixel format, the extensions, a compositor and the atoms, and stores them in Impl
 * for the later calls. A window is taken from the compositor's picture if possible and from the
 * screen otherwise; both ways, like a monitor grab, end in Impl::grab, which fetches the pixels
 * and has to_rgba convert them. hide returns the shape that unhide needs to bring the window back.
 */
#include "platform/x11_screen.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstring>

#include "platform/x11_connection.h"
#include "runtime/bands.h"

namespace norvu {
namespace {

// The first item of a window's WM_STATE property has this value while it is minimised.
constexpr std::uint32_t kIconicState = 3;

// A System V shared memory segment, removed when the last attachment goes.
class SharedSegment {
 public:
  // Makes and attaches the segment in one go. A failure of either step leaves data_ null, which ok
  // reports, and grab then reads over the connection instead.
  explicit SharedSegment(std::size_t size) {
    id_ = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id_ < 0) return;
    // Attached read-only on this side, since the X server is the one that writes the pixels.
    void* at = shmat(id_, nullptr, SHM_RDONLY);
    // Marked for removal at once, so the memory cannot outlive the processes attached to it, even
    // after a crash. Linux still lets the server attach by id while this attachment exists.
    shmctl(id_, IPC_RMID, nullptr);
    // shmat reports failure as the address -1, not as null.
    if (at != reinterpret_cast<void*>(-1)) data_ = static_cast<const std::uint8_t*>(at);
  }
  ~SharedSegment() {
    if (data_ != nullptr) shmdt(data_);
  }
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;
  bool ok() const { return data_ != nullptr; }
  int id() const { return id_; }
  const std::uint8_t* data() const { return data_; }

 private:
  int id_ = -1;
  const std::uint8_t* data_ = nullptr;
};

// Counts the zero bits below a colour mask: 0xff0000 gives 16, 0xff00 gives 8 and 0xff gives 0. A
// mask of 0 gives 0; without that test the loop would not end.
int mask_shift(std::uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

std::optional<PixelArea> client_area_in_frame(std::uint32_t frame_width, std::uint32_t frame_height, int client_x,
                                              int client_y, std::uint32_t client_width, std::uint32_t client_height) {
  // The client's rectangle is intersected with the frame's. In a frame of 800x600, a client at 5,
  // 25 of size 790x600 ends at 795 and at 600 instead of 625, which leaves 790x575. The sums are
  // made in 64 bits so that a large size cannot overflow them.
  const std::int64_t x0 = std::max<std::int64_t>(0, client_x), y0 = std::max<std::int64_t>(0, client_y);
  const std::int64_t x1 = std::min<std::int64_t>(frame_width, std::int64_t{client_x} + client_width);
  const std::int64_t y1 = std::min<std::int64_t>(frame_height, std::int64_t{client_y} + client_height);
  // No overlap, or a client without width or height, gives no area rather than an empty one.
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return PixelArea{static_cast<int>(x0), static_cast<int>(y0), static_cast<std::uint32_t>(x1 - x0),
                   static_cast<std::uint32_t>(y1 - y0)};
}

struct X11Screen::Impl {
  XcbDisplay display;
  bool shm = false;
  // Says that a composited grab is worth a try; grab_window goes on to the screen when that fails.
  bool composited = false;
  std::uint32_t red_mask = 0xff0000, green_mask = 0xff00, blue_mask = 0xff;
  // The storage size of a pixel, not its depth: pixels of depth 24 commonly take 32 bits.
  std::uint8_t bits_per_pixel = 32;
  xcb_atom_t client_list = 0, wm_pid = 0, wm_state = 0, net_wm_state = 0, state_hidden = 0, window_type = 0,
             type_desktop = 0;

  std::vector<std::uint32_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    xcb_connection_t* c = display.get();
    XcbOwned<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 4096), nullptr));
    // A property that is missing comes back with format 0, so callers see it as an empty list.
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, so 12 bytes are 3 values. They are copied because they lie inside
    // the reply, which is freed on return.
    return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
  }

  // Converts the server's 32-bit pixels (byte order of this machine, which the connection is local to).
  RgbaImage to_rgba(const std::uint8_t* data, std::uint32_t width, std::uint32_t height) const {
    RgbaImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    const int rs = mask_shift(red_mask), gs = mask_shift(green_mask), bs = mask_shift(blue_mask);
    // In bands on every core: a 4K frame is 8 million pixels.
    by_bands(height, width, [&](std::uint32_t first_row, std::uint32_t end_row) {
      // Each band covers rows of its own, so the bands write to separate parts of the image and
      // need no lock.
      const std::size_t end = static_cast<std::size_t>(end_row) * width;
      for (std::size_t i = static_cast<std::size_t>(first_row) * width; i < end; ++i) {
        std::uint32_t p;
        // Copied bytewise, so the source needs no particular alignment.
        std::memcpy(&p, data + i * 4, 4);
        // With the default masks, p = 0x00336699 gives red 0x33, green 0x66 and blue 0x99.
        image.pixels[i * 4] = static_cast<std::uint8_t>((p & red_mask) >> rs);
        image.pixels[i * 4 + 1] = static_cast<std::uint8_t>((p & green_mask) >> gs);
        image.pixels[i * 4 + 2] = static_cast<std::uint8_t>((p & blue_mask) >> bs);
        // The image is opaque throughout; whatever the server keeps in the spare byte is not
        // carried over.
        image.pixels[i * 4 + 3] = 255;
      }
    });
    return image;
  }

  // Reads through shared memory if the segment can be made and the server can attach it, and over
  // the connection otherwise. Once attached, a failed read is final. The rectangle has to lie
  // inside the drawable, since X answers any other with an error; that is why grab_window and
  // grab_composited clip first.
  std::expected<RgbaImage, std::string> grab(xcb_drawable_t drawable, int x, int y, std::uint32_t w, std::uint32_t h) {
    xcb_connection_t* c = display.get();
    // The limit keeps both sizes within the 16-bit fields of the requests below.
    if (w == 0 || h == 0 || w > 32767 || h > 32767) return std::unexpected("nothing to grab");
    if (bits_per_pixel != 32) return std::unexpected("unsupported pixel format");
    // At 32 bits per pixel the rows need no padding, so w * 4 bytes per row hold for both ways of
    // reading.
    const std::size_t size = static_cast<std::size_t>(w) * h * 4;
    if (shm) {
      SharedSegment segment(size);
      if (segment.ok()) {
        const xcb_shm_seg_t seg = xcb_generate_id(c);
        // The attach is waited for, because a server that cannot reach this memory, such as one on
        // another machine, refuses here and the plain read below takes over.
        if (request_error(c, xcb_shm_attach_checked(c, seg, static_cast<std::uint32_t>(segment.id()), 0)) == 0) {
          XcbOwned<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
              c,
              xcb_shm_get_image(c, drawable, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u,
                                XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
              nullptr));
          // The reply has been awaited, so the server no longer writes to the segment and can let
          // go of it, whether the read worked or not.
          xcb_shm_detach(c, seg);
          if (!reply) return std::unexpected("the image could not be read");
          // The conversion has to finish inside this scope: the data goes away with the segment.
          return to_rgba(segment.data(), w, h);
        }
      }
    }
    XcbOwned<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u),
        nullptr));
    // to_rgba trusts the size it is given, so a shorter reply would make it read past the end.
    if (!reply || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < size)
      return std::unexpected("the image could not be read");
    return to_rgba(xcb_get_image_data(reply.get()), w, h);
  }

  // The window itself or, under a reparenting window manager, its frame: the ancestor that is a child
  // of the root window.
  xcb_window_t top_of(xcb_window_t window) {
    xcb_connection_t* c = display.get();
    // Windows can be reparented between two queries; the bound keeps the walk finite.
    for (int depth = 0; depth < 16; ++depth) {
      XcbOwned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
      // If a window vanishes on the way, the last one reached is returned, and the caller's next
      // request on it reports the loss.
      if (!tree || tree->parent == display.root() || tree->parent == XCB_WINDOW_NONE) return window;
      window = tree->parent;
    }
    return window;
  }

  // The compositor keeps every redirected window's full picture, also the parts that others cover. Under a
  // reparenting window manager only the frame (the child of the root) is redirected and naming the client's
  // own pixmap fails, so the client is cut out of its frame's picture. A composited picture includes the
  // window's border, so the inside starts one border width in.
  std::optional<RgbaImage> grab_composited(xcb_window_t window, std::uint32_t width, std::uint32_t height) {
    xcb_connection_t* c = display.get();
    const xcb_window_t top = top_of(window);
    XcbOwned<xcb_get_geometry_reply_t> frame(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    if (!frame) return std::nullopt;
    // For a window that is itself the child of the root, the border is the whole offset. Otherwise
    // the client's place inside the frame is added: a border of 1 and a client at 5, 25 give 6,
    // 26.
    int x = frame->border_width, y = frame->border_width;
    if (top != window) {
      XcbOwned<xcb_translate_coordinates_reply_t> at(
          xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, top, 0, 0), nullptr));
      if (!at) return std::nullopt;
      x += at->dst_x;
      y += at->dst_y;
    }
    // The geometry leaves the border out while the picture has it on both sides: a frame of
    // 800x600 with a border of 1 has a picture of 802x602.
    const auto area = client_area_in_frame(frame->width + 2u * frame->border_width,
                                           frame->height + 2u * frame->border_width, x, y, width, height);
    if (!area) return std::nullopt;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // Naming the pixmap fails for a window that is not redirected or not shown. The id then stands
    // for nothing and there is nothing to free.
    if (request_error(c, xcb_composite_name_window_pixmap_checked(c, top, pixmap)) != 0) return std::nullopt;
    auto image = grab(pixmap, area->x, area->y, area->width, area->height);
    // Freed before the result is looked at, so that a failed grab does not leave the pixmap held
    // on the server.
    xcb_free_pixmap(c, pixmap);
    if (!image) return std::nullopt;
    return std::move(*image);
  }
};

std::expected<std::unique_ptr<X11Screen>, std::string> X11Screen::open() {
  auto display = connect_display();
  if (!display) return std::unexpected(display.error());
  auto impl = std::make_unique<Impl>();
  impl->display = std::move(*display);
  xcb_connection_t* c = impl->display.get();
  xcb_screen_t* screen = impl->display.screen;

  // The storage size is looked up for the depth of the root window; grab refuses one other than 32
  // bits.
  for (auto formats = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); formats.rem; xcb_format_next(&formats))
    if (formats.data->depth == screen->root_depth) impl->bits_per_pixel = formats.data->bits_per_pixel;
  // The colour masks of the root window's visual are used for every later conversion. If it is not
  // found, the defaults in Impl stay.
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths))
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
      if (visuals.data->visual_id == screen->root_visual) {
        impl->red_mask = visuals.data->red_mask;
        impl->green_mask = visuals.data->green_mask;
        impl->blue_mask = visuals.data->blue_mask;
      }

  // An answer shows that the server has the extension, not that it can reach this process's
  // memory; grab finds that out when it attaches.
  XcbOwned<xcb_shm_query_version_reply_t> shm(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
  impl->shm = shm != nullptr;
  const std::string cm = "_NET_WM_CM_S" + std::to_string(0);
  // A running compositor owns this selection. If the atom does not exist, nobody can own it, and
  // composited stays false.
  if (xcb_atom_t cm_atom = intern_atom(c, cm, true); cm_atom != XCB_ATOM_NONE) {
    XcbOwned<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, cm_atom), nullptr));
    // The version has to be asked before other Composite requests are made on a connection, so
    // this is more than a test for the extension.
    XcbOwned<xcb_composite_query_version_reply_t> composite(
        xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
    impl->composited = owner && owner->owner != XCB_WINDOW_NONE && composite;
  }
  // Looked up without creating it: if the name is unknown to the server, windows goes straight to
  // the children of the root. The atoms below are created when absent, so requests that use them
  // are valid.
  impl->client_list = intern_atom(c, "_NET_CLIENT_LIST_STACKING", true);
  impl->wm_pid = intern_atom(c, "_NET_WM_PID");
  impl->wm_state = intern_atom(c, "WM_STATE");
  impl->net_wm_state = intern_atom(c, "_NET_WM_STATE");
  impl->state_hidden = intern_atom(c, "_NET_WM_STATE_HIDDEN");
  impl->window_type = intern_atom(c, "_NET_WM_WINDOW_TYPE");
  impl->type_desktop = intern_atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
  return std::unique_ptr<X11Screen>(new X11Screen(std::move(impl)));
}

X11Screen::X11Screen(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Screen::~X11Screen() = default;

std::expected<std::vector<TopLevelWindow>, std::string> X11Screen::windows(std::uint32_t own_pid) {
  xcb_connection_t* c = impl_->display.get();
  const xcb_window_t root = impl_->display.root();
  // The window manager's stacking list when there is one, else the root's children; both bottom first.
  std::vector<std::uint32_t> stack;
  if (impl_->client_list != XCB_ATOM_NONE) stack = impl_->property(root, impl_->client_list, XCB_ATOM_WINDOW);
  // An empty list is treated like a missing one.
  if (stack.empty()) {
    XcbOwned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) return std::unexpected("the window list could not be read");
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Copied, because the children lie inside the reply, which is freed at the end of this block.
    stack.assign(children, children + xcb_query_tree_children_length(tree.get()));
  }
  std::vector<TopLevelWindow> out;
  // Walked backwards, so the result has the topmost window first.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    const xcb_window_t window = *it;
    XcbOwned<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    // A window may have closed since the list was read, which shows as a missing reply.
    // Override-redirect windows are those the window manager leaves alone, such as menus and
    // tooltips, and input-only ones have no pixels.
    if (!attributes || attributes->override_redirect || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
    const auto wm_state = impl_->property(window, impl_->wm_state, impl_->wm_state);
    const auto net_state = impl_->property(window, impl_->net_wm_state, XCB_ATOM_ATOM);
    // Minimising is announced in either of two properties, and one of them is enough.
    const bool minimised = (!wm_state.empty() && wm_state[0] == kIconicState) ||
                           std::find(net_state.begin(), net_state.end(), impl_->state_hidden) != net_state.end();
    // Minimised windows are usually unmapped, so they have to be let through here; other windows
    // that are not viewable are left out.
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE && !minimised) continue;
    const auto pid = impl_->property(window, impl_->wm_pid, XCB_ATOM_CARDINAL);
    // A window that names no process cannot be told from one of our own, so it is left out too.
    if (pid.empty() || pid[0] == own_pid) continue;
    const auto types = impl_->property(window, impl_->window_type, XCB_ATOM_ATOM);
    if (std::find(types.begin(), types.end(), impl_->type_desktop) != types.end()) continue;
    out.push_back(TopLevelWindow{window, pid[0], minimised});
  }
  return out;
}

// The size is the inside of the window without its border, which matches the offsets
// grab_composited works out.
std::optional<std::pair<std::uint32_t, std::uint32_t>> X11Screen::window_size(unsigned long id) {
  xcb_connection_t* c = impl_->display.get();
  XcbOwned<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, static_cast<xcb_window_t>(id)), nullptr));
  if (!geometry) return std::nullopt;
  return std::pair<std::uint32_t, std::uint32_t>(geometry->width, geometry->height);
}

std::expected<RgbaImage, std::string> X11Screen::grab_window(unsigned long id) {
  xcb_connection_t* c = impl_->display.get();
  const auto window = static_cast<xcb_window_t>(id);
  auto size = window_size(id);
  if (!size) return std::unexpected("the window is gone");
  // Any failure here is dropped and the screen is tried instead, so its cause is not reported.
  if (impl_->composited)
    if (auto image = impl_->grab_composited(window, size->first, size->second)) return std::move(*image);
  // Without a compositor the screen is all there is: the window's area as shown, clipped to the screen.
  XcbOwned<xcb_translate_coordinates_reply_t> at(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, impl_->display.root(), 0, 0), nullptr));
  if (!at) return std::unexpected("the window is gone");
  // A window at -50, 100 of size 300x200 on a screen of 1920x1080 runs from 0 to 250 and from 100
  // to 300, so the image is 250x200. Callers have to expect one smaller than the window.
  const int x0 = std::max<int>(0, at->dst_x), y0 = std::max<int>(0, at->dst_y);
  const int x1 = std::min<int>(impl_->display.screen->width_in_pixels, at->dst_x + static_cast<int>(size->first));
  const int y1 = std::min<int>(impl_->display.screen->height_in_pixels, at->dst_y + static_cast<int>(size->second));
  if (x1 <= x0 || y1 <= y0) return std::unexpected("the window is off the screen");
  return impl_->grab(impl_->display.root(), x0, y0, static_cast<std::uint32_t>(x1 - x0),
                     static_cast<std::uint32_t>(y1 - y0));
}

std::optional<std::pair<int, int>> X11Screen::cursor() {
  xcb_connection_t* c = impl_->display.get();
  XcbOwned<xcb_query_pointer_reply_t> pointer(
      xcb_query_pointer_reply(c, xcb_query_pointer(c, impl_->display.root()), nullptr));
  // On another screen the coordinates would belong to that screen's root window, so they are not
  // passed on.
  if (!pointer || !pointer->same_screen) return std::nullopt;
  return std::pair<int, int>(pointer->root_x, pointer->root_y);
}

std::expected<std::vector<MonitorArea>, std::string> X11Screen::monitors() {
  xcb_connection_t* c = impl_->display.get();
  std::vector<MonitorArea> out;
  XcbOwned<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
  // The monitor list came with RandR 1.5; an older server does not know the request.
  if (version && (version->major_version > 1 || version->minor_version >= 5)) {
    XcbOwned<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, impl_->display.root(), 1), nullptr));
    if (!monitors) return std::unexpected("the monitors could not be read");
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem; xcb_randr_monitor_info_next(&it))
      out.push_back(MonitorArea{it.data->x, it.data->y, it.data->width, it.data->height});
  }
  if (out.empty() && !version) {
    const xcb_screen_t* screen = impl_->display.screen;
    out.push_back(MonitorArea{0, 0, screen->width_in_pixels, screen->height_in_pixels});
  }
  return out;
}

std::expected<RgbaImage, std::string> X11Screen::grab_area(const MonitorArea& area) {
  // The area is not clipped here, so it has to lie on the screen, as grab requires.
  return impl_->grab(impl_->display.root(), area.x, area.y, area.width, area.height);
}

// Hides a window by giving its topmost ancestor below the root an empty bounding shape. It stays
// mapped, so its map state does not change. An empty result means that the shape was left as it
// was and unhide has nothing to do.
std::optional<HiddenWindow> X11Screen::hide(unsigned long id, bool& was_viewable) {
  xcb_connection_t* c = impl_->display.get();
  const xcb_window_t top = impl_->top_of(static_cast<xcb_window_t>(id));
  XcbOwned<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr));
  if (!attributes) return std::nullopt;
  // Set before the steps that can still fail, so it is valid even with an empty result, unless the
  // attributes themselves could not be read.
  was_viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  HiddenWindow hidden{top, false, {}};
  XcbOwned<xcb_shape_query_extents_reply_t> extents(
      xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, top), nullptr));
  if (!extents) return std::nullopt;
  // The rectangles are saved only for a window that had a shape of its own; for others unhide goes
  // back to the default shape.
  if (extents->bounding_shaped) {
    XcbOwned<xcb_shape_get_rectangles_reply_t> rects(
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, top, XCB_SHAPE_SK_BOUNDING), nullptr));
    if (!rects) return std::nullopt;
    hidden.shaped = true;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(rects.get());
    // Each rectangle becomes four numbers in a row: x, y, width, height. A width above 32767 turns
    // negative here, and the cast in unhide restores it: 40000 is kept as -25536 and comes back as
    // 40000.
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(rects.get()); ++i)
      hidden.rectangles.insert(hidden.rectangles.end(), {r[i].x, r[i].y, static_cast<std::int16_t>(r[i].width),
                                                         static_cast<std::int16_t>(r[i].height)});
  }
  // This request is waited for, so on success the server has applied the empty shape by the time
  // hide returns.
  if (request_error(c, xcb_shape_rectangles_checked(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                                                    XCB_CLIP_ORDERING_UNSORTED, top, 0, 0, 0, nullptr)) != 0)
    return std::nullopt;
  return hidden;
}

void X11Screen::unhide(const HiddenWindow& hidden) {
  xcb_connection_t* c = impl_->display.get();
  const auto window = static_cast<xcb_window_t>(hidden.id);
  if (!hidden.shaped) {
    // A mask of None removes the bounding shape altogether, which gives an unshaped window its
    // full rectangle back.
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_PIXMAP_NONE);
  } else {
    std::vector<xcb_rectangle_t> rects;
    // Takes four numbers per rectangle, in the order hide stored them; the bound skips an
    // incomplete group at the end.
    for (std::size_t i = 0; i + 3 < hidden.rectangles.size(); i += 4)
      rects.push_back(xcb_rectangle_t{hidden.rectangles[i], hidden.rectangles[i + 1],
                                      static_cast<std::uint16_t>(hidden.rectangles[i + 2]),
                                      static_cast<std::uint16_t>(hidden.rectangles[i + 3])});
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                         static_cast<std::uint32_t>(rects.size()), rects.data());
  }
  // Nothing here waits for a reply, so without the flush the request could stay in XCB's buffer
  // and the window would remain hidden.
  xcb_flush(c);
}

// Useful after unhide, which sends its request without waiting for the server to handle it.
void X11Screen::sync() { round_trip(impl_->display.get()); }

}  // namespace norvu
