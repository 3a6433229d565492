#pragma once
// Serial port 2 on a POSIX tty: 300 baud 8N1 raw, no flow control, bytes
// queued from a socket notifier and handed to the receive handler.

#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/services.h"

class QSocketNotifier;

namespace kiosk {

class QtSerialPort : public SerialPort {
 public:
  // Port 2 is "<program_dir>/COM2" when that name exists (a link an operator
  // points at a USB adaptor), else `fallback`.
  // A port that cannot be opened is told to the operator through
  // `diagnostics`, once, and cleared when it opens.
  QtSerialPort(Diagnostics& diagnostics, std::string program_dir,
               std::string fallback = "/dev/ttyS1");
  ~QtSerialPort() override;
  QtSerialPort(const QtSerialPort&) = delete;
  QtSerialPort& operator=(const QtSerialPort&) = delete;

  void set_rts_enable(bool on) override;
  void set_dtr_enable(bool on) override;
  void set_port_open(bool open) override;
  // True from a successful open until the close, also while the device is
  // gone and being looked for again. A failed opening leaves it false, but
  // the device is looked for once a second until the close and the port is
  // open from when it is found.
  bool port_open() override { return open_; }
  int comm_event() override { return comm_event_; }
  int in_buffer_count() override { return static_cast<int>(queue_.size()); }
  std::string input() override;
  void set_on_comm(std::function<void()> handler) override { on_comm_ = std::move(handler); }

  // The device that port 2 stands for now.
  std::string device() const;

 private:
  static constexpr const char* kPortCause = "bill acceptor port";
  void open_device(const std::string& path);
  [[noreturn]] void open_failed(const std::string& path, int err);
  void try_reopen();
  void close_device();
  void drop_retired();
  int apply_lines();  // 0, or the error number
  void set_lines();
  void readable();
  void hung_up();

  Diagnostics& diagnostics_;
  std::string program_dir_;
  std::string fallback_;
  std::string opened_;  // the device of the open port, looked for again after a hangup
  bool rts_ = true, dtr_ = true;
  bool open_ = false;
  int fd_ = -1;
  int comm_event_ = 0;
  std::string queue_;
  std::function<void()> on_comm_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<std::unique_ptr<QSocketNotifier>> retired_;
  QSocketNotifier* signalling_ = nullptr;  // the notifier whose signal runs now
  QTimer reopen_;
};

}  // namespace kiosk
