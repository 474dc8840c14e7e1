#pragma once

namespace sync_server {

// Raises this process's soft limit of open descriptors to its hard limit, as
// servers do: each connection holds one, and the soft limit that a shell
// leaves (often 1024) would refuse a few hundred players. Logs both figures
// (at warn level when the limit cannot be raised). Call once at start, before
// any thread exists.
void raise_descriptor_limit();

} // namespace sync_server
