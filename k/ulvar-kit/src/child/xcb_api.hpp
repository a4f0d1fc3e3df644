// libxcb opened at run time, so that a module linking the child window needs
// the library only once a window is made. The handle stays for the life of
// the process.
#pragma once

#include <xcb/bigreq.h>
#include <xcb/xcb.h>

namespace orrin::ulvar::kit::child {

// One list drives both the slots of XcbApi and the lookups in xcb(), so a function added here gets
// a typed pointer and a dlsym call together. Each entry must be declared by the xcb headers and
// spelled as the library exports it, since the same token serves as the declaration's name and,
// turned into a string, as the symbol to find. An entry that the installed library lacks leaves ok
// false for the whole table.
#define ORRIN_XCB_FUNCTIONS(X)              \
    X(xcb_change_property)                  \
    X(xcb_change_property_checked)          \
    X(xcb_change_window_attributes_checked) \
    X(xcb_configure_window_checked)         \
    X(xcb_connect)                          \
    X(xcb_connection_has_error)             \
    X(xcb_convert_selection_checked)        \
    X(xcb_create_gc_checked)                \
    X(xcb_create_window_checked)            \
    X(xcb_depth_next)                       \
    X(xcb_depth_visuals_iterator)           \
    X(xcb_destroy_window_checked)           \
    X(xcb_discard_reply)                    \
    X(xcb_disconnect)                       \
    X(xcb_flush)                            \
    X(xcb_format_next)                      \
    X(xcb_free_gc_checked)                  \
    X(xcb_generate_id)                      \
    X(xcb_get_file_descriptor)              \
    X(xcb_get_geometry)                     \
    X(xcb_get_geometry_reply)               \
    X(xcb_get_input_focus)                  \
    X(xcb_get_input_focus_reply)            \
    X(xcb_get_maximum_request_length)       \
    X(xcb_get_property)                     \
    X(xcb_get_property_reply)               \
    X(xcb_get_property_value)               \
    X(xcb_get_property_value_length)        \
    X(xcb_get_selection_owner)              \
    X(xcb_get_selection_owner_reply)        \
    X(xcb_get_setup)                        \
    X(xcb_get_window_attributes)            \
    X(xcb_get_window_attributes_reply)      \
    X(xcb_intern_atom)                      \
    X(xcb_intern_atom_reply)                \
    X(xcb_map_window_checked)               \
    X(xcb_poll_for_event)                   \
    X(xcb_prefetch_extension_data)          \
    X(xcb_prefetch_maximum_request_length)  \
    X(xcb_put_image_checked)                \
    X(xcb_query_pointer)                    \
    X(xcb_query_pointer_reply)              \
    X(xcb_query_tree)                       \
    X(xcb_query_tree_reply)                 \
    X(xcb_request_check)                    \
    X(xcb_screen_allowed_depths_iterator)   \
    X(xcb_screen_next)                      \
    X(xcb_send_event)                       \
    X(xcb_send_event_checked)               \
    X(xcb_set_input_focus_checked)          \
    X(xcb_set_selection_owner_checked)      \
    X(xcb_setup_pixmap_formats_iterator)    \
    X(xcb_setup_roots_iterator)             \
    X(xcb_visualtype_next)

// If the library cannot be opened, all slots stay null and ok stays false. After a partial load ok
// is false too, with some slots filled, so test ok and not a single pointer before calling through
// the table.
struct XcbApi {
// decltype does not evaluate its operand, so this takes only the function's type and creates no
// link-time reference to libxcb. The leading :: picks the global function, because the slot itself
// has the same name.
#define ORRIN_XCB_SLOT(name) decltype(&::name) name = nullptr;
    ORRIN_XCB_FUNCTIONS(ORRIN_XCB_SLOT)
#undef ORRIN_XCB_SLOT
    xcb_extension_t* xcb_big_requests_id = nullptr;
    // Every function and the extension's id were found.
    bool ok = false;
};

// Loaded on the first call.
const XcbApi& xcb();

}  // namespace orrin::ulvar::kit::child
