// The jobs at a time of GNU parallel over a launcher's logins.
#include "apps/run/job_slots.hpp"

#include <sched.h>

#include <algorithm>

#include "common/decimal.hpp"
#include "common/limits.hpp"

namespace {

// The CPUs this process may run on, as nproc counts them.
int own_cores() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    return ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? std::max(CPU_COUNT(&cpus), 1) : 1;
}

}  // namespace

int job_slots(std::string_view logins, int jobs) {
    const int each = jobs > 0 ? jobs : own_cores();
    long slots = 0;
    for (std::size_t at = 0; at <= logins.size();) {
        const std::size_t end = std::min(logins.find(',', at), logins.size());
        const std::string_view login = logins.substr(at, end - at);
        const std::size_t slash = login.find('/');
        int given = 0;
        slots += slash != std::string_view::npos && read_decimal(login.substr(0, slash), 1, max_cores, given)
                     ? given
                     : each;
        at = end + 1;
    }
    return static_cast<int>(std::min<long>(slots, max_cores));
}
