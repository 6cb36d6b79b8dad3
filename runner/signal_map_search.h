#pragma once

#include <string>

/// Reads the plug-in's lines from its search for the signal map file
/// ("test ini/yaml:PATH" for each candidate, a line ending "ini not found"
/// when none exists). True when it found none, with the candidates it tried
/// in `looked_for`, joined by ", ".
bool NoSignalMapFound(const std::string& diagnostics, std::string& looked_for);
