#pragma once

// Symbols of the host framework stay visible even when a plug-in is built
// with -fvisibility=hidden, so that its vtables and type info are shared.
#define KVARO_HOST_API __attribute__((visibility("default")))
