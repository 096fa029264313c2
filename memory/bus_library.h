// The session bus's library, loaded at the first pick that asks the
// desktop portal, not at the start: libdbus pulls in a dozen libraries
// (systemd's among them) that every start-up would load and relocate for
// a picker most sessions never use. Each function the portal calls is
// named once in BUS_FUNCTIONS; it is a pointer in bus::, filled by
// load_bus_library, which says false (nothing filled) where the library
// or one of them is missing.
#pragma once

#include <dbus/dbus.h>

namespace tintwell {

#define BUS_FUNCTIONS(F) \
	F(dbus_address_escape_value) F(dbus_bus_add_match) F(dbus_bus_get_unique_name) \
	F(dbus_bus_remove_match) F(dbus_bus_set_unique_name) F(dbus_connection_add_filter) \
	F(dbus_connection_close) F(dbus_connection_dispatch) F(dbus_connection_open_private) \
	F(dbus_connection_send) F(dbus_connection_send_with_reply) \
	F(dbus_connection_set_dispatch_status_function) F(dbus_connection_set_exit_on_disconnect) \
	F(dbus_connection_set_timeout_functions) F(dbus_connection_set_watch_functions) \
	F(dbus_connection_unref) F(dbus_error_free) F(dbus_error_init) F(dbus_free) \
	F(dbus_message_append_args) F(dbus_message_get_args) F(dbus_message_get_error_name) \
	F(dbus_message_get_path) F(dbus_message_get_sender) F(dbus_message_get_type) \
	F(dbus_message_has_signature) F(dbus_message_is_signal) F(dbus_message_iter_append_basic) \
	F(dbus_message_iter_close_container) F(dbus_message_iter_get_arg_type) \
	F(dbus_message_iter_get_basic) F(dbus_message_iter_init) F(dbus_message_iter_init_append) \
	F(dbus_message_iter_next) F(dbus_message_iter_open_container) F(dbus_message_iter_recurse) \
	F(dbus_message_new_method_call) F(dbus_message_set_no_reply) F(dbus_message_unref) \
	F(dbus_pending_call_cancel) F(dbus_pending_call_set_notify) \
	F(dbus_pending_call_steal_reply) F(dbus_pending_call_unref) F(dbus_timeout_get_data) \
	F(dbus_timeout_get_enabled) F(dbus_timeout_get_interval) F(dbus_timeout_handle) \
	F(dbus_timeout_set_data) F(dbus_watch_get_data) F(dbus_watch_get_enabled) \
	F(dbus_watch_get_flags) F(dbus_watch_get_unix_fd) F(dbus_watch_handle) \
	F(dbus_watch_set_data)

namespace bus {
#define BUS_POINTER(name) extern decltype(&::name) name;
BUS_FUNCTIONS(BUS_POINTER)
#undef BUS_POINTER
}  // namespace bus

bool load_bus_library();

}  // namespace tintwell
