#pragma once
// Whose shared objects the reader trusts: its own user's and root's. Another local user could
// otherwise pre-create a name and steer this user's wheel, or truncate a file under the reader.
#include <sys/types.h>
#include <unistd.h>

inline bool TrustedOwner(uid_t owner) { return owner == ::geteuid() || owner == 0; }
