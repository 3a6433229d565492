#include "session/rates.h"

namespace kiosk {

// Seams: filled by the rate-table work.
void RateTable::load_rates(Files&, const std::string&) {}
void RateTable::order_rates() {}
void RateTable::reduce_rates() {}
int16_t RateTable::period_in_force(const std::string&) const { return 0; }

}  // namespace kiosk
