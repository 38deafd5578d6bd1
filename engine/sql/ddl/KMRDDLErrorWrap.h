// WrapDDLErrors: runs a definition statement's work and raises any error of it as one engine
// error with the statement's own code, whose message embeds the inner message.
#pragma once

#include <cstdint>
#include <functional>

void WrapDDLErrors(int32_t code, const char* format, const std::function<void()>& work);
