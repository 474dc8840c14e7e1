/*
 * Raises the process's soft limit on open descriptors to its hard limit and logs the outcome. If
 * the limits cannot be read or set, it warns and leaves them as they were. If the two limits
 * already match, it only reports them.
 */
#include "sync_server/descriptor_limit.hpp"

#include <spdlog/spdlog.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace sync_server {

namespace {

// Renders a limit for the log, writing RLIM_INFINITY as "unlimited" rather than as its raw number.
std::string figure(rlim_t limit) { return limit == RLIM_INFINITY ? "unlimited" : std::to_string(limit); }

} // namespace

void raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        SPDLOG_WARN("Cannot read the descriptor limit: {}", std::strerror(errno));
        return;
    }
    if (limit.rlim_cur == limit.rlim_max) {
        SPDLOG_INFO("Descriptor limit {} (its hard limit {})", figure(limit.rlim_cur), figure(limit.rlim_max));
        return;
    }
    // The old soft limit is kept so the messages can still show it after rlim_cur is overwritten.
    const rlim_t soft = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        SPDLOG_WARN("Cannot raise the descriptor limit {} to its hard limit {}: {}", figure(soft),
                    figure(limit.rlim_max), std::strerror(errno));
        return;
    }
    SPDLOG_INFO("Descriptor limit raised from {} to its hard limit {}", figure(soft), figure(limit.rlim_max));
}

} // namespace sync_server
