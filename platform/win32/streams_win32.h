#pragma once

// The streams behind standard_input(), standard_output() and
// standard_error(), made for any handle so that tests can drive them. Only
// files under platform/win32 and their tests include this header.

#include <memory>

#include "platform/platform.h"
#include "platform/win32/windows_error.h"

namespace vs::platform {

// A console handle is read as Unicode; anything else as bytes. A pipe is put
// in blocking byte-read mode first (a failure to do so is ignored: reads and
// writes then cope with the pipe as it is).
std::unique_ptr<InputStream> input_stream_for(HANDLE handle);

// A console handle is written as Unicode; anything else as bytes. A pipe is
// put in blocking mode first, as for input.
std::unique_ptr<OutputStream> output_stream_for(HANDLE handle);

}  // namespace vs::platform
