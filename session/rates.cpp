#include "session/rates.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "platform/errors.h"
#include "platform/item_file.h"

namespace kiosk {

namespace {

// Texts compare from the left by character code; the first difference decides.
int compare_text(const std::array<char, 8>& a, const std::array<char, 8>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

}  // namespace

std::array<char, 8> start_text(const std::string& text) {
  std::array<char, 8> out;
  out.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), out.size()), out.begin());
  return out;
}

void RateTable::load_rates(Files& files, const std::string& path) {
  int16_t counter = 0;
  std::optional<ItemFile> file;
  read_failure_.clear();
  try {
    file.emplace(files.read_whole(path));
  } catch (const PlatformError& e) {
    read_failure_ = e.what();  // skipped, but kept for the operator
  }
  skip_on_failure([&] {
    if (!file) throw PlatformError("pail.ini is not open");
    min_seconds_ = file->read_int32();
  });
  // Without a file there is nothing to read; the table has room for 24 rows
  // and whatever follows the 24th is left unread.
  while (file && !file->at_end() && counter < kMaxRows) {
    ++counter;
    RatePeriod& row = rates_[counter];
    // One step per row: a failed item keeps the fields from it on as they were.
    skip_on_failure([&] {
      row.start_time = start_text(file->read_text());
      row.first_rate = file->read_int16();
      row.threshold = file->read_int16();
      row.second_rate = file->read_int16();
    });
  }
  rate_count_ = counter;
  order_rates();
  reduce_rates();
}

// An exchange sort: which row of equal start times ends last, and so survives
// reduce_rates, depends on exactly this order of exchanges.
void RateTable::order_rates() {
  for (int i = 1; i <= rate_count_ - 1; ++i) {
    for (int j = i + 1; j <= rate_count_; ++j) {
      if (compare_text(rates_[i].start_time, rates_[j].start_time) > 0) {
        swap_rate = rates_[i];
        rates_[i] = rates_[j];
        rates_[j] = swap_rate;
      }
    }
  }
}

void RateTable::reduce_rates() {
  int i = 1;
  while (i < rate_count_) {
    if (compare_text(rates_[i].start_time, rates_[i + 1].start_time) == 0) {
      for (int j = i; j <= rate_count_ - 1; ++j) rates_[j] = rates_[j + 1];
      --rate_count_;
    } else {
      ++i;
    }
  }
}

int16_t RateTable::period_in_force(const std::string& time_of_day) const {
  const std::array<char, 8> now = start_text(time_of_day);
  int b = 1;
  for (; b <= rate_count_; ++b)
    if (compare_text(now, rates_[b].start_time) < 0) break;
  --b;
  if (b < 1) b = rate_count_;
  return static_cast<int16_t>(b);
}

void RateTable::set_rows(const std::vector<RatePeriod>& rows) {
  if (rows.size() > kMaxRows) throw std::out_of_range("more rows than the table holds");
  std::copy(rows.begin(), rows.end(), rates_.begin() + 1);
  rate_count_ = static_cast<int16_t>(rows.size());
}

}  // namespace kiosk
