#pragma once

// The few system calls whose failures only some machines produce: a volume
// without a drive letter, a share with an unreadable parent folder, a
// message-mode or non-blocking pipe, a console interrupted by Ctrl+C, a file
// system without stable file ids, a system message long enough to be broken
// into lines. The Win32 files make these calls through
// system_calls(), so that a test can put a failing call in place and check
// what the caller does with the failure. Everything else is called directly.
// Only files under platform/win32 and their tests include this header.

#include "platform/win32/windows_error.h"

namespace vs::platform {

struct SystemCalls {
  decltype(&::FormatMessageW) format_message = ::FormatMessageW;
  decltype(&::GetFinalPathNameByHandleW) final_path_name = ::GetFinalPathNameByHandleW;
  decltype(&::GetFileInformationByHandleEx) file_information = ::GetFileInformationByHandleEx;
  decltype(&::ReadFile) read = ::ReadFile;
  decltype(&::WriteFile) write = ::WriteFile;
  decltype(&::GetConsoleMode) console_mode = ::GetConsoleMode;
  decltype(&::ReadConsoleW) read_console = ::ReadConsoleW;
  decltype(&::SetNamedPipeHandleState) set_pipe_state = ::SetNamedPipeHandleState;
};

// The calls in use: the system's own unless a test has replaced some.
SystemCalls& system_calls();

}  // namespace vs::platform
