// A log file name that leads to a device: the plug-in writes its log
// without looking at what its writes return, so a device that takes no
// bytes (/dev/full) is found out before the run.
#ifndef TRELVANE_CLI_LOG_TARGET_H
#define TRELVANE_CLI_LOG_TARGET_H

#include <string>

// Empty, or why the device `name` takes no writes, in the system's words.
// Files, pipes and names not there yet are not tried (empty); a device is
// asked for a write of no bytes, which changes nothing on it.
std::string why_device_takes_no_writes(const std::string& name);

#endif
