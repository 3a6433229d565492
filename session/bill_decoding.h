#pragma once
// What the bill acceptor's bytes are worth: it sends one byte per dollar, any
// value from 0xF8 to 0xFE; every other byte is worth nothing. An acceptor
// that speaks another protocol is decoded here.

#include <cstdint>
#include <string_view>

namespace kiosk {

// The dollars in a batch of bytes as read from the port.
int32_t count_dollars(std::string_view bytes);

}  // namespace kiosk
