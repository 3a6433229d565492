// The bill acceptor on serial port 2: its bytes, decoded into dollars, buy
// seconds at the rate in force.

#include <charconv>
#include <cstdint>
#include <string>

#include "platform/errors.h"
#include "session/bill_decoding.h"
#include "session/pail.h"

namespace kiosk {

namespace {

// The dollar count held in the caption of `dollars`.
int32_t caption_number(const std::string& caption) {
  int32_t value = 0;
  const char* end = caption.data() + caption.size();
  const auto [ptr, ec] = std::from_chars(caption.data(), end, value);
  if (ec != std::errc() || ptr != end || caption.empty())
    throw PlatformError("not a dollar count: \"" + caption + "\"");
  return value;
}

}  // namespace

void Pail::open_acceptor_port() {
  SerialPort& port = platform().serial;
  skip_on_failure([&] { port.set_rts_enable(true); });
  skip_on_failure([&] { port.set_dtr_enable(true); });
  skip_on_failure([&] { port.set_port_open(true); });
}

void Pail::close_acceptor_port() {
  SerialPort& port = platform().serial;
  skip_on_failure([&] { port.set_port_open(false); });
}

void Pail::ba_port_OnComm() {
  SerialPort& port = platform().serial;
  int event = 0;
  skip_on_failure([&] { event = port.comm_event(); });
  if (event != SerialPort::kEventReceive) return;

  // One row prices every dollar of this run, even if a start time passes meanwhile.
  int16_t in_force = 0;
  skip_on_failure([&] { in_force = rate_table_.period_in_force(platform().system.time_text()); });
  const RatePeriod row = rate_table_.rates(in_force);

  for (;;) {
    int waiting = 0;
    skip_on_failure([&] { waiting = port.in_buffer_count(); });
    if (waiting <= 0) break;
    std::string batch;
    skip_on_failure([&] { batch = port.input(); });
    // A read that takes nothing would find the same bytes waiting for ever.
    if (batch.empty()) break;

    const int32_t batch_dollars = count_dollars(batch);
    for (int32_t i = 0; i < batch_dollars; ++i) count_dollar(row);
    // Saved at once: a crash before the next save would lose these dollars.
    if (batch_dollars > 0) save_bought_time();
    session_log_.log_batch(batch_dollars, batch);
  }
}

// Raises the session's dollar count and adds the dollar's seconds.
void Pail::count_dollar(const RatePeriod& row) {
  skip_on_failure([&] {
    Control& dollars = control("dollars");
    dollars.set_caption(std::to_string(checked_add(caption_number(dollars.caption()), 1)));
  });
  // The dollar that brings the session's count to the threshold is still
  // bought at the first rate.
  skip_on_failure([&] {
    const int32_t count = caption_number(control("dollars").caption());
    end_time = checked_add(end_time, count <= row.threshold ? row.first_rate : row.second_rate);
  });
  skip_on_failure([&] {
    Form& no_bills = forms()["no_bills"];
    if (no_bills.visible()) no_bills.hide();
  });
}

// In a session, when the dollars lift the time left above the last save; in
// the wait, the session they have bought so far.
void Pail::save_bought_time() {
  if (phase_ == Phase::counting)
    skip_on_failure([&] { saved_time_.save_if_risen(time_left_now()); });
  else if (phase_ == Phase::waiting && end_time != 0)
    saved_time_.save_in_wait(bought_session());
}

}  // namespace kiosk
