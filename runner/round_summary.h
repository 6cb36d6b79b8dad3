#pragma once

#include <string>

#include <json/value.h>

/// A few readable lines on one round's data document: the group values, the
/// lowest and highest cell voltage and temperature, and the active cell alarms.
std::string SummarizeDocument(const Json::Value& document);
