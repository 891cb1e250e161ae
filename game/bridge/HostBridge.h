#pragma once
// Messages to the host application: a name and an optional dictionary of strings.

#include <map>
#include <string>

using HostParams = std::map<std::string, std::string>;

// Sends a named message to the host; an empty name sends nothing.
void sendHostMessage(const std::string& name, const HostParams& params = {});
