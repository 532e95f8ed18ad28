#pragma once
#include <string>

namespace kit {

// Starts `xdg-open DIR` (argv form, no shell; a relative DIR as "./DIR", so that it
// cannot pass for an option or a URL) and returns without waiting for it. The
// opener runs in a session of its own with stdin and stdout on /dev/null and is never
// our child, so it outlives the caller and leaves no zombie behind. Returns 0 once the
// opener was started, otherwise the errno of the failed start (e.g. ENOENT when there
// is no xdg-open on PATH). What the opener itself does with DIR is not looked at.
int OpenFolder(const std::string& dir);

}  // namespace kit
